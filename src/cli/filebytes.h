// kalvo-check's input: the whole of a file, standard input or a pipe as one block of bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kalvo {

// A file's bytes. A regular file is mapped with its pages made at once: copying it into the
// process, and the first-touch faults of a fresh block, cost more than the whole check.
// Anything else (a pipe, standard input) is read into one uninitialised block.
class FileBytes {
public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() { release(); }

    std::string_view view() const { return {m_data ? m_data : "", m_size}; }

    // Reads the whole file ("-" is standard input); on failure returns false with the system's
    // reason in `error`.
    bool read(const std::string& path, std::string& error);
    // The same from an open descriptor, which stays open.
    bool readFrom(int fd, std::string& error);

private:
    void release();
    bool map(int fd, std::size_t size);
    bool reserve(std::size_t capacity);

    char* m_data = nullptr;
    bool m_mapped = false;
    bool m_openedByPath = false; // opened here, without blocking

    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// A file truncated while it is mapped raises SIGBUS on the lost pages. The handler puts zero
// pages in their place so the check runs to its end, and records it for fileShrank().
void installBusErrorHandler();
void resetFileShrank();
bool fileShrank();

} // namespace kalvo
