// The command table: complete and free of clashes, and its checker catches each kind of fault.
#include "commands/core/menucommand.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kalvo {
namespace {

// Each string CommandTableProblems returns describes one fault. Reporting each as its own failure
// lists every fault of the table at once.
TEST(CommandTable, HasNoGapsOrClashes) {
    const std::vector<std::string> problems = CommandTableProblems(CommandTable());
    for (const std::string& p : problems) {
        ADD_FAILURE() << p;
    }
}

TEST(CommandTable, EveryPlacedIdHasACommand) {
    std::vector<int> placed = EditorPopupLayout();
    for (const MenuLayout& menu : MainMenuLayout()) {
        placed.insert(placed.end(), menu.items.begin(), menu.items.end());
    }
    const std::vector<int> tools = ToolbarLayout();
    placed.insert(placed.end(), tools.begin(), tools.end());
    // Ids that are not above zero are skipped, so only positive ids placed in the popup, the main
    // menus or the toolbar must resolve to a command.
    for (int id : placed) {
        if (id > 0) {
            EXPECT_NE(FindCommand(id), nullptr) << id;
        }
    }
    // These ids have no entry in the table, and FindCommand must give nullptr for them rather than
    // some other command.
    EXPECT_EQ(FindCommand(13), nullptr);
    EXPECT_EQ(FindCommand(15), nullptr);
}

// One broken-table case: the test name, an edit applied to a copy of the table, and a fragment
// that some problem line must contain.
struct BrokenTable {
    const char* name;
    std::function<void(std::vector<CommandSpec>&)> breakIt;
    const char* expected; // part of the problem line
};

// The id must be in the table, because the find_if result is dereferenced as it is. The returned
// reference lets a case edit the copied entry in place.
CommandSpec& command(std::vector<CommandSpec>& table, int id) {
    return *std::find_if(table.begin(), table.end(), [id](auto& c) { return c.id == id; });
}

class CommandTableChecker : public ::testing::TestWithParam<BrokenTable> {};

TEST_P(CommandTableChecker, ReportsTheFault) {
    // Each case edits its own copy, so CommandTable() itself stays as it is for the other cases.
    std::vector<CommandSpec> table(CommandTable().begin(), CommandTable().end());
    GetParam().breakIt(table);
    const std::vector<std::string> problems = CommandTableProblems(table);
    // The test only needs one problem line to contain the fragment. Other faults that an edit
    // causes as a side effect do not fail it.
    const bool found = std::any_of(problems.begin(), problems.end(), [](const std::string& p) {
        return p.find(GetParam().expected) != std::string::npos;
    });
    EXPECT_TRUE(found) << "no problem mentions \"" << GetParam().expected << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommandTableChecker,
    ::testing::Values(
        BrokenTable{"DuplicateId", [](auto& t) { t.push_back(command(t, MenuCommand::Save)); },
                    "listed twice"},
        BrokenTable{"ShortcutClash",
                    [](auto& t) {
                        // Both the shortcut and the text after the tab are set to the same key.
                        // The two columns then agree, and the only fault left is the clash with
                        // the command that already owns Ctrl+S.
                        command(t, MenuCommand::SaveAs).shortcut = "Ctrl+S";
                        command(t, MenuCommand::SaveAs).menuText = "Сохранить как...\tCtrl+S";
                    },
                    "already belongs to command 2"},
        BrokenTable{"ShortcutColumnDisagrees",
                    [](auto& t) { command(t, MenuCommand::Copy).shortcut = "Ctrl+Insert"; },
                    "menu shows \"Ctrl+C\""},
        BrokenTable{"ColumnWithoutKey",
                    [](auto& t) { command(t, MenuCommand::Redo).shortcut = {}; },
                    "never registered"},
        BrokenTable{"PlacedCommandMissing",
                    [](auto& t) {
                        // The layouts still place the erased command's id, so the checker must
                        // report the layout entry that now has no command.
                        t.erase(std::find_if(t.begin(), t.end(),
                                             [](auto& c) { return c.id == MenuCommand::Paste; }));
                    },
                    "entry 11 has no command"},
        BrokenTable{"ToolbarButtonWithoutPicture",
                    [](auto& t) { command(t, MenuCommand::Undo).picture = 0; }, "without picture"},
        BrokenTable{"MenuTextButNoPlace",
                    [](auto& t) { command(t, MenuCommand::ContextMenu).menuText = "Меню"; },
                    "not in the main menu"},
        BrokenTable{"TooltipButNoButton",
                    [](auto& t) { command(t, MenuCommand::SaveAs).tooltip = "Сохранить как"; },
                    "no toolbar button"},
        BrokenTable{"Unreachable",
                    [](auto& t) {
                        // Id 28, with every other field empty, zero or false, is meant to be
                        // reported as reachable from nowhere.
                        t.push_back(CommandSpec{28, {}, {}, 0, {}, {}, false});
                    },
                    "reachable from nowhere"},
        BrokenTable{"IdInRecentRange",
                    [](auto& t) {
                        // Id 31 is given a shortcut, so the expected fault is its id lying outside
                        // the table's range.
                        t.push_back(CommandSpec{31, {}, {}, 0, {}, "Ctrl+R", false});
                    },
                    "outside the table's range"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kalvo
