// What the program's command line asks for before any window exists, and where its README lies.
#pragma once

#include <string>
#include <vector>

namespace kalvo {

enum class StartRequest { Run, Help, Version };

// --help or --version anywhere before "--" answers on standard output instead of starting;
// every other argument is a file (or one of Qt's own options, which Qt takes out).
StartRequest ReadStartRequest(const std::vector<std::string>& arguments);

// The files of the command line (without the program): everything but the first "--", which
// only ends the options, so that `kalvo -- --help` opens a file named "--help".
std::vector<std::string> CommandLineFiles(const std::vector<std::string>& arguments);

std::string UsageText(const std::string& readme);
std::string VersionText();

// The README for a program in executableDir: installed at executableDir/fromExecutableDir
// (the same relative place under every prefix: /usr, /usr/local, $HOME/.local); else, as in
// the build tree, sourceReadme; when neither is there, the installed place all the same.
std::string FindReadme(const std::string& executableDir, const std::string& fromExecutableDir,
                       const std::string& sourceReadme);

// The directory of the running executable; empty when the system does not say.
std::string RunningExecutableDir();

// FindReadme for this program as it was built.
std::string ProgramReadme();

} // namespace kalvo
