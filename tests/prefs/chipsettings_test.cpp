// The file of PIC device choices beside the settings: its text both ways, a hand-edited file,
// and reading and writing it against real failures (a FIFO, a folder, a file-size limit).
#include "../support/filesizelimit.h"
#include "prefs/chipsettings.h"
#include "prefstestutil.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

using test::ScratchDir;

// Writes the text in binary mode so no line ending is changed; the result is false when the file
// could not be opened or the insertion failed, so callers can ASSERT on it.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// Formatting and then parsing must give back an equal value. A '=' in a path survives because each
// device line holds the device before its first '=' and the path after it, as the hand-edited file
// below shows.
TEST(ChipSettings, KeepsEverythingThroughItsText) {
    ChipSettings s;
    s.dataFolder = "/opt/pic data/gputils";
    s.mapShown = true;
    s.setDevice("/home/u/old.hex", "16f628a");
    s.setDevice("/home/u/a=b.hex", "18f452"); // '=' in a path
    s.setDevice("/home/u/новый.hex", "16f877a");
    EXPECT_EQ(ParseChipSettings(FormatChipSettings(s)), s);
    EXPECT_EQ(s.devices.front().first, "/home/u/новый.hex") << "the latest choice first";
    EXPECT_EQ(s.deviceOf("/home/u/a=b.hex"), "18f452");
    // Default settings must also survive the round trip, so empty settings format to text that
    // parses back to nothing extra.
    EXPECT_EQ(ParseChipSettings(FormatChipSettings(ChipSettings{})), ChipSettings{});
}

TEST(ChipSettings, ChoosingAgainMovesAFileFirstAndAnEmptyChoiceForgetsIt) {
    ChipSettings s;
    s.setDevice("/a.hex", "16f84a");
    s.setDevice("/b.hex", "16f628a");
    // Choosing again for /a.hex replaces its device rather than adding a second entry, and moves
    // it ahead of /b.hex.
    s.setDevice("/a.hex", "16f877a");
    ASSERT_EQ(s.devices.size(), 2u);
    EXPECT_EQ(s.devices.front(), (std::pair<std::string, std::string>{"/a.hex", "16f877a"}));
    s.setDevice("/a.hex", "");
    EXPECT_EQ(s.deviceOf("/a.hex"), "");
    // A path that cannot stand on one line, or a key that is no device key, is not kept.
    s.setDevice("/x\ny.hex", "16f84a");
    s.setDevice("/c.hex", "16f84a\n[chip]");
    // Only /b.hex is left. The empty choice removed /a.hex, and neither rejected call added an
    // entry.
    EXPECT_EQ(s.devices.size(), 1u);
}

TEST(ChipSettings, ForgetsTheOldestFilesPastItsLimit) {
    ChipSettings s;
    for (std::size_t k = 0; k <= kRememberedDevices; ++k)
        s.setDevice("/f" + std::to_string(k) + ".hex", "16f84a");
    // The loop runs for k = 0 through kRememberedDevices, one more file than the limit, so exactly
    // one entry goes and it is /f0.hex.
    EXPECT_EQ(s.devices.size(), kRememberedDevices);
    EXPECT_EQ(s.deviceOf("/f0.hex"), "") << "the first one chosen goes";
    EXPECT_EQ(s.deviceOf("/f1.hex"), "16f84a");
    EXPECT_EQ(ParseChipSettings(FormatChipSettings(s)).devices.size(), kRememberedDevices);
}

// Lines before any section, the unknown key and the mixed CRLF and LF endings are passed over, and
// the blanks after the DataFolder value are trimmed.
TEST(ChipSettings, AHandEditedFileLosesOnlyTheLinesItCannotRead) {
    const ChipSettings s = ParseChipSettings("junk before any section\r\n"
                                             "[chip]\r\n"
                                             "DataFolder=/srv/gputils  \r\n"
                                             "MemoryMapShown=yes\r\n"
                                             "Unknown=1\n"
                                             "[devices]\n"
                                             "16F877A=/upper/case/key.hex\n"
                                             "=/no/key.hex\n"
                                             "16f84a=\n"
                                             "16f84a\n"
                                             "16f628a=/twice.hex\n"
                                             "16f84a=/twice.hex\n"
                                             "18f452=/ok.hex\n"
                                             "[chip]\n"
                                             "MemoryMapShown=1\n");
    EXPECT_EQ(s.dataFolder, "/srv/gputils");
    // MemoryMapShown is given in two [chip] sections, and the second one is read as well.
    EXPECT_TRUE(s.mapShown) << "the last value read counts";
    // Only two [devices] lines are kept. The upper-case key, the empty key, the empty path and the
    // line without '=' are dropped, and /twice.hex keeps the first device given for it. Entries
    // keep their order in the file.
    EXPECT_EQ(s.devices, (std::vector<std::pair<std::string, std::string>>{
                             {"/twice.hex", "16f628a"}, {"/ok.hex", "18f452"}}));
}

TEST(ChipSettings, LivesInTheUsersConfigurationFolder) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(ChipSettingsPath(), "/cfg/kalvo/chip.ini");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config. This is checked only when
    // HOME is absolute, because otherwise the expected path cannot be built.
    if (home && home[0] == '/') {
        EXPECT_EQ(ChipSettingsPath(), std::string(home) + "/.config/kalvo/chip.ini");
    }
    if (saved)
        ::setenv("XDG_CONFIG_HOME", restore.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ChipSettingsFile, AMissingFileGivesTheDefaultsAndASaveMakesItsFolders) {
    ScratchDir dir;
    const std::string path = dir.file("config/kalvo/chip.ini");
    ChipSettings s;
    s.mapShown = true;
    std::string reason;
    // A missing file counts as a successful load, and it still resets the preset mapShown to the
    // defaults.
    ASSERT_TRUE(LoadChipSettings(path, s, reason)) << reason;
    EXPECT_EQ(s, ChipSettings{});
    s.setDevice("/p.hex", "16f877a");
    ASSERT_TRUE(SaveChipSettings(path, s, reason)) << reason;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("config/kalvo").c_str(), &st), 0);
    // Only the permission bits are compared. The folder the save creates must be open to its owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ChipSettings back;
    ASSERT_TRUE(LoadChipSettings(path, back, reason)) << reason;
    EXPECT_EQ(back, s);
}

// What stands in the file's place, and the reason given.
struct Unreadable {
    // Becomes the test name suffix through the name generator below, and make builds the obstacle
    // at the path before the load.
    const char* name;
    void (*make)(const std::string& path);
    const char* reason;
};

class ChipSettingsUnreadable : public ::testing::TestWithParam<Unreadable> {};

TEST_P(ChipSettingsUnreadable, IsReportedWithoutWaitingAndGivesTheDefaults) {
    ScratchDir dir;
    const std::string path = dir.file("chip.ini");
    GetParam().make(path);
    ChipSettings s;
    s.mapShown = true;
    std::string reason;
    // A FIFO with no writer would hold a plain read, so the load must refuse it without blocking.
    // Even a failed load leaves the defaults rather than the preset mapShown.
    EXPECT_FALSE(LoadChipSettings(path, s, reason));
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_EQ(s, ChipSettings{});
}

// Both non-regular places give one reason text, and the oversized file gives another.
INSTANTIATE_TEST_SUITE_P(
    Places, ChipSettingsUnreadable,
    ::testing::Values(
        Unreadable{"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                   "не обычный файл"},
        Unreadable{"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
                   "не обычный файл"},
        Unreadable{"TooLarge",
                   [](const std::string& p) {
                       // The file is one byte over kChipSettingsMaxBytes, while its content of
                       // blank lines would parse without trouble.
                       ASSERT_TRUE(writeFile(p, std::string(kChipSettingsMaxBytes + 1, '\n')));
                   },
                   "слишком большой файл"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChipSettingsFile, AFailedSaveKeepsTheOldFileWhole) {
    ScratchDir dir;
    const std::string path = dir.file("chip.ini");
    ChipSettings old;
    old.setDevice("/old.hex", "16f84a");
    std::string reason;
    ASSERT_TRUE(SaveChipSettings(path, old, reason)) << reason;
    const std::string before = test::readBytes(path);

    ChipSettings big;
    // Five hundred long paths give text expected to pass the 1024-byte limit set below, even after
    // setDevice forgets the oldest entries.
    for (int k = 0; k < 500; ++k)
        big.setDevice("/a/rather/long/folder/name/file" + std::to_string(k) + ".hex", "16f877a");
    {
        // The limit lives only in this block, so the reads and writes after it run without it.
        const test::FileSizeLimit limit(1024); // a full disk, for real
        EXPECT_FALSE(SaveChipSettings(path, big, reason));
    }
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(test::readBytes(path), before);
    // Nothing left beside it.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // Only chip.ini remains, so the failed save left no partial or temporary file beside it.
    EXPECT_EQ(entries, 1);

    // A folder that cannot be made: a file stands where it should be.
    ASSERT_TRUE(writeFile(dir.file("plain"), "x"));
    // The folder kalvo cannot be made under plain, because plain is a regular file, and the save
    // must report that failure with a reason.
    EXPECT_FALSE(SaveChipSettings(dir.file("plain/kalvo/chip.ini"), big, reason));
    EXPECT_FALSE(reason.empty());
}

} // namespace
} // namespace kalvo
