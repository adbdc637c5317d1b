// What the program's command line asks for before any window exists, and where its README lies.
#include "app/commandline.h"

#include "kalvo_about.h"

#include <filesystem>
#include <system_error>

namespace kalvo {

namespace fs = std::filesystem;

StartRequest ReadStartRequest(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--")
            break;
        if (argument == "--help")
            return StartRequest::Help;
        if (argument == "--version")
            return StartRequest::Version;
    }
    return StartRequest::Run;
}

std::vector<std::string> CommandLineFiles(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (argument == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        files.push_back(argument);
    }
    return files;
}

std::string UsageText(const std::string& readme) {
    return "Usage: kalvo [FILE]...\n"
           "Edits Intel HEX files of PIC microcontrollers, each FILE in a tab of its own.\n"
           "While Kalvo already runs with one instance only (the default), the files open\n"
           "in its window and this start ends.\n"
           "\n"
           "  --help      show this help and exit\n"
           "  --version   show the version and exit\n"
           "  --          end of options: every argument after it is a file\n"
           "\n"
           "The manual: " +
           readme + "\n";
}

std::string VersionText() {
    return "kalvo " KALVO_VERSION "\n";
}

std::string FindReadme(const std::string& executableDir, const std::string& fromExecutableDir,
                       const std::string& sourceReadme) {
    std::error_code error;
    const fs::path installed = (fs::path(executableDir) / fromExecutableDir).lexically_normal();
    if (!executableDir.empty() && fs::is_regular_file(installed, error))
        return installed.string();
    if (!sourceReadme.empty() && fs::is_regular_file(sourceReadme, error))
        return sourceReadme;
    return executableDir.empty() ? sourceReadme : installed.string();
}

std::string RunningExecutableDir() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string();
}

std::string ProgramReadme() {
    return FindReadme(RunningExecutableDir(), KALVO_README_FROM_BINDIR, KALVO_SOURCE_README);
}

} // namespace kalvo
