// The lines of mimeapps.list, read and rewritten so that untouched lines stay byte for byte.
#include "desktop/core/mimeappslines.h"

namespace kalvo::mimeappslist {

// Unlike the hand-off file's trimming, CR and LF are stripped too; all-blank text gives an empty
// string.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The file as lines that keep their own line ends, so untouched lines stay byte for byte.
std::vector<std::string> SplitLines(const std::string& text) {
    // "a\r\nb" splits into "a\r\n" and "b"; an empty text gives no lines.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line;
    return text;
}

bool IsGroupHeader(const std::string& line) {
    const std::string t = Trim(line);
    // Any line starting with '[' after trimming counts as a header, even without a closing ']'.
    return !t.empty() && t.front() == '[';
}

std::string LineEnd(const std::string& line) {
    // CRLF is checked first, since its last byte alone would also match "\n".
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0)
        return "\r\n";
    return (!line.empty() && line.back() == '\n') ? "\n" : "";
}

std::string WithoutLineEnd(const std::string& line) {
    return line.substr(0, line.size() - LineEnd(line).size());
}

DefaultKey FindDefaultKey(const std::vector<std::string>& lines, const std::string& mimeType) {
    DefaultKey found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The group header must match kDefaultGroup exactly after trimming, case included; a key
        // sought before the group is found stays -1.
        if (found.group < 0) {
            if (Trim(lines[i]) == kDefaultGroup)
                found.group = static_cast<long>(i);
            continue;
        }
        // The search ends at the next header, so only the first such group is looked at, and
        // comments and lines without '=' are skipped.
        if (IsGroupHeader(lines[i]))
            break;
        const std::string t = Trim(lines[i]);
        const auto eq = t.find('=');
        if (t.empty() || t[0] == '#' || eq == std::string::npos)
            continue;
        if (Trim(t.substr(0, eq)) == mimeType) {
            found.key = static_cast<long>(i);
            break;
        }
    }
    return found;
}

// True when the key names our desktop entry and nothing else.
bool NamesOnly(const std::string& line, const std::string& desktopId) {
    // The value is split on ';', with each entry trimmed and empty entries dropped, so
    // "ours.desktop;" counts as naming only "ours.desktop".
    const std::string value = line.substr(line.find('=') + 1);
    std::vector<std::string> ids;
    std::size_t pos = 0;
    // The loop runs while pos <= value.size(), so the text after the last ';' is always read, even
    // when it is empty.
    while (pos <= value.size()) {
        std::size_t end = value.find(';', pos);
        if (end == std::string::npos)
            end = value.size();
        const std::string id = Trim(value.substr(pos, end - pos));
        if (!id.empty())
            ids.push_back(id);
        pos = end + 1;
    }
    return ids.size() == 1 && ids[0] == desktopId;
}

} // namespace kalvo::mimeappslist
