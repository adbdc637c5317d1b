// The lines of mimeapps.list, read and rewritten so that untouched lines stay byte for byte.
#pragma once

#include <string>
#include <vector>

namespace kalvo::mimeappslist {

inline constexpr const char* kDefaultGroup = "[Default Applications]";

// Without the blanks and line ends around it.
std::string Trim(const std::string& text);
// The file as lines that keep their own line ends; JoinLines gives the bytes back.
std::vector<std::string> SplitLines(const std::string& text);
std::string JoinLines(const std::vector<std::string>& lines);
bool IsGroupHeader(const std::string& line);
// The line's own end: "\r\n", "\n" or none.
std::string LineEnd(const std::string& line);
std::string WithoutLineEnd(const std::string& line);

// Where the type's key sits in the first [Default Applications] group, if anywhere.
struct DefaultKey {
    long group = -1;
    long key = -1;
};

DefaultKey FindDefaultKey(const std::vector<std::string>& lines, const std::string& mimeType);

// True when the key's value names the desktop entry and nothing else.
bool NamesOnly(const std::string& line, const std::string& desktopId);

} // namespace kalvo::mimeappslist
