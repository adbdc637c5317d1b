// What kalvo-check and kalvo-diff share on the command line: writing texts whole and the usage
// error that points at --help.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kalvo {

// Bad usage, an unreadable file, or data that cannot be trusted.
inline constexpr int kExitTrouble = 2;

inline void PrintTo(std::FILE* f, std::string_view s) {
    std::fwrite(s.data(), 1, s.size(), f);
}

// "<program>: <what>" and the hint to --help on standard error; the exit status to return.
inline int UsageError(std::string_view program, const std::string& what) {
    std::fprintf(stderr, "%.*s: %s\nTry '%.*s --help' for more information.\n",
                 static_cast<int>(program.size()), program.data(), what.c_str(),
                 static_cast<int>(program.size()), program.data());
    return kExitTrouble;
}

} // namespace kalvo
