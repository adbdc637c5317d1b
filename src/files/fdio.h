// Whole reads and writes on a file descriptor, from offset 0 and retried after signals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace kalvo {

// Writes bytes from offset 0; written tells how many reached the file, also on failure.
bool WriteFromStart(int fd, std::string_view bytes, std::size_t& written);

// The whole file from offset 0, also when its size changed since `size` was taken (a hint; 0
// when unknown). False when it cannot be read or held.
bool ReadFromStart(int fd, off_t size, std::string& bytes);

// "size:seconds.nanoseconds" of a file's last change: whether it is still the file it was.
std::string FileStamp(const struct stat& st);

enum class SmallFileRead { Done, NotRegular, TooLarge, Failed };
// The whole of a small file the program keeps or reads data from. Opened without waiting on a
// FIFO or a device in its place, which is refused; so is a file over `maxBytes`, also one that
// grew while it was read. `error` is the errno value of a failure (ENOENT: there is no file);
// `stamp`, when given, gets the FileStamp of the file read.
SmallFileRead ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                            int& error, std::string* stamp = nullptr);

} // namespace kalvo
