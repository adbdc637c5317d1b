// kalvo-check: the whole-file error search of the editor, on the command line.
#include "search/buffersearchhost.h"
#include "search/errorsearch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

constexpr int kExitClean = 0;
constexpr int kExitFound = 1;
constexpr int kExitTrouble = 2;

constexpr std::string_view kUsage =
    "Usage: kalvo-check [--checks=LIST] [--format=3fff|ffff] FILE...\n"
    "Checks Intel HEX files of PIC program memory and prints the error search report.\n"
    "\n"
    "  --checks=LIST   comma-separated checks to run besides the end-record test:\n"
    "                  lines (line by line), gaps (missing lines), repeats (repeated\n"
    "                  lines); default lines,gaps,repeats\n"
    "  --format=F      data-word format: 3fff (14-bit words, default) or ffff (16-bit)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "FILE - reads standard input. Exit status: 0 nothing found, 1 errors found,\n"
    "2 bad usage or a file that could not be read.\n";

void printTo(std::FILE* f, std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), f);
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "kalvo-check: %s\nTry 'kalvo-check --help' for more information.\n",
                 what.c_str());
    return kExitTrouble;
}

bool parseChecks(std::string_view list, SearchOptions& options) {
    options.lineByLine = options.missingLines = options.repeatedLines = false;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name == "lines")
            options.lineByLine = true;
        else if (name == "gaps")
            options.missingLines = true;
        else if (name == "repeats")
            options.repeatedLines = true;
        else
            return false;
        if (comma == std::string_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

// Set by the SIGBUS handler when a mapped file shrank under the check.
volatile std::sig_atomic_t g_fileShrank = 0;
// The mapping being checked, for the handler.
char* volatile g_mapBegin = nullptr;
volatile std::size_t g_mapLength = 0;

// A file truncated while it is mapped raises SIGBUS on the lost pages. Put zero pages in their
// place so the check runs to its end, and report the file afterwards.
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

void installBusErrorHandler() {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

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

    // Reads the whole file; on failure returns false with the system's reason in `error`.
    bool read(const std::string& path, std::string& error) {
        const bool standardInput = path == "-";
        const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        const bool ok = readAll(fd, error);
        if (!standardInput)
            ::close(fd);
        return ok;
    }

private:
    void release() {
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

    bool map(int fd, std::size_t size) {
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

    bool reserve(std::size_t capacity) {
        char* grown = static_cast<char*>(std::realloc(m_data, capacity));
        if (!grown)
            return false;
        m_data = grown;
        m_capacity = capacity;
        return true;
    }

    bool readAll(int fd, std::string& error) {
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
            if (got < 0) {
                error = std::strerror(errno);
                return false;
            }
            if (got == 0)
                break;
            m_size += static_cast<std::size_t>(got);
            if (m_size > limit) {
                error = std::strerror(EFBIG);
                return false;
            }
        }
        return true;
    }

    char* m_data = nullptr;
    bool m_mapped = false;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

int run(int argc, char** argv) {
    SearchOptions options;
    options.lineByLine = options.missingLines = options.repeatedLines = true;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            printTo(stdout, kUsage);
            return std::fflush(stdout) == 0 ? kExitClean : kExitTrouble;
        } else if (arg == "--version") {
            printTo(stdout, "kalvo-check " KALVO_VERSION "\n");
            return std::fflush(stdout) == 0 ? kExitClean : kExitTrouble;
        } else if (arg.starts_with("--checks=")) {
            if (!parseChecks(arg.substr(9), options))
                return usageError("invalid check list '" + std::string(arg.substr(9)) +
                                  "' (use lines, gaps, repeats)");
        } else if (arg == "--format=3fff" || arg == "--format=3FFF") {
            options.dataFormat = HexDataFormat::Words3FFF;
        } else if (arg == "--format=ffff" || arg == "--format=FFFF") {
            options.dataFormat = HexDataFormat::WordsFFFF;
        } else if (arg.starts_with("--format=")) {
            return usageError("invalid data-word format '" + std::string(arg.substr(9)) +
                              "' (use 3fff or ffff)");
        } else {
            return usageError("unrecognised option '" + std::string(arg) + "'");
        }
    }
    if (files.empty())
        return usageError("no file given");

    installBusErrorHandler();
    int status = kExitClean;
    bool first = true;
    for (const std::string& path : files) {
        FileBytes bytes;
        std::string error;
        if (!bytes.read(path, error)) {
            std::fprintf(stderr, "kalvo-check: %s: %s\n", path.c_str(), error.c_str());
            status = kExitTrouble;
            continue;
        }
        if (files.size() > 1) {
            const std::string name = path == "-" ? "standard input" : path;
            std::fprintf(stdout, "%s==> %s <==\n", first ? "" : "\n", name.c_str());
        }
        first = false;
        BufferSearchHost host = BufferSearchHost::overView(bytes.view());
        host.setReportSink([](std::string_view text) { printTo(stdout, text); });
        g_fileShrank = 0;
        const SearchSummary summary = ErrorSearch::run(options, host);
        if (g_fileShrank) {
            std::fflush(stdout);
            std::fprintf(stderr, "kalvo-check: %s: the file shrank while it was checked\n",
                         path.c_str());
            status = kExitTrouble;
        } else if (summary.anythingFound() && status == kExitClean) {
            status = kExitFound;
        }
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kalvo-check: standard output: %s\n", std::strerror(errno));
        return kExitTrouble;
    }
    return status;
}

} // namespace
} // namespace kalvo

int main(int argc, char** argv) {
    return kalvo::run(argc, argv);
}
