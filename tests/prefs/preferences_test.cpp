// Loading and saving the settings file, its defaults and exact text, and the geometry correction.
#include "prefs/preferences.h"
#include "prefstestutil.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

using test::fixture;
using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

// Bundles the three outputs of LoadPreferences so that each case can check them together.
struct Loaded {
    Preferences prefs;
    WindowGeometry geometry;
    RecentFileSlots recent;
};

// Starts from values unlike every default, so that a default that is not set shows.
Loaded load(const std::string& file) {
    Loaded l;
    l.prefs.PrefState = 77;
    l.prefs.RunOnly = 77;
    l.prefs.FontName = "stale";
    l.prefs.Colors[ColorError].Color = 1;
    l.geometry = {1, 2, 3, 4};
    // Every slot starts as "stale", so any slot that loading does not reset still shows.
    l.recent.fill("stale");
    // The result of LoadPreferences is not checked here, and the tests judge it only by the values
    // it leaves.
    LoadPreferences(file, l.prefs, l.geometry, l.recent);
    return l;
}

// Each test gets a fresh folder, so the settings file is absent unless a test writes it.
class SettingsFile : public ::testing::Test {
protected:
    ScratchDir dir;
    std::string path = dir.file("OrvaneToPIC.ini");
};

TEST_F(SettingsFile, FirstStartGivesDefaultsAndAnEmptyFileFirstExitWritesKeyTable) {
    const Loaded l = load(path);
    EXPECT_EQ(l.prefs, Preferences());
    EXPECT_EQ(l.prefs.FontName, "Lucida Console");
    EXPECT_EQ(l.prefs.FontSize, 10);
    EXPECT_EQ(l.prefs.StyleMenu, 3);
    EXPECT_EQ(l.prefs.IconMemu, 1);
    EXPECT_EQ(l.prefs.RunOnly, 1);
    EXPECT_EQ(l.geometry, (WindowGeometry{100, 100, 500, 400}));
    EXPECT_EQ(l.recent, RecentFileSlots());
    // A missing file gives the defaults and leaves an empty regular file behind. A later save
    // needs that file to write anything.
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    // The save takes the geometry it is given, not the loaded one, and the whole text must match
    // the fixture byte for byte.
    SavePreferences(path, l.prefs, WindowGeometry{120, 80, 640, 480}, l.recent);
    EXPECT_EQ(readBytes(path), fixture("first-exit.ini"));
}

TEST_F(SettingsFile, HandWrittenFileIsReadAndRewrittenInPlace) {
    writeBytes(path, fixture("handwritten.ini"));
    Loaded l = load(path);

    // Loading does not correct geometry, so the width of 39 is kept.
    EXPECT_EQ(l.geometry, (WindowGeometry{300, 200, 39, 480})); // first [Window] only
    EXPECT_EQ(l.prefs.RunOnly, 255);
    EXPECT_EQ(l.prefs.StyleMenu, 3); // 259, and the duplicate key is not read
    EXPECT_EQ(l.prefs.IconMemu, 0);
    EXPECT_EQ(l.prefs.PrefState, 0);
    EXPECT_EQ(l.prefs.FontName, "Lucida Console"); // group missing: defaults
    EXPECT_EQ(l.prefs.Colors[ColorBackEdit].Color, 255u);
    EXPECT_EQ(l.prefs.Colors[ColorError].Color, kDefaultColors[ColorError]);
    EXPECT_EQ(l.recent[0], "/home/u/a.hex");
    EXPECT_EQ(l.recent[1], "");
    EXPECT_EQ(l.recent[2], "/home/u/c.hex");
    EXPECT_EQ(readBytes(path), fixture("handwritten.ini")) << "loading must not write";

    SavePreferences(path, l.prefs, WindowGeometry{310, 210, 640, 480}, l.recent);
    // Saving into the hand-written file must give exactly the text of the saved fixture.
    EXPECT_EQ(readBytes(path), fixture("handwritten-saved.ini"));
}

// A named file text, together with a check run on what loading that text gives.
struct ReadCase {
    const char* name;
    std::string text;
    std::function<void(const Loaded&)> check;
};

// Takes the scratch folder from SettingsFile and the case from the parameter interface.
class ReadingEdgeCases : public SettingsFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadingEdgeCases, ReadsAsTheTextFormatSays) {
    writeBytes(path, GetParam().text);
    GetParam().check(load(path));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadingEdgeCases,
    ::testing::Values(
        ReadCase{"ByteKeepsLow8Bits",
                 "[Pref_Misc]\nStyleMenu = 259\nRunOnly = -1\nPrefState = 256\n",
                 [](const Loaded& l) {
                     // Byte fields keep their low 8 bits. For example, 259 is 256 + 3 and reads as
                     // 3, -1 reads as 255, and 256 reads as 0.
                     EXPECT_EQ(l.prefs.StyleMenu, 3);
                     EXPECT_EQ(l.prefs.RunOnly, 255);
                     EXPECT_EQ(l.prefs.PrefState, 0);
                 }},
        ReadCase{"NoLeadingDigitsIsZero",
                 "[Pref_Edit]\nFontSize = big\n[Pref_Edit_Color]\nColorData = x1\n",
                 [](const Loaded& l) {
                     // Text without leading digits reads as 0, for a number and for a colour
                     // alike.
                     EXPECT_EQ(l.prefs.FontSize, 0);
                     EXPECT_EQ(l.prefs.Colors[ColorData].Color, 0u);
                 }},
        ReadCase{"CaseAndBlanksIgnored",
                 "[PREF_EDIT]\nfontname =   Courier New  \t\nFontSize=12\nAutoNum = 0   \n",
                 [](const Loaded& l) {
                     // Group and key names match case-blind. The value loses its trailing blanks
                     // and tab but keeps its inner blank.
                     EXPECT_EQ(l.prefs.FontName, "Courier New");
                     EXPECT_EQ(l.prefs.FontSize, 12);
                     EXPECT_EQ(l.prefs.AutoNum, 0);
                 }},
        ReadCase{"GeometryAndColoursTakeFull32Bits",
                 "[Window]\nX = -32000\nW = 100000\n[Pref_Edit_Color]\nColorKS = 4294967295\n",
                 [](const Loaded& l) {
                     EXPECT_EQ(l.geometry.X, -32000);
                     EXPECT_EQ(l.geometry.W, 100000);
                     // 4294967295 reads as -1 in 32 bits and comes back as 0xFFFFFFFF in the
                     // unsigned colour.
                     EXPECT_EQ(l.prefs.Colors[ColorKS].Color, 0xFFFFFFFFu);
                 }},
        ReadCase{"RecentSlotsTrimmedAndEmptyIsFree",
                 "[RecentFiles]\nFile2 = /a b.hex  \nFile10=/z.hex\nFile11 = /no.hex\nFile1 =\n",
                 [](const Loaded& l) {
                     RecentFileSlots want{};
                     want[1] = "/a b.hex";
                     want[9] = "/z.hex";
                     // FileN fills slot N - 1, so File2 fills index 1 and File10 fills index 9.
                     // File11 lies beyond the slots read, and an empty File1 leaves slot 0 free.
                     EXPECT_EQ(l.recent, want);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, Utf8FileReadsByteCharactersAndIsRewrittenAsUtf8) {
    writeBytes(path, fixture("utf8-bom.ini"));
    Loaded l = load(path);
    EXPECT_EQ(l.prefs.FontName, "Courier New");
    EXPECT_EQ(l.recent[0], "/home/u/Caf\xE9.hex");
    EXPECT_EQ(l.recent[1], ""); // characters beyond one byte cannot be held

    // The path's bytes are each kept as one character, so they can be written to a UTF-8 file.
    l.recent[2] = "/home/u/\xD0\xBF.hex"; // a UTF-8 path from the file system
    SavePreferences(path, l.prefs, l.geometry, l.recent);
    const std::string text = readBytes(path);
    // The saved file stays UTF-8 and starts with the BOM on a line of its own.
    EXPECT_EQ(text.substr(0, 5), "\xEF\xBB\xBF\r\n");
    // The one-byte character 0xE9 is written as its two UTF-8 bytes.
    EXPECT_NE(text.find("File1 = /home/u/Caf\xC3\xA9.hex\r\n"), std::string::npos);

    const Loaded again = load(path);
    // Loading the saved file gives back every slot, including the path whose bytes were stored one
    // character each.
    EXPECT_EQ(again.recent, l.recent);
    EXPECT_EQ(again.prefs, l.prefs);
}

TEST_F(SettingsFile, SavedSettingsLoadBackUnchanged) {
    Preferences p;
    p.PrefState = 2;
    p.RunOnly = 0;
    p.AssociationHEX = 1;
    p.StyleMenu = 7;
    p.IconMemu = 0;
    p.FontName = "DejaVu Sans Mono";
    p.FontSize = 255;
    p.AutoNum = 0;
    p.HexColor = 0;
    p.CurrentLineState = 1;
    p.UndoRedoState = 0;
    for (int i = 0; i < ColorCount; ++i)
        p.Colors[i].Color = winRgb(i, 255 - i, 128 + i);
    p.HEX_DataFormat = 1;
    p.HEX_HideError = 0;
    RecentFileSlots r{};
    // Only even slots are filled, so the empty slots between them must also come back empty.
    for (int i = 0; i < kRecentFileSlots; i += 2)
        r[i] = "/data/file " + std::to_string(i) + ".hex";
    const WindowGeometry g{-5, 7, 1024, 768};

    SavePreferences(path, p, g, r); // no file yet: nothing is saved
    EXPECT_FALSE(std::filesystem::exists(path));
    // An empty file is enough for the save to go ahead.
    writeBytes(path, "");
    SavePreferences(path, p, g, r);
    const Loaded l = load(path);
    EXPECT_EQ(l.prefs, p);
    EXPECT_EQ(l.geometry, g);
    EXPECT_EQ(l.recent, r);
}

TEST_F(SettingsFile, PendingChoicesSurviveAReload) {
    Preferences p;
    p.Colors[ColorData] = {1, 2, 1};
    p.PendingFont = {1, "Courier New", 14};
    WindowGeometry g;
    RecentFileSlots r;
    // Loading resets the stored colour to its default but leaves PendingColor, Pending and
    // PendingFont as they were.
    LoadPreferences(path, p, g, r);
    EXPECT_EQ(p.Colors[ColorData].Color, kDefaultColors[ColorData]);
    EXPECT_EQ(p.Colors[ColorData].PendingColor, 2u);
    EXPECT_EQ(p.Colors[ColorData].Pending, 1);
    EXPECT_EQ(p.PendingFont, (PendingFontSetting{1, "Courier New", 14}));
}

TEST_F(SettingsFile, UnusableFileGivesDefaultsAndNothingIsWritten) {
    // No safe directory: an empty path.
    Loaded l = load("");
    EXPECT_EQ(l.prefs, Preferences());
    EXPECT_EQ(l.geometry, WindowGeometry());
    EXPECT_EQ(l.recent, RecentFileSlots());
    // An empty path gives all the defaults, and saving to it writes nothing.
    SavePreferences("", l.prefs, l.geometry, l.recent);

    // Present but unreadable: defaults, and the thing in its place stays as it is.
    std::filesystem::create_directory(path);
    // A directory in the file's place gives the defaults, and the save leaves the directory as it
    // is.
    l = load(path);
    EXPECT_EQ(l.prefs, Preferences());
    SavePreferences(path, l.prefs, l.geometry, l.recent);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(SettingsFile, UnreadableFileIsLeftAlone) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads files regardless of their mode";
    writeBytes(path, "[Pref_Misc]\nRunOnly = 0\n");
    ::chmod(path.c_str(), 0);
    const Loaded l = load(path);
    // A file that cannot be read gives the default RunOnly of 1 rather than the 0 it holds.
    EXPECT_EQ(l.prefs.RunOnly, 1);
    SavePreferences(path, l.prefs, l.geometry, l.recent);
    ::chmod(path.c_str(), 0600);
    // The save did not replace the unreadable file, so once it can be read it still holds its
    // original text.
    EXPECT_EQ(readBytes(path), "[Pref_Misc]\nRunOnly = 0\n");
}

TEST_F(SettingsFile, ReadOnlyFileIsReadButKept) {
    const std::string text = "[Pref_Misc]\nRunOnly = 0\n";
    writeBytes(path, text);
    ::chmod(path.c_str(), 0444);
    Loaded l = load(path);
    EXPECT_EQ(l.prefs.RunOnly, 0);
    l.prefs.RunOnly = 1;
    SavePreferences(path, l.prefs, l.geometry, l.recent);
    // A read-only file is read, but the save leaves its text untouched even after a value was
    // changed.
    EXPECT_EQ(readBytes(path), text);
}

struct GeometryCase {
    const char* name;
    WindowGeometry stored;
    WindowGeometry opened;
};

class GeometryCorrection : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryCorrection, KeepsTheWindowReachableOnA1920x1080Screen) {
    EXPECT_EQ(CorrectWindowGeometry(GetParam().stored, 1920, 1080), GetParam().opened);
}

// x down to -50 and y down to -20 are kept, and so are x up to 1910 and y up to 1070. One step
// past any of these moves the window to (10, 10). In those cases a width or height below 40
// becomes 500 or 400, as in 39 by 39 becoming 500 by 400.
INSTANTIATE_TEST_SUITE_P(
    Rule, GeometryCorrection,
    ::testing::Values(
        GeometryCase{"Untouched", {100, 100, 500, 400}, {100, 100, 500, 400}},
        GeometryCase{"Minimised", {-32000, -32000, 160, 30}, {10, 10, 160, 400}},
        GeometryCase{"LeftAndTopLimitsStay", {-50, -20, 40, 40}, {-50, -20, 40, 40}},
        GeometryCase{"PastLeftAndTop", {-51, -21, 39, 39}, {10, 10, 500, 400}},
        GeometryCase{"RightAndBottomLimitsStay", {1910, 1070, 800, 600}, {1910, 1070, 800, 600}},
        GeometryCase{"PastRightAndBottom", {1911, 1071, 800, 600}, {10, 10, 800, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

// On a screen of 1024 x 768 pixels shown at twice the size (512 x 384 logical pixels, a 24-pixel
// panel on top) with a 30-pixel title bar and 2-pixel borders.
struct FitCase {
    const char* name;
    WindowGeometry corrected;
    WindowGeometry opened;
};

class FitToScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToScreen, AWindowLargerThanTheScreenIsMadeToFit) {
    // The frame leaves 512 - 2 - 2 = 508 by 360 - 30 - 2 = 328. An axis larger than that is cut to
    // it and moved to the area's start, 0 or 24. A window that fits in size stays where it is,
    // even when it reaches past the area.
    EXPECT_EQ(FitWindowToScreen(GetParam().corrected, {0, 24, 512, 360}, 30, 2), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, FitToScreen,
    ::testing::Values(FitCase{"Fits", {100, 100, 500, 300}, {100, 100, 500, 300}},
                      FitCase{"FitsPartlyOff", {300, 300, 200, 200}, {300, 300, 200, 200}},
                      FitCase{"ExactlyTheRoom", {0, 24, 508, 328}, {0, 24, 508, 328}},
                      FitCase{"DefaultTooTall", {100, 100, 500, 400}, {100, 24, 500, 328}},
                      FitCase{"TooWideAndTall", {10, 10, 1600, 1200}, {0, 24, 508, 328}},
                      FitCase{"TooWideOnly", {10, 50, 509, 200}, {0, 50, 508, 200}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitToScreen, AScreenTooSmallForAnyWindowChangesNothing) {
    const WindowGeometry g{10, 10, 500, 400};
    // This area leaves only 40 - 4 = 36 by 60 - 32 = 28, and the box comes back unchanged rather
    // than shrunk.
    EXPECT_EQ(FitWindowToScreen(g, {0, 0, 40, 60}, 30, 2), g);
}

// The area is 512 x 360 from (0, 24); the frame adds 30 above and 2 at each other side.
class KeepOnScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(KeepOnScreen, ABoxIsMovedTheLeastThatShowsItWhole) {
    // x may run from 0 to 508 - w and y from 24 to 24 + 328 - h. So 400 + 200 passes 508 and x
    // becomes 308, while 300 + 100 passes 352 and y becomes 252. A box larger than the room goes
    // to 0 or 24 and keeps its size.
    EXPECT_EQ(KeepWindowOnScreen(GetParam().corrected, {0, 24, 512, 360}, 30, 2),
              GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, KeepOnScreen,
    ::testing::Values(FitCase{"Inside", {100, 100, 200, 100}, {100, 100, 200, 100}},
                      FitCase{"PastTheRightEdge", {400, 100, 200, 100}, {308, 100, 200, 100}},
                      FitCase{"PastTheBottom", {100, 300, 200, 100}, {100, 252, 200, 100}},
                      FitCase{"AboveTheTop", {100, -50, 200, 100}, {100, 24, 200, 100}},
                      FitCase{"LeftOfTheScreen", {-80, 100, 200, 100}, {0, 100, 200, 100}},
                      FitCase{"ExactlyTheArea", {0, 24, 508, 328}, {0, 24, 508, 328}},
                      FitCase{"TallerThanTheArea", {100, 200, 200, 400}, {100, 24, 200, 400}},
                      FitCase{"WiderThanTheArea", {50, 100, 600, 100}, {0, 100, 600, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kalvo
