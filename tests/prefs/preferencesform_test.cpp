// Applying the window's choice to the settings, the export name rule, and moving settings files.
#include "filesizelimit.h"
#include "prefs/preferencesform.h"
#include "prefstestutil.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

// ---- applying ------------------------------------------------------------------------------

TEST(ApplyChoice, ShowingTheSettingsAndApplyingThemChangesNothingOutside) {
    Preferences prefs;
    prefs.PrefState = 3;
    prefs.StyleMenu = 6;
    prefs.IconMemu = 0;
    prefs.AssociationHEX = 1;
    prefs.HEX_DataFormat = 1;
    prefs.CurrentLineState = 1;
    const Preferences before = prefs;
    const ApplyEffects effects =
        ApplyChoice(ChoiceFromPreferences(prefs), prefs, OutsideStateOf(prefs));
    EXPECT_EQ(effects.association, AssociationChange::None);
    EXPECT_FALSE(effects.menuStyle);
    EXPECT_FALSE(effects.remark);
    EXPECT_EQ(prefs, before);
}

// Each outside effect follows only its own settings, measured against what is in force.
TEST(ApplyChoice, OutsideEffectsFollowOnlyTheirOwnChanges) {
    struct Case {
        const char* name;
        void (*change)(PreferencesChoice&);
        AssociationChange association;
        bool menuStyle;
        bool remark = false;
    } cases[] = {
        {"nothing", [](PreferencesChoice&) {}, AssociationChange::None, false},
        {"association on", [](PreferencesChoice& c) { c.association = true; },
         AssociationChange::Associate, false},
        {"style", [](PreferencesChoice& c) { c.styleMenu = 0; }, AssociationChange::None, true},
        {"pictures", [](PreferencesChoice& c) { c.iconMenu = false; }, AssociationChange::None,
         true},
        {"editor switches",
         [](PreferencesChoice& c) {
             c.autoNum = false;
             c.hideError = !c.hideError;
             c.page = 2;
             c.runOnly = false;
         },
         AssociationChange::None, false},
        {"format", [](PreferencesChoice& c) { c.wideWords = true; }, AssociationChange::None, false,
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Preferences prefs;
        PreferencesChoice choice = ChoiceFromPreferences(prefs);
        k.change(choice);
        const ApplyEffects e = ApplyChoice(choice, prefs, OutsideStateOf(prefs));
        EXPECT_EQ(e.association, k.association);
        EXPECT_EQ(e.menuStyle, k.menuStyle);
        EXPECT_EQ(e.remark, k.remark);
        EXPECT_EQ(ChoiceFromPreferences(prefs), choice);
    }

    Preferences registered;
    registered.AssociationHEX = 1;
    PreferencesChoice off = ChoiceFromPreferences(registered);
    off.association = false;
    EXPECT_EQ(ApplyChoice(off, registered, OutsideStateOf(registered)).association,
              AssociationChange::Remove);
    EXPECT_EQ(registered.AssociationHEX, 0);
}

// After a reload prefs already hold the new values; the menus and the registration still show
// the old ones, so the comparison is with those.
TEST(ApplyChoice, AfterAReloadTheOutsideFollowsTheNewValues) {
    Preferences prefs;
    const OutsideState inForce = OutsideStateOf(prefs); // style 3 with pictures, no association
    prefs.StyleMenu = 5;
    prefs.AssociationHEX = 1;
    prefs.HEX_DataFormat = 7; // hand-edited: 16-bit words
    const ApplyEffects e = ApplyChoice(ChoiceFromPreferences(prefs), prefs, inForce);
    EXPECT_TRUE(e.menuStyle);
    EXPECT_EQ(e.association, AssociationChange::Associate);
    EXPECT_TRUE(e.remark);

    // Marked as 16-bit words under a hand-edited value, reloaded as 1: nothing to judge anew.
    Preferences wide;
    wide.HEX_DataFormat = 7;
    const OutsideState marked = OutsideStateOf(wide);
    wide.HEX_DataFormat = 1;
    EXPECT_FALSE(ApplyChoice(ChoiceFromPreferences(wide), wide, marked).remark);
}

TEST(ApplyChoice, PendingColoursAndFontBecomeTheSettingsOnce) {
    Preferences prefs;
    prefs.Colors[ColorData].PendingColor = winRgb(1, 2, 3);
    prefs.Colors[ColorData].Pending = 1;
    prefs.Colors[ColorKS].PendingColor = winRgb(9, 9, 9); // picked, not flagged: stays unused
    prefs.PendingFont = {1, "Courier New", 14};
    const PreferencesChoice choice = ChoiceFromPreferences(prefs);
    ApplyChoice(choice, prefs, OutsideStateOf(prefs));
    EXPECT_EQ(prefs.color(ColorData), winRgb(1, 2, 3));
    EXPECT_EQ(prefs.Colors[ColorData].Pending, 0);
    EXPECT_EQ(prefs.color(ColorKS), kDefaultColors[ColorKS]);
    EXPECT_EQ(prefs.FontName, "Courier New");
    EXPECT_EQ(prefs.FontSize, 14);
}

// A hand-edited style number outside the list selects no entry; applying keeps it.
TEST(ApplyChoice, AStyleOutsideTheListStaysAsItIs) {
    Preferences prefs;
    prefs.StyleMenu = 200;
    const PreferencesChoice choice = ChoiceFromPreferences(prefs);
    EXPECT_EQ(choice.styleMenu, -1);
    EXPECT_FALSE(ApplyChoice(choice, prefs, OutsideStateOf(prefs)).menuStyle);
    EXPECT_EQ(prefs.StyleMenu, 200);
}

TEST(ExportFileName, ThePrefFilterAddsItsExtensionToBareNamesOnly) {
    struct Case {
        const char* chosen;
        int filter;
        const char* expected;
    } cases[] = {
        {"/home/u/backup", 0, "/home/u/backup.pref"},
        {"/home/u/backup.ini", 0, "/home/u/backup.ini"},
        {"/home/u/backup.", 0, "/home/u/backup."},
        {"/home/u.d/backup", 0, "/home/u.d/backup.pref"}, // a dot in a folder does not count
        {"backup", 0, "backup.pref"},
        {"/home/u/backup", 1, "/home/u/backup"},
        {"/home/u/backup.ini", 1, "/home/u/backup.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFileName(c.chosen, c.filter), c.expected) << c.chosen << " " << c.filter;
}

// ---- copying and deleting ------------------------------------------------------------------

class SettingsFileTest : public ::testing::Test {
protected:
    // Runs the copy in a child that an alarm ends, so a copy that blocks fails the test
    // instead of hanging it. The child's exit status is the copy's result.
    ::testing::AssertionResult copyInChild(const std::string& from, const std::string& to) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(10);
            ::_exit(CopySettingsFile(from, to) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status))
            return ::testing::AssertionFailure()
                   << "the copy did not end: signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) != 0)
            return ::testing::AssertionFailure() << "the copy failed";
        return ::testing::AssertionSuccess();
    }

    // No temporary file left behind beside the target.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    ScratchDir dir;
    std::string target = dir.file("OrvaneToPIC.ini");
    const std::string old = "[Pref_Misc]\r\nStyleMenu = 5\r\n";
};

TEST_F(SettingsFileTest, CopiesEveryByteOverTheTargetKeepingItsMode) {
    writeBytes(target, old);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    for (const std::string& bytes : {std::string("\x00\xff\r\n[x]\n\x01", 9), std::string()}) {
        const std::string source = dir.file("source.pref");
        writeBytes(source, bytes);
        ASSERT_TRUE(CopySettingsFile(source, target));
        EXPECT_EQ(readBytes(target), bytes);
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), (std::vector<std::string>{"OrvaneToPIC.ini", "source.pref"}));

    // A new target is created.
    const std::string fresh = dir.file("Orvane.pref");
    ASSERT_TRUE(CopySettingsFile(target, fresh));
    EXPECT_EQ(readBytes(fresh), readBytes(target));
}

// Whatever is not a settings file is refused at once and the target stays whole.
TEST_F(SettingsFileTest, RefusesWhatIsNoSettingsFileWithoutBlocking) {
    writeBytes(target, old);
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    const std::string huge = dir.file("huge.pref");
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxSettingsFileBytes) + 1), 0);
        ::close(fd);
    }
    for (const std::string& source :
         {fifo, folder, huge, dir.file("missing.pref"), std::string("/dev/zero"), std::string()}) {
        SCOPED_TRACE(source);
        EXPECT_FALSE(copyInChild(source, target));
        EXPECT_EQ(readBytes(target), old);
    }
    // Exactly the largest size is still a settings file.
    ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxSettingsFileBytes)), 0);
    EXPECT_TRUE(copyInChild(huge, target));
    EXPECT_EQ(std::filesystem::file_size(target), kMaxSettingsFileBytes);
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFileWhole) {
    writeBytes(target, old);
    const std::string source = dir.file("big.pref");
    writeBytes(source, std::string(64 * 1024, 'k'));
    {
        test::FileSizeLimit limit(4096); // the new text cannot be written whole
        EXPECT_FALSE(CopySettingsFile(source, target));
    }
    EXPECT_EQ(readBytes(target), old);
    EXPECT_EQ(names(), (std::vector<std::string>{"OrvaneToPIC.ini", "big.pref"}));

    // Targets that cannot be replaced: a folder, a file without its owner's write bit.
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(CopySettingsFile(source, folder));
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    EXPECT_FALSE(CopySettingsFile(source, target));
    EXPECT_EQ(readBytes(target), old);
}

TEST_F(SettingsFileTest, DeletingFailsForWhatIsNotThere) {
    writeBytes(target, old);
    EXPECT_TRUE(DeleteSettingsFile(target));
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_FALSE(DeleteSettingsFile(target));
    std::filesystem::create_directory(target);
    EXPECT_FALSE(DeleteSettingsFile(target));
    EXPECT_FALSE(DeleteSettingsFile(""));
}

} // namespace
} // namespace kalvo
