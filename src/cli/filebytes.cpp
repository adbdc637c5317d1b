// Reading kalvo-check's input, and surviving a mapped file that shrinks under the check.
#include "cli/filebytes.h"

#include "search/core/buffersearchhost.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

// Set by the SIGBUS handler when a mapped file shrank under the check.
volatile std::sig_atomic_t g_fileShrank = 0;
// The mapping being checked, for the handler.
char* volatile g_mapBegin = nullptr;
volatile std::size_t g_mapLength = 0;

void onBusError(int, siginfo_t* info, void*) {
    char* const begin = g_mapBegin;
    const std::size_t length = g_mapLength;
    char* const at = static_cast<char*>(info->si_addr);
    if (!begin || at < begin || at >= begin + length) {
        std::signal(SIGBUS, SIG_DFL);
        std::raise(SIGBUS);
        return;
    }
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    char* const from = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(page - 1));
    const std::size_t rest = static_cast<std::size_t>(begin + length - from);
    ::mmap(from, rest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    g_fileShrank = 1;
}

// How long a FIFO named on the command line may stay without a writer.
constexpr std::chrono::milliseconds kWriterWait{2000};

} // namespace

void installBusErrorHandler() {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

void resetFileShrank() {
    g_fileShrank = 0;
}

bool fileShrank() {
    return g_fileShrank != 0;
}

bool FileBytes::read(const std::string& path, std::string& error) {
    const bool standardInput = path == "-";
    // Without O_NONBLOCK, opening a FIFO that nobody writes to would wait for ever.
    const int fd =
        standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    m_openedByPath = !standardInput;
    const bool ok = readFrom(fd, error);
    if (!standardInput)
        ::close(fd);
    return ok;
}

void FileBytes::release() {
    if (m_mapped) {
        g_mapBegin = nullptr;
        g_mapLength = 0;
        ::munmap(m_data, m_size);
    } else {
        std::free(m_data);
    }
    m_data = nullptr;
    m_mapped = false;
}

bool FileBytes::map(int fd, std::size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED)
        return false;
    m_data = static_cast<char*>(p);
    m_size = size;
    m_mapped = true;
    g_mapLength = size;
    g_mapBegin = m_data;
    return true;
}

bool FileBytes::reserve(std::size_t capacity) {
    char* grown = static_cast<char*>(std::realloc(m_data, capacity));
    if (!grown)
        return false;
    m_data = grown;
    m_capacity = capacity;
    return true;
}

bool FileBytes::readFrom(int fd, std::string& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        return false;
    }
    constexpr std::size_t limit = BufferSearchHost::kMaxBytes;
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > limit) {
        error = std::strerror(EFBIG);
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0 && map(fd, static_cast<std::size_t>(st.st_size)))
        return true;
    std::size_t want = 1 << 16;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        want = static_cast<std::size_t>(st.st_size) + 1;
    bool writerSeen = false;
    const auto opened = std::chrono::steady_clock::now();
    while (true) {
        if (m_size == m_capacity) {
            const std::size_t next = m_capacity ? std::min(2 * m_capacity, limit + 1) : want;
            if (m_capacity > limit) {
                error = std::strerror(EFBIG);
                return false;
            }
            if (!reserve(next)) {
                error = std::strerror(ENOMEM);
                return false;
            }
        }
        const ssize_t got = ::read(fd, m_data + m_size, m_capacity - m_size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writerSeen = true;
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) {
            // A FIFO read without blocking ends at once while no process has it open for
            // writing: a writer started beside the check gets a while to open it, then the
            // check gives up rather than wait for ever.
            if (m_openedByPath && S_ISFIFO(st.st_mode) && m_size == 0 && !writerSeen) {
                if (std::chrono::steady_clock::now() - opened < kWriterWait) {
                    pollfd ready{fd, POLLIN, 0};
                    ::poll(&ready, 1, 50);
                    continue;
                }
                error = "a FIFO that no process writes to";
                return false;
            }
            break;
        }
        writerSeen = true;
        m_size += static_cast<std::size_t>(got);
        if (m_size > limit) {
            error = std::strerror(EFBIG);
            return false;
        }
    }
    return true;
}

} // namespace kalvo
