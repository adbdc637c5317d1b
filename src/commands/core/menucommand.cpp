// The one table of commands and the layouts of the menus and the toolbar built from it.
#include "commands/core/menucommand.h"

#include "hex/hexrepair.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace kalvo {

namespace {

using namespace MenuCommand;

// clang-format off
constexpr std::array kTable = {
    //          id           menu text                          popup text           picture               tooltip               shortcut        checkable
    CommandSpec{New,         "Новый\tCtrl+N",                   {},                  Picture::New,         "Создать новый файл", "Ctrl+N",       false},
    CommandSpec{Open,        "Открыть\tCtrl+O",                 {},                  Picture::Open,        "Открыть файл",       "Ctrl+O",       false},
    CommandSpec{Save,        "Сохранить\tCtrl+S",               {},                  Picture::Save,        "Сохранить файл",     "Ctrl+S",       false},
    CommandSpec{SaveAs,      "Сохранить как...\tCtrl+Shift+S",  {},                  0,                    {},                   "Ctrl+Shift+S", false},
    CommandSpec{CloseTab,    "Закрыть",                         {},                  Picture::CloseTab,    "Закрыть закладку",   {},             false},
    CommandSpec{ErrorSearch, "Поиск ошибок",                    {},                  Picture::ErrorSearch, "Поиск ошибок",       {},             false},
    CommandSpec{Preferences, "Настройки",                       {},                  0,                    {},                   {},             false},
    CommandSpec{Exit,        "Выход\tAlt+F4",                   {},                  0,                    {},                   {},             false},
    CommandSpec{Undo,        "Отменить\tCtrl+Z",                {},                  Picture::Undo,        "Отменить",           "Ctrl+Z",       false},
    CommandSpec{Redo,        "Повторить\tCtrl+Y",               {},                  Picture::Redo,        "Повторить",          "Ctrl+Y",       false},
    CommandSpec{Cut,         "Вырезать\tCtrl+X",                {},                  Picture::Cut,         "Вырезать",           "Ctrl+X",       false},
    CommandSpec{Copy,        "Копировать\tCtrl+C",              {},                  Picture::Copy,        "Копировать",         "Ctrl+C",       false},
    CommandSpec{Paste,       "Вставить\tCtrl+V",                {},                  Picture::Paste,       "Вставить",           "Ctrl+V",       false},
    CommandSpec{SelectAll,   "Выделить всё\tCtrl+A",            {},                  0,                    {},                   "Ctrl+A",       false},
    CommandSpec{HideErrors,  {},                                "Скрывать ошибки",   0,                    {},                   {},             true},
    CommandSpec{About,       "О программе",                     {},                  Picture::About,       {},                   {},             false},
    CommandSpec{ContextMenu, {},                                {},                  0,                    {},                   "Menu",         false},
    CommandSpec{ReportCopy,  {},                                "Копировать",        0,                    {},                   {},             false},
    CommandSpec{ReportSelectAll, {},                            "Выделить всё",      0,                    {},                   {},             false},
    CommandSpec{FixChecksum, {},                                RepairText::kFixChecksum, 0,             {},                   {},             false},
    CommandSpec{FixByteCount, {},                               RepairText::kFixByteCount, 0,            {},                   {},             false},
    CommandSpec{NextError,   "Следующая ошибка\tF8",            {},                  0,                    {},                   "F8",           false},
    CommandSpec{PreviousError, "Предыдущая ошибка\tShift+F8",   {},                  0,                    {},                   "Shift+F8",     false},
    CommandSpec{Find,        "Найти\tCtrl+F",                   {},                  0,                    {},                   "Ctrl+F",       false},
    CommandSpec{Replace,     "Заменить\tCtrl+H",                {},                  0,                    {},                   "Ctrl+H",       false},
    CommandSpec{FindNext,    {},                                {},                  0,                    {},                   "F3",           false},
    CommandSpec{FindPrevious, {},                               {},                  0,                    {},                   "Shift+F3",     false},
    CommandSpec{GoToLine,    "Перейти к строке\tCtrl+G",        {},                  0,                    {},                   "Ctrl+G",       false},
    CommandSpec{GoToAddress, "Перейти к адресу\tCtrl+Shift+G",  {},                  0,                    {},                   "Ctrl+Shift+G", false},
    CommandSpec{NextTab,     {},                                {},                  0,                    {},                   "Ctrl+Tab",     false},
    CommandSpec{NextTabPage, {},                                {},                  0,                    {},                   "Ctrl+PgDown",  false},
    CommandSpec{PreviousTab, {},                                {},                  0,                    {},                   "Ctrl+Shift+Tab", false},
    CommandSpec{PreviousTabPage, {},                            {},                  0,                    {},                   "Ctrl+PgUp",    false},
    CommandSpec{CloseTabKey, {},                                {},                  0,                    {},                   "Ctrl+W",       false},
    CommandSpec{CloseTabF4,  {},                                {},                  0,                    {},                   "Ctrl+F4",      false},
    CommandSpec{CompareWithFile, "Сравнить с файлом...",        {},                  0,                    {},                   {},             false},
    CommandSpec{NextDifference, "Следующее различие\tF7",       {},                  0,                    {},                   "F7",           false},
    CommandSpec{PreviousDifference, "Предыдущее различие\tShift+F7", {},             0,                    {},                   "Shift+F7",     false},
    CommandSpec{FixAllChecksums, "Исправить все контрольные суммы", {},              0,                    {},                   {},             false},
    CommandSpec{Normalise,   "Привести к стандартному виду...", {},                  0,                    {},                   {},             false},
    CommandSpec{MemoryMap,   "Карта памяти\tCtrl+M",            {},                  0,                    {},                   "Ctrl+M",       true},
    CommandSpec{NextBlock,   "Следующий блок\tAlt+PgDown",      {},                  0,                    {},                   "Alt+PgDown",   false},
    CommandSpec{PreviousBlock, "Предыдущий блок\tAlt+PgUp",     {},                  0,                    {},                   "Alt+PgUp",     false},
};
// clang-format on

// The window system's own close key: shown in the Exit item, never registered by the program.
constexpr std::string_view kSystemCloseKey = "Alt+F4";

// Returns what follows the first tab, e.g. "Item\tCtrl+F" gives "Ctrl+F"; text with no tab,
// including empty text, gives an empty view.
std::string_view shortcutColumn(std::string_view menuText) {
    const auto tab = menuText.find('\t');
    return tab == std::string_view::npos ? std::string_view{} : menuText.substr(tab + 1);
}

// Counts how often each positive id appears; entries of zero or below are not counted, so they
// escape every placement check.
void collectIds(const std::vector<int>& items, std::map<int, int>& placed) {
    for (int id : items) {
        if (id > 0) {
            ++placed[id];
        }
    }
}

} // namespace

// Callers see a span over the static array, valid for the whole run, in table order.
std::span<const CommandSpec> CommandTable() {
    return kTable;
}

// Linear search returning the first entry with the id, or nullptr; recent-file ids give nullptr
// unless the table lists one, which CommandTableProblems reports.
const CommandSpec* FindCommand(int id) {
    const auto it = std::find_if(kTable.begin(), kTable.end(),
                                 [id](const CommandSpec& c) { return c.id == id; });
    return it == kTable.end() ? nullptr : &*it;
}

// Inclusive at both ends.
bool IsRecentFileCommand(int id) {
    return id >= RecentFirst && id <= RecentLast;
}

// kRecentSubmenu within the File items is expanded by CommandActions::fillMenu into a submenu
// filled from RecentPopupLayout.
std::vector<MenuLayout> MainMenuLayout() {
    return {
        {AppText::kMenuFile,
         {New, Open, Save, SaveAs, CloseTab, ErrorSearch, CompareWithFile, MemoryMap, kSeparator,
          Preferences, kSeparator, kRecentSubmenu, kSeparator, Exit}},
        {AppText::kMenuEdit,
         {Undo,
          Redo,
          kSeparator,
          Cut,
          Copy,
          Paste,
          kSeparator,
          SelectAll,
          kSeparator,
          NextError,
          PreviousError,
          NextDifference,
          PreviousDifference,
          NextBlock,
          PreviousBlock,
          FixAllChecksums,
          Normalise,
          kSeparator,
          Find,
          Replace,
          kSeparator,
          GoToLine,
          GoToAddress}},
        {AppText::kMenuHelp, {About}},
    };
}

// HideErrors, FixChecksum and FixByteCount have popup text only, and this is the only layout that
// places them.
std::vector<int> EditorPopupLayout() {
    return {Undo,      Redo,       kSeparator, Cut,        Copy,        Paste,       kSeparator,
            SelectAll, kSeparator, HideErrors, kSeparator, FixChecksum, FixByteCount};
}

// One entry per id from RecentFirst to RecentLast inclusive, the same list used for popup menu 2
// and the File menu's recent submenu.
std::vector<int> RecentPopupLayout() {
    std::vector<int> items;
    for (int id = RecentFirst; id <= RecentLast; ++id) {
        items.push_back(id);
    }
    return items;
}

// The report commands have popup text only and are placed in this layout alone.
std::vector<int> ReportPopupLayout() {
    return {ReportCopy, kSeparator, ReportSelectAll};
}

// kProgressPlaceholder is where fillToolBar inserts the placeholder widget; every command entry
// here needs a tooltip, since fillToolBar looks it up in the toolbar map with at().
std::vector<int> ToolbarLayout() {
    return {kSeparator, New,         Open,       Save,
            CloseTab,   kSeparator,  Cut,        Copy,
            Paste,      kSeparator,  Undo,       Redo,
            kSeparator, ErrorSearch, kSeparator, kProgressPlaceholder};
}

// Returns one readable message per inconsistency, empty when the table agrees with itself and with
// the layouts; only the table is a parameter, and the layouts are always those defined in this
// file.
std::vector<std::string> CommandTableProblems(std::span<const CommandSpec> table) {
    std::vector<std::string> problems;
    // An id is known when it is a recent-file id or appears in the given table, so layouts may use
    // recent ids without a table entry.
    auto known = [&](int id) {
        return IsRecentFileCommand(id) ||
               std::any_of(table.begin(), table.end(), [id](auto& c) { return c.id == id; });
    };

    // ids catches duplicates; shortcuts maps each key text to its first command so a clash message
    // can name it.
    std::set<int> ids;
    std::map<std::string_view, int> shortcuts;
    for (const CommandSpec& c : table) {
        // Messages name commands by number, e.g. "command 5: listed twice".
        const std::string name = "command " + std::to_string(c.id);
        // Ids must be positive and outside the recent range; CommandActions creates the recent
        // range's menu actions itself.
        if (c.id <= 0 || IsRecentFileCommand(c.id)) {
            problems.push_back(name + ": id outside the table's range");
        }
        // set::insert reports false for an id seen before.
        if (!ids.insert(c.id).second) {
            problems.push_back(name + ": listed twice");
        }
        if (!c.shortcut.empty()) {
            // The first command keeps the key; a later one using the same key, e.g. a second "F3",
            // gets a message naming the first.
            const auto [it, fresh] = shortcuts.emplace(c.shortcut, c.id);
            if (!fresh) {
                problems.push_back(name + ": shortcut " + std::string(c.shortcut) +
                                   " already belongs to command " + std::to_string(it->second));
            }
        }
        const std::string_view column = shortcutColumn(c.menuText);
        // The text after the tab must equal the key exactly as written: "Ctrl+Shift+S" against
        // "Ctrl+Shift+S" passes, while "Ctrl+Shift+S" against "Shift+Ctrl+S" fails although both
        // name the same keys.
        if (!c.menuText.empty() && !c.shortcut.empty() && column != c.shortcut) {
            problems.push_back(name + ": menu shows \"" + std::string(column) +
                               "\" but the key is " + std::string(c.shortcut));
        }
        // Exit shows Alt+F4 with no key of its own; kSystemCloseKey exempts exactly that text.
        if (!column.empty() && c.shortcut.empty() && column != kSystemCloseKey) {
            problems.push_back(name + ": menu shows a shortcut that is never registered");
        }
        // A tooltip makes a toolbar action, and toolbar actions take their icon from the picture,
        // so 0 would give a button without an icon.
        if (!c.tooltip.empty() && c.picture == 0) {
            problems.push_back(name + ": toolbar button without picture");
        }
    }

    // Each group counts placements per id, so a command appearing in two main menus, or in both
    // the editor and the report popup, counts twice.
    std::map<int, int> inMainMenu;
    std::map<int, int> inPopups;
    std::map<int, int> onToolbar;
    // All three main menus feed one count, so a command in both File and Edit counts twice.
    for (const MenuLayout& menu : MainMenuLayout()) {
        collectIds(menu.items, inMainMenu);
    }
    // The editor and report popups share one count; the recent popup is not counted here.
    collectIds(EditorPopupLayout(), inPopups);
    collectIds(ReportPopupLayout(), inPopups);
    collectIds(ToolbarLayout(), onToolbar);

    // Unknown ids and repeated placements are reported per group; placing a command once in the
    // main menu and once in a popup is allowed.
    auto checkPlaced = [&](const std::map<int, int>& placed, const char* where) {
        for (const auto& [id, count] : placed) {
            if (!known(id)) {
                problems.push_back(std::string(where) + ": entry " + std::to_string(id) +
                                   " has no command");
            }
            if (count > 1) {
                problems.push_back(std::string(where) + ": command " + std::to_string(id) +
                                   " placed " + std::to_string(count) + " times");
            }
        }
    };
    checkPlaced(inMainMenu, "main menu");
    checkPlaced(inPopups, "popup menus");
    checkPlaced(onToolbar, "toolbar");

    // Second pass: each command's texts must match where it is placed.
    for (const CommandSpec& c : table) {
        const std::string name = "command " + std::to_string(c.id);
        const bool menu = inMainMenu.count(c.id) > 0;
        const bool popup = inPopups.count(c.id) > 0;
        const bool tool = onToolbar.count(c.id) > 0;
        // A command is in the main menu exactly when it has menu text.
        if (menu != !c.menuText.empty()) {
            problems.push_back(name + (menu ? ": in the main menu without text"
                                            : ": has menu text but is not in the main menu"));
        }
        // A popup item may show its menu text instead, the same fallback the menu action's text
        // uses.
        if (popup && c.menuText.empty() && c.popupText.empty()) {
            problems.push_back(name + ": in a popup menu without text");
        }
        // Popup text demands a popup placement, but a popup placement does not demand popup text.
        if (!c.popupText.empty() && !popup) {
            problems.push_back(name + ": has popup text but is in no popup menu");
        }
        // Tooltip and toolbar button go together both ways.
        if (tool != !c.tooltip.empty()) {
            problems.push_back(name + (tool ? ": toolbar button without tooltip"
                                            : ": has a tooltip but no toolbar button"));
        }
        // A command with only a shortcut, such as FindNext on F3, still counts as reachable.
        if (!menu && !popup && !tool && c.shortcut.empty()) {
            problems.push_back(name + ": reachable from nowhere");
        }
    }
    return problems;
}

} // namespace kalvo
