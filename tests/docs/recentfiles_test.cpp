// The recent-files slots, their menu labels and the caption band of the recent-files popup.
#include "commands/core/menuheadercaption.h"
#include "docs/core/recentfiles.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

// Builds a distinct path for each number, e.g. name(3) gives "/w/f3.hex", so tests can tell slots
// apart by text.
std::string name(int i) {
    return "/w/f" + std::to_string(i) + ".hex";
}

// Slots filled with f1..f10 opened in that order: slot 1 holds f10, slot 10 holds f1.
RecentFilesList tenOpened() {
    RecentFilesList list;
    for (int i = 1; i <= 10; ++i)
        list.AddRecentFile(name(i));
    return list;
}

// All ten slots are full, so opening an eleventh file pushes f1 out of slot 10, and f2 slides down
// into slot 10.
TEST(RecentFilesList, ElevenOpensDropTheFirst) {
    RecentFilesList list = tenOpened();
    list.AddRecentFile(name(11));
    EXPECT_EQ(list.slot(1), name(11));
    EXPECT_EQ(list.slot(10), name(2));
    for (int s = 1; s <= 10; ++s)
        EXPECT_NE(list.slot(s), name(1)) << s;
}

TEST(RecentFilesList, ReopeningSlotFiveMovesOnlyTheSlotsAboveIt) {
    RecentFilesList list = tenOpened();
    const RecentFileSlots before = list.entries();
    // before[4] is slot 5 (f6); reopening it lifts it to slot 1 instead of adding a second copy.
    list.AddRecentFile(before[4]);
    EXPECT_EQ(list.slot(1), before[4]);
    for (int s = 2; s <= 5; ++s)
        EXPECT_EQ(list.slot(s), before[size_t(s - 2)]) << s;
    for (int s = 6; s <= 10; ++s)
        EXPECT_EQ(list.slot(s), before[size_t(s - 1)]) << s;
}

TEST(RecentFilesList, SlotOneAgainChangesNothing) {
    RecentFilesList list = tenOpened();
    const RecentFileSlots before = list.entries();
    // Reopening the file already in slot 1 must leave every slot, order included, exactly as
    // before.
    list.AddRecentFile(before[0]);
    EXPECT_EQ(list.entries(), before);
}

TEST(RecentFilesList, PathsAreComparedAsExactText) {
    RecentFilesList list;
    // Case and "./" differences count as different files, so these three calls fill three slots,
    // newest first.
    list.AddRecentFile("/w/A.HEX");
    list.AddRecentFile("/w/a.hex");
    list.AddRecentFile("/w/./a.hex");
    EXPECT_EQ(list.slot(1), "/w/./a.hex");
    EXPECT_EQ(list.slot(2), "/w/a.hex");
    EXPECT_EQ(list.slot(3), "/w/A.HEX");
}

TEST(RecentFilesList, LoadedGapsAndDuplicatesStayUntilTouched) {
    RecentFilesList list;
    // entries() hands back the slots themselves, letting the test set up a list with gaps and
    // duplicates as if loaded.
    list.entries() = {"a", "", "b", "a", "", "", "", "", "", "c"};
    // The first match moves up; the later duplicate and the free slot below it stay.
    list.AddRecentFile("a");
    EXPECT_EQ(list.entries(), (RecentFileSlots{"a", "", "b", "a", "", "", "", "", "", "c"}));
    list.AddRecentFile("b");
    // "b" from slot 3 lifts to slot 1 and slots 1 and 2 shift down one, which carries the gap from
    // slot 2 to slot 3.
    EXPECT_EQ(list.entries(), (RecentFileSlots{"b", "a", "", "a", "", "", "", "", "", "c"}));
    list.AddRecentFile("new");
    // A path with no match shifts all ten slots down, so "c" in slot 10 falls off the end.
    EXPECT_EQ(list.entries(), (RecentFileSlots{"new", "b", "a", "", "a", "", "", "", "", ""}));
}

TEST(RecentFilesList, SlotNumbersOutsideTheListAreFree) {
    const RecentFilesList list = tenOpened();
    // Slots are numbered 1 to 10; zero, negative and too-large numbers read as an empty, free
    // slot.
    EXPECT_EQ(list.slot(0), "");
    EXPECT_EQ(list.slot(11), "");
    EXPECT_EQ(list.slot(-1), "");
}

TEST(RecentFileLabel, TwoBlanksAtStartupFourAfterRelabelling) {
    // The label is the slot number, ")", then two or four blanks depending on the gap, then the
    // path; an empty path leaves only the blanks.
    EXPECT_EQ(RecentFileLabel(1, "/w/a.hex", RecentLabelGap::Startup), "1)  /w/a.hex");
    EXPECT_EQ(RecentFileLabel(10, "", RecentLabelGap::Startup), "10)  ");
    EXPECT_EQ(RecentFileLabel(1, "/w/a.hex", RecentLabelGap::Relabelled), "1)    /w/a.hex");
    EXPECT_EQ(RecentFileLabel(7, "", RecentLabelGap::Relabelled), "7)    ");
}

struct CaptionCase {
    const char* name;
    int menu;
    std::uint8_t kind;
    std::string_view caption; // empty: none
};

class MenuHeaderCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(MenuHeaderCaptionTest, OnlyTheRecentFilesPopupAndTheSystemMenuGetACaption) {
    const CaptionCase& c = GetParam();
    const MenuCaptionRecord r = MenuHeaderCaption(c.menu, c.kind);
    EXPECT_EQ(r.menu, c.menu);
    EXPECT_EQ(r.kind, c.kind);
    // draw must be true exactly when a caption is expected, and the echoed menu and kind must
    // match the input.
    EXPECT_EQ(r.draw, !c.caption.empty());
    EXPECT_EQ(r.caption, c.caption);
    if (r.draw) {
        EXPECT_EQ(r.y, 4);
        EXPECT_EQ(r.x, 4);
        EXPECT_EQ(r.font, (CaptionFontSpec{"MS Sans Serif", 8, true}));
        EXPECT_EQ(r.colour, 198396u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuHeaderCaptionTest,
    ::testing::Values(
        CaptionCase{"RecentFilesPopup", kRecentFilesPopupMenu, MenuKind::Popup,
                    kRecentFilesCaption},
        CaptionCase{"EditorPopup", kEditorPopupMenu, MenuKind::Popup, {}},
        CaptionCase{"ReportPopup", kReportPopupMenu, MenuKind::Popup, {}},
        CaptionCase{"SystemMenu", 0, MenuKind::SystemMenu, kSystemMenuCaption},
        CaptionCase{"MenuBar", 0, MenuKind::MenuBar, {}},
        // The File menu's "Недавние файлы" holds the same items but is no popup menu 2.
        CaptionCase{"RecentSubmenuOfTheMenuBar", 0, MenuKind::Unknown, {}},
        CaptionCase{"PopupTwoUnregistered", kRecentFilesPopupMenu, MenuKind::Unknown, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kalvo
