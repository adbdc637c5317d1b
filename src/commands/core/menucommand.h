// The one table of commands: ids, menu and popup texts, pictures, tooltips, shortcuts and layouts.
#pragma once

#include "ui/core/picturenumbers.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

// Ids delivered alike by menu items, toolbar buttons and shortcuts. 13 and 15 are unused.
namespace MenuCommand {
enum : int {
    Open = 1,
    Save = 2,
    SaveAs = 3,
    CloseTab = 4,
    Preferences = 5,
    Exit = 6,
    Undo = 7,
    Redo = 8,
    Cut = 9,
    Copy = 10,
    Paste = 11,
    SelectAll = 12,
    About = 14,
    ErrorSearch = 16,
    HideErrors = 17,
    New = 18,
    ContextMenu = 19,
    ReportCopy = 20,
    ReportSelectAll = 21,
    FixChecksum = 22,   // popup menu 1, on a line whose only fault is its checksum
    FixByteCount = 23,  // popup menu 1, on a line whose only fault is its byte count
    NextError = 24,     // the next line with the error markers, wrapping around
    PreviousError = 25, // the previous one
    RecentFirst = 30,   // recent-file slot N is command 29 + N
    RecentLast = 39,
    Find = 40,    // the find bar, its search text taken from the selection
    Replace = 41, // the find bar with its replace field
    FindNext = 42,
    FindPrevious = 43,
    GoToLine = 44,
    GoToAddress = 45,
    NextTab = 46, // Ctrl+Tab and Ctrl+PgDown: the next tab, wrapping around
    NextTabPage = 47,
    PreviousTab = 48, // Ctrl+Shift+Tab and Ctrl+PgUp
    PreviousTabPage = 49,
    CloseTabKey = 50, // Ctrl+W and Ctrl+F4: command 4 from the keyboard
    CloseTabF4 = 51,
    CompareWithFile = 52,    // the memory of the shown document beside another's, in a panel
    NextDifference = 53,     // the next range of that comparison, wrapping around
    PreviousDifference = 54, // the previous one
    FixAllChecksums = 55,    // every line whose only fault is its checksum
    Normalise = 56,          // the standard form, asked for with its options
    MemoryMap = 57,          // shows or hides the memory-map panel
    NextBlock = 58,          // the caret to the next used block of that map
    PreviousBlock = 59,      // the previous one
};
} // namespace MenuCommand

namespace AppText {
inline constexpr std::string_view kTitle = "Kalvo v 1.2";
inline constexpr std::string_view kNotImplemented = "Функция не реализована!";
inline constexpr std::string_view kMainWindowFailed = "Не удалось открыть главное окно!";
inline constexpr std::string_view kStartupFailed = "Возникла проблема при запуске программы";
inline constexpr std::string_view kMenuFile = "Файл";
inline constexpr std::string_view kMenuEdit = "Правка";
inline constexpr std::string_view kMenuHelp = "Справка";
inline constexpr std::string_view kMenuRecent = "Недавние файлы";
inline constexpr std::string_view kTabNumberPrefix = "Закладка:  ";
} // namespace AppText

struct CommandSpec {
    int id = 0;
    std::string_view menuText;  // menu item text; after "\t" the shortcut column (display only)
    std::string_view popupText; // text in popup menus where it differs from menuText
    int picture = 0;            // 0: none
    std::string_view tooltip;   // non-empty for commands with a toolbar button
    std::string_view shortcut;  // portable key text ("Ctrl+Shift+S", "Menu"); empty: none
    bool checkable = false;
};

// Every command with a fixed description. Recent-file items 30..39 take their text from the
// recent-files list and are not listed here.
std::span<const CommandSpec> CommandTable();
const CommandSpec* FindCommand(int id);
bool IsRecentFileCommand(int id);

// Layout entries: a command id, a separator, or the marks below.
inline constexpr int kSeparator = 0;
inline constexpr int kRecentSubmenu = -1; // the "Недавние файлы" submenu (30..39)
inline constexpr int kProgressPlaceholder = -2; // the toolbar slot that holds the progress bar

struct MenuLayout {
    std::string_view title;
    std::vector<int> items;
};

std::vector<MenuLayout> MainMenuLayout();
// Popup menu 1. The repair items at its end, with the separator before them, are shown only
// when a repair applies to the caret's line.
std::vector<int> EditorPopupLayout();
std::vector<int> RecentPopupLayout(); // popup menu 2
std::vector<int> ReportPopupLayout(); // popup menu 3
std::vector<int> ToolbarLayout();
// The toolbar button whose drop-down arrow shows popup menu 2.
inline constexpr int kDropDownButton = MenuCommand::Open;

// Every inconsistency of the table and the layouts, one readable line each; empty when sound:
// duplicate ids or shortcuts, layout entries without a command, commands placed nowhere,
// toolbar commands without picture or tooltip, shortcut columns that disagree with the keys.
std::vector<std::string> CommandTableProblems(std::span<const CommandSpec> table);

} // namespace kalvo
