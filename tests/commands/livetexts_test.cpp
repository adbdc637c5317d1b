// The status texts, the modified mark, the drop filter, the right-click area and the cached
// editing-command states.
#include "commands/core/livetexts.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

// CaretFieldText takes a zero-based line and column and shows each plus one, with two spaces on
// each side of the colon, so (9, 1) becomes "  10  :  2". TabNumberFieldText likewise shows the
// zero-based tab index plus one after its label.
TEST(StatusTexts, CaretAndTabFields) {
    EXPECT_EQ(CaretFieldText(0, 0), "  1  :  1");
    EXPECT_EQ(CaretFieldText(9, 1), "  10  :  2");
    EXPECT_EQ(CaretFieldText(123455, 99), "  123456  :  100");
    EXPECT_EQ(TabNumberFieldText(0), "Закладка:  1");
    EXPECT_EQ(TabNumberFieldText(2), "Закладка:  3");
}

// One row of the mark table: the title passed in, whether the document is modified, and the title
// expected back.
struct TitleCase {
    const char* title;
    bool modified;
    const char* expected;
};

TEST(ModifiedMark, AddedOnceRemovedOnce) {
    // The mark is a single trailing asterisk. Adding it to a title that already ends in one leaves
    // the title as it is. Clearing it strips exactly one, so "a**" keeps one. An empty title gets
    // "*" alone.
    const TitleCase cases[] = {
        {"a.hex", true, "a.hex*"}, {"a.hex*", true, "a.hex*"},    {"a.hex*", false, "a.hex"},
        {"a.hex", false, "a.hex"}, {"a**", false, "a*"},          {"", true, "*"},
        {"", false, ""},           {"<Новый>", true, "<Новый>*"},
    };
    // Streaming the title and the flag names the failing row.
    for (const TitleCase& c : cases)
        EXPECT_EQ(TitleWithModifiedMark(c.title, c.modified), c.expected)
            << c.title << " " << c.modified;
}

TEST(DropFilter, ExtensionHexOrTxtInAnyCase) {
    // Only the extension of the last path component counts, after either kind of slash, so
    // "/d/dir.hex/file" and "C:\\d.txt\\f" are rejected. A name that is only ".hex" passes, while
    // a trailing dot or a longer extension such as ".hexa" fails.
    const std::pair<const char*, bool> cases[] = {
        {"/d/A.TXT", true},         {"/d/b.hex", true},      {"/d/c.bin", false},
        {"/d/x.HeX", true},         {"/d/x.hex.bak", false}, {"/d/noext", false},
        {"/d/dir.hex/file", false}, {"C:\\d.txt\\f", false}, {"C:\\d\\f.Txt", true},
        {"/d/x.hexa", false},       {"/d/x.", false},        {"/d/.hex", true},
    };
    for (const auto& [name, open] : cases)
        EXPECT_EQ(IsOpenableDrop(name), open) << name;
}

TEST(DropFilter, KeepsTheOrderAndStopsAtAnEmptyName) {
    EXPECT_EQ(DroppedFilesToOpen({"/d/A.TXT", "/d/b.hex", "/d/c.bin"}),
              (std::vector<std::string>{"/d/A.TXT", "/d/b.hex"}));
    EXPECT_EQ(DroppedFilesToOpen({"/d/z.hex", "/d/a.hex"}),
              (std::vector<std::string>{"/d/z.hex", "/d/a.hex"}));
    // An empty name ends the list, so "/d/b.hex" after it is dropped even though it would pass the
    // filter on its own.
    EXPECT_EQ(DroppedFilesToOpen({"/d/a.hex", "", "/d/b.hex"}),
              (std::vector<std::string>{"/d/a.hex"}));
    EXPECT_TRUE(DroppedFilesToOpen({}).empty());
}

TEST(RightClick, MarginsShowNoMenu) {
    // With line numbers the first 52 pixels are margin, without them 18.
    EXPECT_FALSE(RightClickOpensPopup(51, 10, 400, 300, 1));
    // The margin width is the first column that opens the menu: with AutoNum 1, x = 51 gives no
    // menu and x = 52 gives one.
    EXPECT_TRUE(RightClickOpensPopup(52, 10, 400, 300, 1));
    EXPECT_FALSE(RightClickOpensPopup(17, 10, 400, 300, 0));
    EXPECT_TRUE(RightClickOpensPopup(18, 10, 400, 300, 0));
    // Any other AutoNum value counts as line numbers off.
    EXPECT_TRUE(RightClickOpensPopup(18, 10, 400, 300, 2));
    // Width and height act as exclusive bounds: x equal to the width, y below zero or y equal to
    // the height all fall outside the area and show no menu.
    EXPECT_FALSE(RightClickOpensPopup(400, 10, 400, 300, 1));
    EXPECT_FALSE(RightClickOpensPopup(100, -1, 400, 300, 1));
    EXPECT_FALSE(RightClickOpensPopup(100, 300, 400, 300, 1));
}

TEST(EditCommandCache, WritesOnlyWhatChanged) {
    EditCommandCache cache;
    EditCommandStates s;
    // A fresh cache has written nothing, so its first update reports every flag as changed, even
    // though all states are still false.
    EXPECT_EQ(cache.update(s, false), EditState::All) << "nothing written yet";
    // The same states a second time give 0: nothing changed, nothing to write.
    EXPECT_EQ(cache.update(s, false), 0u);
    s.selection = true;
    EXPECT_EQ(cache.update(s, false), EditState::Selection);
    s.canUndo = true;
    s.canPaste = true;
    EXPECT_EQ(cache.update(s, false), EditState::CanUndo | EditState::CanPaste);
    // Passing true reports every flag whatever changed. The cache still records the states, so the
    // next call below reports only canRedo.
    EXPECT_EQ(cache.update(s, true), EditState::All);
    s.canRedo = true;
    EXPECT_EQ(cache.update(s, false), EditState::CanRedo);
}

} // namespace
} // namespace kalvo
