// The instance lock and the hand-off file, on real files and real processes.
#include "desktop/core/instance.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fresh directory under /tmp, removed whole in TearDown, and a hand-off
// path inside it that does not exist until a test or a HandOff call writes it.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array
        // rather than a literal; a null result stops the test before any path is built from it.
        char pattern[] = "/tmp/kalvo-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        handoff = dir + "/OrvaneToPIC.fnl";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Reads in binary mode so CR and LF bytes compare exactly; a missing file gives an empty
    // string, because the unopened stream yields no characters.
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Truncates and replaces the file with exactly these bytes, in binary mode so a written "\r\n"
    // stays two bytes.
    void write(const std::string& path, const std::string& text) const {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string dir;
    std::string handoff;
};

// Traces one full cycle. The first HandOff creates the file with a NewFile group and its Path key,
// and later hand-offs add to it. One take returns every request in the order handed over and
// leaves the file in its reset form with an empty Path. A second take on that reset form returns
// nothing and leaves the bytes as they were.
TEST_F(InstanceTest, RequestsComeOutInTheOrderTheyWentInAndNothingStaysPending) {
    EXPECT_TRUE(TakeHandedOff(handoff).empty()); // no file yet
    ASSERT_TRUE(HandOff(handoff, {"/a.hex"}));
    EXPECT_EQ(read(handoff), "[NewFile]\nPath=/a.hex\n");
    // The active-program marker travels as an ordinary request between two paths and comes back in
    // its place as the text "<ActiveProgram>".
    ASSERT_TRUE(HandOff(handoff, {"/b.hex", std::string(kActiveProgram)}));
    ASSERT_TRUE(HandOff(handoff, {"/c d.hex"}));
    EXPECT_EQ(TakeHandedOff(handoff),
              (std::vector<std::string>{"/a.hex", "/b.hex", "<ActiveProgram>", "/c d.hex"}));
    EXPECT_EQ(read(handoff), "[NewFile]\nPath=\n");
    EXPECT_TRUE(TakeHandedOff(handoff).empty());
    EXPECT_EQ(read(handoff), "[NewFile]\nPath=\n");
}

// One row of the file-form table; name also becomes the generated test's name.
struct FileCase {
    const char* name;
    std::string before;     // the file as found
    std::string handedOver; // one request handed over, then taken
    std::string afterHandOff;
    std::string afterTake;
};

class HandoffFileForm : public InstanceTest, public ::testing::WithParamInterface<FileCase> {};

// taken.back() rather than taken[0]: in some rows the file already holds another writer's request,
// which is taken first.
TEST_P(HandoffFileForm, KeepsEveryOtherLine) {
    const FileCase& c = GetParam();
    write(handoff, c.before);
    ASSERT_TRUE(HandOff(handoff, {c.handedOver}));
    EXPECT_EQ(read(handoff), c.afterHandOff);
    const std::vector<std::string> taken = TakeHandedOff(handoff);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back(), c.handedOver);
    EXPECT_EQ(read(handoff), c.afterTake);
}

// Worked row: "[newfile]\r\npath=/first\r\n" already holds a request in lowercase names and
// Windows line ends. The hand-off rewrites that line as "Path=/first\n" and adds "Path2=/x\n", so
// group and key match without regard to case. The take returns "/first" then "/x" and leaves only
// "Path=" in the group. In the backslash row each backslash is doubled, so a stored "\\n" cannot
// be read back as a line feed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoffFileForm,
    ::testing::Values(
        FileCase{"OtherGroupsAndKeysStay", "[Other]\nX=1\n[NewFile]\nPath=\nKeep=me\n", "/x",
                 "[Other]\nX=1\n[NewFile]\nPath=/x\nKeep=me\n",
                 "[Other]\nX=1\n[NewFile]\nPath=\nKeep=me\n"},
        FileCase{"GroupAddedWhenMissing", "[Other]\nX=1", "/x",
                 "[Other]\nX=1\n[NewFile]\nPath=/x\n", "[Other]\nX=1\n[NewFile]\nPath=\n"},
        FileCase{"ValueOfAnotherWriterInWindowsLinesIsTakenFirst", "[newfile]\r\npath=/first\r\n",
                 "/x", "[newfile]\r\nPath=/first\nPath2=/x\n", "[newfile]\r\nPath=\n"},
        FileCase{"GroupWithoutPathGetsOne", "[NewFile]\nOther=1\n", "/x",
                 "[NewFile]\nPath=/x\nOther=1\n", "[NewFile]\nPath=\nOther=1\n"},
        FileCase{"LongPathsAreKeptWhole", "", "/" + std::string(600, 'p'),
                 "[NewFile]\nPath=/" + std::string(600, 'p') + "\n", "[NewFile]\nPath=\n"},
        // Line breaks and backslashes in a path are escaped, so the path stays on its line.
        FileCase{"LineFeedInAPath", "", "/a\nb.hex", "[NewFile]\nPath=/a\\nb.hex\n",
                 "[NewFile]\nPath=\n"},
        FileCase{"CarriageReturnInAPath", "", "/a\rb.hex", "[NewFile]\nPath=/a\\rb.hex\n",
                 "[NewFile]\nPath=\n"},
        FileCase{"CarriageReturnAtTheEndOfAPath", "", "/ab.hex\r", "[NewFile]\nPath=/ab.hex\\r\n",
                 "[NewFile]\nPath=\n"},
        FileCase{"BackslashesInAPath", "", "/a\\nb\\", "[NewFile]\nPath=/a\\\\nb\\\\\n",
                 "[NewFile]\nPath=\n"},
        // A Path key of a later group is no request and stays as it was.
        FileCase{"PathOfALaterGroupIsNotTheRequest", "[NewFile]\nOther=1\n[Later]\nPath=/no\n",
                 "/x", "[NewFile]\nPath=/x\nOther=1\n[Later]\nPath=/no\n",
                 "[NewFile]\nPath=\nOther=1\n[Later]\nPath=/no\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each request is escaped into one Path value, so text that looks like another key or group after
// a line break stays part of its path. Exactly three requests come back, and after the take the
// file holds only the reset group.
TEST_F(InstanceTest, ARequestWithALineBreakComesBackWholeAndAddsNoKey) {
    ASSERT_TRUE(HandOff(handoff, {"/a\nPath2=/etc/passwd", "/b\r\n[Other]", "/c"}));
    EXPECT_EQ(TakeHandedOff(handoff),
              (std::vector<std::string>{"/a\nPath2=/etc/passwd", "/b\r\n[Other]", "/c"}));
    EXPECT_EQ(read(handoff), "[NewFile]\nPath=\n");
}

// Only the NewFile group holds requests: a Path in a group after it is somebody else's.
TEST_F(InstanceTest, APathInALaterGroupIsNeverTaken) {
    // Three forms: an empty NewFile group followed by a Later group with a Path key, an empty Path
    // followed by such a group, and a Later group with no NewFile group at all. In each form the
    // take returns nothing and leaves the bytes unchanged, and a following hand-off still comes
    // back alone.
    for (const std::string& file : {std::string("[NewFile]\n[Later]\nPath=/not-mine\n"),
                                    std::string("[NewFile]\nPath=\n[Later]\nPath=/not-mine\n"),
                                    std::string("[Later]\nPath=/not-mine\n")}) {
        SCOPED_TRACE(file);
        write(handoff, file);
        EXPECT_TRUE(TakeHandedOff(handoff).empty());
        EXPECT_EQ(read(handoff), file);
        ASSERT_TRUE(HandOff(handoff, {"/mine"}));
        EXPECT_EQ(TakeHandedOff(handoff), std::vector<std::string>{"/mine"});
    }
}

// A directory at the hand-off path makes HandOff return false and the take return nothing, without
// throwing; an empty path also makes HandOff fail.
TEST_F(InstanceTest, AnUnwritableHandoffFileFailsQuietly) {
    fs::create_directory(handoff); // a folder where the file should be
    EXPECT_FALSE(HandOff(handoff, {"/a"}));
    EXPECT_TRUE(TakeHandedOff(handoff).empty());
    EXPECT_FALSE(HandOff("", {"/a"}));
}

// Relative names are resolved against the current directory at the time of the call, so the
// directory is switched only around the call. It is switched back before any assertion can end the
// test early. Empty arguments are dropped, and when none remain the single active-program marker
// is the request.
TEST_F(InstanceTest, RequestsAreAbsoluteAgainstTheStartingDirectory) {
    const fs::path here = fs::current_path();
    fs::current_path(dir);
    const std::vector<std::string> requests = HandOffRequests({"b.hex", "", "/abs/c.hex"});
    fs::current_path(here);
    EXPECT_EQ(requests, (std::vector<std::string>{dir + "/b.hex", "/abs/c.hex"}));
    EXPECT_EQ(HandOffRequests({}), std::vector<std::string>{"<ActiveProgram>"});
    EXPECT_EQ(HandOffRequests({""}), std::vector<std::string>{"<ActiveProgram>"});
}

// The lock path is the directory plus the executable's base name plus ".lock"; a trailing slash on
// the directory is not doubled. An empty directory gives an empty path, and differently named
// executables get different locks.
TEST_F(InstanceTest, TheLockIsNamedAfterTheExecutable) {
    EXPECT_EQ(InstanceLockPath("/d/", "/usr/bin/kalvo"), "/d/kalvo.lock");
    EXPECT_NE(InstanceLockPath("/d/", "/usr/bin/kalvo"), InstanceLockPath("/d/", "/opt/kalvo2"));
    EXPECT_EQ(InstanceLockPath("", "/usr/bin/kalvo"), "");
}

// Inside one process, a second lock on the same path reports Taken while the first lives, another
// path is independent, and leaving the scope frees it. A holder killed with SIGKILL runs no code
// at all, yet the path is free again afterwards.
TEST_F(InstanceTest, OneHolderAtATimeAndAKilledHolderBlocksNothing) {
    const std::string lock = dir + "/kalvo.lock";
    {
        InstanceLock first(lock);
        EXPECT_EQ(first.state(), InstanceLock::State::Held);
        EXPECT_EQ(InstanceLock(lock).state(), InstanceLock::State::Taken);
        EXPECT_EQ(InstanceLock(dir + "/other.lock").state(), InstanceLock::State::Held);
    }
    EXPECT_EQ(InstanceLock(lock).state(), InstanceLock::State::Held);

    // The pipe makes the parent wait until the child has tried the lock; checking earlier could
    // see the lock still free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held(lock);
        // The child reports its state in one byte, then pauses forever, so it keeps the lock until
        // it is killed and never returns into the test framework.
        const char state = held.state() == InstanceLock::State::Held ? 'H' : 'x';
        (void)!::write(ready[1], &state, 1);
        for (;;)
            ::pause();
    }
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    EXPECT_EQ(state, 'H');
    EXPECT_EQ(InstanceLock(lock).state(), InstanceLock::State::Taken);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(InstanceLock(lock).state(), InstanceLock::State::Held);
    ::close(ready[0]);
    ::close(ready[1]);
}

// An empty path or a missing directory gives Unavailable, never Taken, the state that means
// another holder.
TEST_F(InstanceTest, AnUnusableLockFileLetsTheStartGoOn) {
    EXPECT_EQ(InstanceLock("").state(), InstanceLock::State::Unavailable);
    EXPECT_EQ(InstanceLock(dir + "/missing/kalvo.lock").state(), InstanceLock::State::Unavailable);
}

} // namespace
} // namespace kalvo
