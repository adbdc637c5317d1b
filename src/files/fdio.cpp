// Whole reads and writes on a file descriptor, from offset 0 and retried after signals.
#include "files/fdio.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {

bool WriteFromStart(int fd, std::string_view bytes, size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                                   static_cast<off_t>(written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

namespace {

bool readAt(int fd, char* into, size_t count, size_t offset, size_t& got) {
    for (;;) {
        const ssize_t n = ::pread(fd, into, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        got = static_cast<size_t>(n);
        return true;
    }
}

} // namespace

bool ReadFromStart(int fd, off_t size, std::string& bytes) {
    try {
        bytes.resize(static_cast<size_t>(std::max<off_t>(size, 0)));
        size_t total = 0;
        size_t got = 0;
        while (total < bytes.size()) {
            if (!readAt(fd, bytes.data() + total, bytes.size() - total, total, got))
                return false;
            if (got == 0) {
                bytes.resize(total);
                return true;
            }
            total += got;
        }
        char more[65536];
        for (;;) {
            if (!readAt(fd, more, sizeof more, total, got))
                return false;
            if (got == 0)
                return true;
            bytes.append(more, got);
            total += got;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string FileStamp(const struct stat& st) {
    return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

SmallFileRead ReadSmallFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                            int& error, std::string* stamp) {
    bytes.clear();
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return SmallFileRead::Failed;
    }
    struct stat st {};
    SmallFileRead result = SmallFileRead::Done;
    if (::fstat(fd, &st) != 0)
        error = errno, result = SmallFileRead::Failed;
    else if (!S_ISREG(st.st_mode))
        result = SmallFileRead::NotRegular;
    else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        result = SmallFileRead::TooLarge;
    else if (!ReadFromStart(fd, st.st_size, bytes))
        error = errno ? errno : EIO, result = SmallFileRead::Failed;
    else if (bytes.size() > maxBytes)
        result = SmallFileRead::TooLarge;
    if (stamp && result == SmallFileRead::Done)
        *stamp = FileStamp(st);
    ::close(fd);
    if (result != SmallFileRead::Done)
        bytes.clear();
    return result;
}

} // namespace kalvo
