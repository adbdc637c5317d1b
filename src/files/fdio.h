// Whole reads and writes on a file descriptor, from offset 0 and retried after signals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kalvo {

// Writes bytes from offset 0; written tells how many reached the file, also on failure.
bool WriteFromStart(int fd, std::string_view bytes, std::size_t& written);

// The whole file from offset 0, also when its size changed since `size` was taken (a hint; 0
// when unknown). False when it cannot be read or held.
bool ReadFromStart(int fd, off_t size, std::string& bytes);

} // namespace kalvo
