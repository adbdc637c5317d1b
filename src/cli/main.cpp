// kalvo-check: the whole-file error search of the editor, on the command line.
#include "cli/filebytes.h"
#include "search/buffersearchhost.h"
#include "search/errorsearch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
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
        resetFileShrank();
        const SearchSummary summary = ErrorSearch::run(options, host);
        if (fileShrank()) {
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
