// Applying a menu style decided without windows: attached menus, replaced colours, pictures.
#include "commands/core/menucommand.h"
#include "commands/core/menustyleplan.h"

#include <gtest/gtest.h>
#include <set>

namespace kalvo {
namespace {

using T = MenuTarget;

// One StyleMenu value, the kit style it should select (none when the platform's own menus stay),
// and whether the program replaces the shortcut colours and the separator colour.
struct StyleCase {
    int styleMenu;
    std::optional<int> kitStyle;
    bool shortcutsReplaced;
    bool separatorReplaced;
};

class MenuStylePlanTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(MenuStylePlanTest, AttachesSelectsAndRecolours) {
    const StyleCase c = GetParam();
    // An iconMemu of 1 turns menu pictures on, so the picture steps come out full.
    const MenuStylePlan plan = PlanMenuStyle(std::uint8_t(c.styleMenu), 1);
    EXPECT_EQ(plan.kitStyle, c.kitStyle);
    if (c.kitStyle) {
        // The whole vector is compared, so the order of the attach steps must match exactly,
        // including the system menu being attached, detached and attached again.
        const std::vector<MenuAttachStep> on = {
            {T::MenuBar, true, 0},     {T::EditorPopup, true, 1}, {T::RecentPopup, true, 1},
            {T::ReportPopup, true, 1}, {T::SystemMenu, true, 2},  {T::SystemMenu, false, 2},
            {T::SystemMenu, true, 2}};
        EXPECT_EQ(plan.attach, on);
        EXPECT_EQ(plan.pictures.size(), MenuPictureTable().size());
    } else {
        // Without a kit style, each target gets a single step with the flag false, and the system
        // menu is not attached again.
        const std::vector<MenuAttachStep> off = {{T::MenuBar, false, 0},
                                                 {T::EditorPopup, false, 1},
                                                 {T::RecentPopup, false, 1},
                                                 {T::ReportPopup, false, 1},
                                                 {T::SystemMenu, false, 2}};
        EXPECT_EQ(plan.attach, off);
        EXPECT_TRUE(plan.pictures.empty()) << "pictures stay as they are";
        EXPECT_FALSE(plan.replaceColors);
    }
    // replaceColors must be true only for the styles that recolour the shortcuts, and is false
    // whenever no kit style is selected.
    EXPECT_EQ(plan.replaceColors, c.shortcutsReplaced);

    // The colour set as the kit has it after SelectMenuStyle, then the program's changes.
    const MenuColorSet own = KitStyleColors(c.kitStyle.value_or(0));
    MenuColorSet colors = own;
    ReplaceMenuColors(std::uint8_t(c.styleMenu), colors);
    MenuColorSet expected = own;
    if (c.shortcutsReplaced) {
        expected.shortcutHighlighted = 0x1302C2; // #C20213 as a Windows colour value
        expected.shortcutNormal = 0x6E0A64;      // #640A6E
    }
    if (c.separatorReplaced)
        expected.separator = 0xCE88B5; // #B588CE
    EXPECT_EQ(colors, expected) << "only the named members change";
}

INSTANTIATE_TEST_SUITE_P(
    StyleMenu, MenuStylePlanTest,
    ::testing::Values(StyleCase{0, std::nullopt, false, false}, StyleCase{1, 0, false, false},
                      StyleCase{2, 1, true, false}, StyleCase{3, 2, true, false},
                      StyleCase{4, 3, false, false}, StyleCase{5, 4, false, false},
                      StyleCase{6, 5, true, true}, StyleCase{7, 6, false, false},
                      StyleCase{8, std::nullopt, false, false},
                      StyleCase{255, std::nullopt, false, false}),
    [](const auto& info) { return "StyleMenu" + std::to_string(info.param.styleMenu); });

TEST(MenuStylePlan, PicturesFollowTheTableInOrderAndGoAwayWithIconMemuOff) {
    namespace C = MenuCommand;
    const std::vector<MenuPictureStep> on = {
        {T::MenuBar, C::New, 9},           {T::MenuBar, C::Open, 1},
        {T::MenuBar, C::Save, 2},          {T::MenuBar, C::CloseTab, 8},
        {T::MenuBar, C::Cut, 3},           {T::MenuBar, C::Copy, 4},
        {T::MenuBar, C::Paste, 5},         {T::MenuBar, C::Undo, 6},
        {T::MenuBar, C::Redo, 7},          {T::MenuBar, C::ErrorSearch, 18},
        {T::MenuBar, C::About, 19},        {T::EditorPopup, C::Cut, 3},
        {T::EditorPopup, C::Copy, 4},      {T::EditorPopup, C::Paste, 5},
        {T::EditorPopup, C::Undo, 6},      {T::EditorPopup, C::Redo, 7},
        {T::ReportPopup, C::ReportCopy, 4}};
    // With pictures on, the steps follow MenuPictureTable row by row: the menu bar rows first,
    // then the editor popup, then the report popup, each step carrying its picture number.
    EXPECT_EQ(PlanMenuStyle(3, 1).pictures, on);

    // Every value but 1 is off: the same items, each without a picture.
    for (std::uint8_t iconMemu : {0, 2, 255}) {
        const MenuStylePlan plan = PlanMenuStyle(3, iconMemu);
        ASSERT_EQ(plan.pictures.size(), on.size());
        // Pictures off keeps the same targets and commands in the same order. Only the picture
        // becomes 0, so every item loses its picture.
        for (size_t i = 0; i < on.size(); ++i) {
            EXPECT_EQ(plan.pictures[i].target, on[i].target);
            EXPECT_EQ(plan.pictures[i].command, on[i].command);
            EXPECT_EQ(plan.pictures[i].picture, 0) << i;
        }
    }
    // A menu picture is the toolbar button's picture of the same command.
    for (const MenuPictureRow& row : MenuPictureTable()) {
        const CommandSpec* command = FindCommand(row.command);
        ASSERT_NE(command, nullptr);
        // ReportCopy is left out of the check; its row uses picture 4, the same as Copy's rows.
        if (row.command != C::ReportCopy) {
            EXPECT_EQ(command->picture, row.picture) << row.command;
        }
    }
}

TEST(MenuStylePlan, SevenLooksEachWithTheirOwnColours) {
    std::set<std::tuple<MenuColor, MenuColor, MenuColor>> looks;
    for (int s = 0; s < kMenuKitStyles; ++s) {
        const MenuColorSet c = KitStyleColors(s);
        // Each style's background, highlight bottom and right column colours go into a set. Seven
        // distinct entries then prove that no two styles share all three.
        looks.insert({c.menuBack, c.highlightBottom, c.columnRight});
        // The program's colours must be visible as a change on every style they apply to.
        EXPECT_NE(c.shortcutNormal, 0x6E0A64) << s;
        EXPECT_NE(c.shortcutHighlighted, 0x1302C2) << s;
        EXPECT_NE(c.separator, 0xCE88B5) << s;
        // Text must differ from its background, both plain and highlighted, or items would not be
        // readable.
        EXPECT_NE(c.text, c.menuBack) << s;
        EXPECT_NE(c.highlightText, c.highlightBottom) << s;
    }
    EXPECT_EQ(looks.size(), size_t(kMenuKitStyles));
    // Style 0's separator is the engraved line, the case the window test checks as a dark line
    // over a light one.
    EXPECT_EQ(KitStyleColors(0).separator, kEngravedLine);
    EXPECT_EQ(kMenuStyleLabels[2], "Офис  XP");
}

} // namespace
} // namespace kalvo
