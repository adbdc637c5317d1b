// kalvo-check: the whole-file error search of the editor, on the command line, for builds.
#include "cli/cliusage.h"
#include "cli/filebytes.h"
#include "cli/filecheck.h"
#include "prefs/chipsettings.h"

#include <algorithm>
#include <cctype>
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

constexpr std::string_view kUsage =
    "Usage: kalvo-check [OPTION]... FILE...\n"
    "Checks Intel HEX files of PIC program memory and prints the error search report.\n"
    "\n"
    "  --checks=LIST   comma-separated checks to run besides the end-record test:\n"
    "                  lines (line by line), gaps (missing lines), repeats (repeated\n"
    "                  lines), addresses (overlapping records; gaps gain their absolute\n"
    "                  addresses and memory region); default lines,gaps,repeats,addresses\n"
    "  --format=F      data-word format: auto (default: ffff when a 04 record reaches\n"
    "                  0x200000 or above, else 3fff), 3fff (14-bit words) or ffff (16-bit)\n"
    "  --strict        fail on data lost inside one memory region (a hole of whole\n"
    "                  records, a step back); with addresses off, on every missing\n"
    "                  or repeated line\n"
    "  --json          one JSON object per file with every finding\n"
    "  --device=NAME   check against one PIC device (16F877A, pic16f877a and p16f877a\n"
    "                  are the same): data outside its memory and a program larger than\n"
    "                  its program memory are errors, configuration words missing a note\n"
    "  --config        print each configuration word found and its settings by name;\n"
    "                  without --device, for a device named in a comment of the file\n"
    "  --device-data=DIR  the folder with the device headers (header/*.inc) and linker\n"
    "                  scripts (lkr/*.lkr); default /usr/share/gputils (Debian gputils)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Without addresses in the list and with 3fff or ffff given, the report is exactly the\n"
    "error search window's. FILE - reads standard input.\n"
    "Without --device the report names the device a comment of the file names, or the\n"
    "family its addresses suggest, as a guess; a guess fails no file.\n"
    "Exit status: 0 no error, 1 an error found (a bad line, a missing or misplaced end\n"
    "record, overlapping records, data outside the family's or the device's memory,\n"
    "nothing to check; with --strict also lost data), 2 bad usage, an unknown device or\n"
    "device data that cannot be read, or a file that could not be checked. Comment lines\n"
    "after the end record are notes.\n";

int usageError(const std::string& what) {
    return UsageError("kalvo-check", what);
}

bool parseChecks(std::string_view list, CheckOptions& options) {
    options.lines = options.gaps = options.repeats = options.addresses = false;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        if (name == "lines")
            options.lines = true;
        else if (name == "gaps")
            options.gaps = true;
        else if (name == "repeats")
            options.repeats = true;
        else if (name == "addresses")
            options.addresses = true;
        else
            return false;
        if (comma == std::string_view::npos)
            return true;
        list.remove_prefix(comma + 1);
    }
}

int run(int argc, char** argv) {
    CheckOptions options;
    std::vector<std::string> files;
    std::string deviceName;
    std::string deviceData(DeviceText::kDefaultFolder);
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            files.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            PrintTo(stdout, kUsage);
            return std::fflush(stdout) == 0 ? kExitClean : kExitTrouble;
        } else if (arg == "--version") {
            PrintTo(stdout, "kalvo-check " KALVO_VERSION "\n");
            return std::fflush(stdout) == 0 ? kExitClean : kExitTrouble;
        } else if (arg.starts_with("--checks=")) {
            if (!parseChecks(arg.substr(9), options))
                return usageError("invalid check list '" + std::string(arg.substr(9)) +
                                  "' (use lines, gaps, repeats, addresses)");
        } else if (arg.starts_with("--format=")) {
            if (!ParseFormatChoice(arg.substr(9), options.format))
                return usageError("invalid data-word format '" + std::string(arg.substr(9)) +
                                  "' (use auto, 3fff or ffff)");
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg.starts_with("--device=")) {
            deviceName = arg.substr(9);
            if (deviceName.find_first_not_of(" \t") == std::string::npos)
                return usageError("no device named in '" + std::string(arg) + "'");
        } else if (arg.starts_with("--device-data=")) {
            deviceData = arg.substr(14);
        } else if (arg == "--config") {
            options.config = true;
        } else {
            return usageError("unrecognised option '" + std::string(arg) + "'");
        }
    }
    if (files.empty())
        return usageError("no file given");
    // Decoding the settings of a part whose header lists them only in comments asks gpasm, once
    // per device (the answer is cached beside the editor's device choices); only --config
    // prints them, so only --config asks.
    const DeviceLibrary devices(deviceData, UserConfigLearning());
    if (!deviceName.empty()) {
        std::string error;
        options.device = options.config ? devices.learnConfig(deviceName, error)
                                         : devices.load(deviceName, error);
        if (!options.device) {
            std::fprintf(stderr, "kalvo-check: %s\n", error.c_str());
            return kExitTrouble;
        }
    } else if (devices.available()) {
        options.devices = &devices;
    } else if (options.config) {
        std::string message;
        devices.available(&message);
        std::fprintf(stderr, "kalvo-check: %s\n", message.c_str());
    }

    installBusErrorHandler();
    const auto print = [](std::string_view text) {
        PrintTo(stdout, text);
    };
    int status = kExitClean;
    bool first = true;
    for (const std::string& path : files) {
        FileBytes bytes;
        std::string error;
        if (!bytes.read(path, error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "kalvo-check: %s: %s\n", path.c_str(), error.c_str());
            if (options.json)
                PrintTo(stdout, UnreadableJson(path, error));
            status = kExitTrouble;
            continue;
        }
        if (files.size() > 1 && !options.json) {
            const std::string name = path == "-" ? "standard input" : path;
            std::fprintf(stdout, "%s==> %s <==\n", first ? "" : "\n", name.c_str());
        }
        first = false;
        resetFileShrank();
        std::string note;
        const CheckCounts counts = CheckFile(bytes.view(), path, options, print, note);
        if (!note.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "kalvo-check: %s: %s\n", path.c_str(), note.c_str());
        }
        if (fileShrank()) {
            std::fflush(stdout);
            std::fprintf(stderr, "kalvo-check: %s: the file shrank while it was checked\n",
                         path.c_str());
            status = kExitTrouble;
        } else if (counts.unchecked) {
            status = kExitTrouble;
        } else if (counts.failed(options) && status == kExitClean) {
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
