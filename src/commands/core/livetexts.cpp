// What the main window shows about the editor in front, decided without any window.
#include "commands/core/livetexts.h"

#include "commands/core/menucommand.h"
#include "files/docpaths.h"

namespace kalvo {

namespace {

// Marker margin and the frame around the text: 12 + frame; with line numbers 38 more.
constexpr int kDeadZoneWithNumbers = 52;
constexpr int kDeadZoneWithoutNumbers = 18;

// ASCII only: bytes outside A to Z, UTF-8 bytes included, pass unchanged.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string CaretFieldText(int line, int column) {
    return "  " + std::to_string(line + 1) + "  :  " + std::to_string(column + 1);
}

std::string TabNumberFieldText(int index) {
    return std::string(AppText::kTabNumberPrefix) + std::to_string(index + 1);
}

// Only the last character is tested: "a" modified gives "a*", "a*" unmodified gives "a", and "a**"
// unmodified gives "a*".
std::string TitleWithModifiedMark(std::string_view title, bool modified) {
    const bool marked = !title.empty() && title.back() == kModifiedMark;
    std::string result(title);
    if (modified && !marked)
        result += kModifiedMark;
    else if (!modified && marked)
        result.pop_back();
    return result;
}

bool IsOpenableDrop(std::string_view name) {
    std::string ext = ExtensionOf(name);
    for (char& c : ext)
        c = lowerAscii(c);
    return ext == "hex" || ext == "txt";
}

// An empty name ends the scan while an unopenable one is only skipped: {"a.hex", "b.bin", "",
// "c.txt"} gives {"a.hex"}.
std::vector<std::string> DroppedFilesToOpen(const std::vector<std::string>& names) {
    std::vector<std::string> open;
    for (const std::string& name : names) {
        if (name.empty())
            break;
        if (IsOpenableDrop(name))
            open.push_back(name);
    }
    return open;
}

// Any AutoNum other than 1 takes the narrow strip.
int PopupDeadZone(std::uint8_t autoNum) {
    return autoNum == 1 ? kDeadZoneWithNumbers : kDeadZoneWithoutNumbers;
}

// With AutoNum 1 and width 400, x from 52 to 399 opens the menu; y must lie in 0 to height - 1.
bool RightClickOpensPopup(int x, int y, int width, int height, std::uint8_t autoNum) {
    return x >= PopupDeadZone(autoNum) && x < width && y >= 0 && y < height;
}

unsigned EditCommandCache::update(const EditCommandStates& now, bool force) {
    // Starting from All makes the first call and any forced call report every state.
    unsigned changed = EditState::All;
    if (m_cached && !force) {
        changed = 0;
        // Otherwise only differing fields set bits: canUndo and selection both changed gives 1 | 8
        // = 9.
        if (now.canUndo != m_cached->canUndo)
            changed |= EditState::CanUndo;
        if (now.canRedo != m_cached->canRedo)
            changed |= EditState::CanRedo;
        if (now.canPaste != m_cached->canPaste)
            changed |= EditState::CanPaste;
        if (now.selection != m_cached->selection)
            changed |= EditState::Selection;
    }
    m_cached = now;
    return changed;
}

} // namespace kalvo
