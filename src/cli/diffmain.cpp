// kalvo-diff: two HEX files compared by the memory they describe, not by their text.
#include "cli/cliusage.h"
#include "cli/diffreport.h"
#include "cli/filebytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {
namespace {

constexpr int kExitSame = 0;
constexpr int kExitDifferent = 1;

constexpr std::string_view kUsage =
    "Usage: kalvo-diff [OPTION]... FILE-A FILE-B\n"
    "Compares two Intel HEX files by the memory they describe: record sizes, record order,\n"
    "line ends, letter case and 02 or 04 addressing do not matter. Prints each range of\n"
    "addresses where the files differ, with what each holds, and a summary line. An\n"
    "address that one file defines and the other does not is a difference, never a match.\n"
    "\n"
    "  --words          compare program words, by word address, instead of bytes\n"
    "  --format=F       word format: auto (default: ffff when a 04 record of either file\n"
    "                   reaches 0x200000 or above, else 3fff), 3fff (14-bit words,\n"
    "                   addressed by word) or ffff (16-bit words, addressed by byte)\n"
    "  --ignore-blank   take an erased value for nothing written: 0xFF bytes; with --words\n"
    "                   0x3FFF words under 3fff (0x00FF in the EEPROM of a 14-bit part),\n"
    "                   0xFFFF under ffff\n"
    "  --json           one JSON object with both file names, every range with both\n"
    "                   contents, and the summary\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Records after the end record are not read; where records overlap, the later one in\n"
    "the file counts. A range's line shows at most 16 units of each side. FILE - reads\n"
    "standard input.\n"
    "Exit status: 0 the same memory, 1 different memory, 2 bad usage, or a file that\n"
    "cannot be read or holds a bad record (named by file and line).\n";

int usageError(const std::string& what) {
    return UsageError("kalvo-diff", what);
}

// Reads and parses one file; the mapping goes before the next file is read, since the handler
// of a shrinking file knows one mapping at a time.
std::optional<MemoryImage> load(const std::string& path, std::vector<DiffTrouble>& troubles) {
    FileBytes bytes;
    std::string error;
    if (!bytes.read(path, error)) {
        troubles.push_back({path, 0, error});
        return std::nullopt;
    }
    resetFileShrank();
    HexReadError bad;
    std::optional<MemoryImage> image = MemoryImage::read(bytes.view(), bad);
    if (fileShrank()) {
        troubles.push_back({path, 0, "the file shrank while it was read"});
        return std::nullopt;
    }
    if (!image && bad.line >= 0)
        troubles.push_back({path, bad.line + 1, "bad record: " + bad.reason});
    else if (!image)
        troubles.push_back({path, 0, bad.reason});
    return image;
}

void warnAbout(const std::string& path, const MemoryImage& image) {
    if (!image.hasEndRecord())
        std::fprintf(stderr, "kalvo-diff: %s: no end record\n", path.c_str());
    if (image.overwrittenBytes() > 0)
        std::fprintf(stderr,
                     "kalvo-diff: %s: %llu bytes written by more than one record; the later "
                     "record counts\n",
                     path.c_str(), static_cast<unsigned long long>(image.overwrittenBytes()));
}

int run(int argc, char** argv) {
    DiffOptions options;
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            PrintTo(stdout, kUsage);
            return std::fflush(stdout) == 0 ? kExitSame : kExitTrouble;
        } else if (arg == "--version") {
            PrintTo(stdout, "kalvo-diff " KALVO_VERSION "\n");
            return std::fflush(stdout) == 0 ? kExitSame : kExitTrouble;
        } else if (arg == "--words") {
            options.unit = CompareUnit::Words;
        } else if (arg.starts_with("--format=")) {
            if (!ParseFormatChoice(arg.substr(9), options.format))
                return usageError("invalid data-word format '" + std::string(arg.substr(9)) +
                                  "' (use auto, 3fff or ffff)");
        } else if (arg == "--ignore-blank") {
            options.ignoreBlank = true;
        } else if (arg == "--json") {
            options.json = true;
        } else {
            return usageError("unrecognised option '" + std::string(arg) + "'");
        }
    }
    if (files.size() != 2)
        return usageError(files.size() < 2 ? "two files are needed" : "more than two files given");
    if (files[0] == "-" && files[1] == "-")
        return usageError("standard input can be only one of the files");

    installBusErrorHandler();
    std::vector<DiffTrouble> troubles;
    const std::optional<MemoryImage> a = load(files[0], troubles);
    const std::optional<MemoryImage> b = load(files[1], troubles);
    if (!troubles.empty()) {
        for (const DiffTrouble& t : troubles) {
            if (t.line > 0)
                std::fprintf(stderr, "kalvo-diff: %s:%d: %s\n", t.file.c_str(), t.line,
                             t.reason.c_str());
            else
                std::fprintf(stderr, "kalvo-diff: %s: %s\n", t.file.c_str(), t.reason.c_str());
        }
        if (options.json)
            PrintTo(stdout, DiffTroubleJson(files[0], files[1], troubles));
        std::fflush(stdout);
        return kExitTrouble;
    }
    warnAbout(files[0], *a);
    warnAbout(files[1], *b);
    const CompareSummary summary = WriteDiffReport(
        *a, files[0], *b, files[1], options, [](std::string_view text) { PrintTo(stdout, text); });
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "kalvo-diff: standard output: %s\n", std::strerror(errno));
        return kExitTrouble;
    }
    return summary.same() ? kExitSame : kExitDifferent;
}

} // namespace
} // namespace kalvo

int main(int argc, char** argv) {
    return kalvo::run(argc, argv);
}
