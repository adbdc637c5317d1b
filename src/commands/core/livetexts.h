// What the main window shows about the editor in front: status texts, the modified mark, the
// enabled editing commands, where a right click opens the context menu, which drops are opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

inline constexpr char kModifiedMark = '*';

// Status field 0 from the zero-based caret line and column: "  L  :  C", both 1-based.
std::string CaretFieldText(int line, int column);
// Status field 1 from the zero-based tab index: "Закладка:  N", N 1-based.
std::string TabNumberFieldText(int index);

// The title to show for a tab: one mark appended while modified, a trailing mark removed
// otherwise. Equal to title when nothing changes, so a mark is never doubled.
std::string TitleWithModifiedMark(std::string_view title, bool modified);

// A dropped name is opened when its extension (after the last full stop, none when a slash or
// backslash follows it) is "hex" or "txt" in any letter case.
bool IsOpenableDrop(std::string_view name);
// The names to open from a drop, in the order given, up to the first empty name.
std::vector<std::string> DroppedFilesToOpen(const std::vector<std::string>& names);

// Width of the editor's left strip where a right click shows no menu: the line-number and
// marker margins with line numbers (AutoNum 1), the marker margin alone without.
int PopupDeadZone(std::uint8_t autoNum);
// Whether a right click at (x, y), relative to the editor's top-left corner, lies in its text
// area and so opens the context menu.
bool RightClickOpensPopup(int x, int y, int width, int height, std::uint8_t autoNum);

// The four editor states that enable the editing commands.
struct EditCommandStates {
    bool canUndo = false;   // command 7
    bool canRedo = false;   // command 8
    bool canPaste = false;  // command 11 (menus only)
    bool selection = false; // commands 9 and 10 (menus only)
    bool operator==(const EditCommandStates&) const = default;
};

namespace EditState {
enum : unsigned { CanUndo = 1, CanRedo = 2, CanPaste = 4, Selection = 8, All = 15 };
} // namespace EditState

// The last states written to the items; tells which items need writing now.
class EditCommandCache {
public:
    // EditState bits of the states that differ from the cache (all of them with force or before
    // the first update); the cache then holds now.
    unsigned update(const EditCommandStates& now, bool force);

private:
    std::optional<EditCommandStates> m_cached;
};

// One value shown in the window, rewritten only when it changes.
template <typename T> class ShownValue {
public:
    // True when value differs from the one shown (or nothing was shown yet); it is then kept.
    bool change(const T& value) {
        if (m_shown && *m_shown == value)
            return false;
        m_shown = value;
        return true;
    }

private:
    std::optional<T> m_shown;
};

} // namespace kalvo
