// Recovery files on a real folder: the format and what damage leaves of it, whole replacement
// under a real file-size limit, and the locks that keep one instance's files from another.
#include "docs/core/recoveryfile.h"
#include "docs/core/recoverywriter.h"
#include "filesizelimit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes with no text-mode translation; if the file cannot be opened, the
// stream fails and the result is an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates the file and writes the bytes exactly as given. A failed flush is a fatal gtest
// failure, but it returns only from this helper, so the calling test goes on.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << path;
}

// Directory order is unspecified, so the names are sorted before they are compared with expected
// vectors. The folder must exist, or directory_iterator throws.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a fresh mkdtemp root, and TearDown removes it with everything the test left
// behind. The fixture never creates folder, which lies two levels below the root, so tests create
// it themselves or check what happens without it.
class RecoveryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/kalvo-recovery-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place inside the string's buffer, which is why the
        // rewritten pattern then serves as the root path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = root + "/state/kalvo";
    }
    void TearDown() override { fs::remove_all(root); }

    std::string root;
    std::string folder;
};

TEST(RecoveryFormat, WhatIsWrittenIsReadBackWhole) {
    // The rows cover an empty path and text, a non-ASCII path, and a path with a newline, CR and
    // percent sign. The text row is built with an explicit length of 8 so that its NUL byte
    // survives, which a plain literal would cut short.
    const struct {
        std::string path;
        std::string text;
    } rows[] = {
        {"", ""},
        {"", ":00000001FF\r\n"},
        {"/home/u/прошивка 1.hex", std::string(":10\0\xff\r\n\n", 8)},
        {"/odd/na%me\nwith\rbreaks.hex", "text"},
    };
    for (const auto& row : rows) {
        const RecoveryHeader header{row.path, 1765000000};
        const RecoveredText back = ParseRecoveryFile(RecoveryFileBytes(header, row.text));
        EXPECT_EQ(back.state, RecoveryState::Whole) << row.path;
        EXPECT_EQ(back.header.path, row.path);
        EXPECT_EQ(back.header.keptAt, 1765000000);
        EXPECT_EQ(back.text, row.text);
    }
    // The header names the kind and gives a readable path line.
    const std::string bytes = RecoveryFileBytes({"/a.hex", 5}, "abc");
    // The header lines come first, then a blank line, then the text. length counts the text bytes,
    // 3 here, and crc32 is written in lowercase hex.
    EXPECT_EQ(bytes, "KALVO-RECOVERY 1\npath: /a.hex\nkind: file\ntime: 5\nlength: 3\n"
                     "crc32: 352441c2\n\nabc");
    // 0xCBF43926 is the published CRC-32 check value for "123456789", which pins down the variant
    // Crc32 computes.
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

TEST(RecoveryFormat, DamageIsToldAndWhatCanBeReadIsKept) {
    const std::string whole = RecoveryFileBytes({"/x.hex", 7}, "0123456789");
    // The text is the last part of the file, so the 10-byte text starts 10 bytes before the end.
    const size_t textAt = whole.size() - 10;
    std::string flipped = whole;
    // Changes the fourth text byte without changing the length, so only the checksum can reveal
    // the damage.
    flipped[textAt + 3] = 'X';
    const struct {
        const char* name;
        std::string bytes;
        RecoveryState state;
        std::string text;
        bool checksum;
    } rows[] = {
        {"cut in the text", whole.substr(0, whole.size() - 4), RecoveryState::Damaged, "012345",
         false},
        {"a byte changed", flipped, RecoveryState::Damaged, "012X456789", true},
        {"cut in the header", whole.substr(0, textAt - 12), RecoveryState::Damaged, "", false},
        {"more than promised", whole + "junk", RecoveryState::Whole, "0123456789", false},
        {"no magic line", whole.substr(1), RecoveryState::Unreadable, "", false},
        {"empty", "", RecoveryState::Unreadable, "", false},
    };
    for (const auto& row : rows) {
        const RecoveredText back = ParseRecoveryFile(row.bytes);
        EXPECT_EQ(back.state, row.state) << row.name;
        EXPECT_EQ(back.text, row.text) << row.name;
        EXPECT_EQ(back.checksumMismatch, row.checksum) << row.name;
        // Only a file cut inside its text, with some text left, must still report the promised
        // length of 10 and the path from its header.
        if (row.state == RecoveryState::Damaged && !row.checksum && !row.text.empty()) {
            EXPECT_EQ(back.promised, 10u) << row.name;
            EXPECT_EQ(back.header.path, "/x.hex") << row.name;
        }
    }
}

TEST(RecoveryFormat, TheFolderFollowsTheDesktopStateDirectory) {
    // The values are copied into strings because setenv or unsetenv may invalidate the pointers
    // getenv returned.
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string state = savedState ? savedState : "";
    const std::string home = savedHome ? savedHome : "";
    const struct {
        const char* state; // null: unset
        const char* home;
        const char* folder;
    } rows[] = {
        {"/s", "/h", "/s/kalvo"},
        {nullptr, "/h", "/h/.local/state/kalvo"},
        {"relative/s", "/h", "/h/.local/state/kalvo"}, // not absolute: ignored
        {"", "/h", "/h/.local/state/kalvo"},
        {nullptr, nullptr, ""},
    };
    for (const auto& row : rows) {
        row.state ? ::setenv("XDG_STATE_HOME", row.state, 1) : ::unsetenv("XDG_STATE_HOME");
        row.home ? ::setenv("HOME", row.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(RecoveryFolderPath(), row.folder);
    }
    // Puts back the process's original values so that later tests see an unchanged environment.
    savedState ? ::setenv("XDG_STATE_HOME", state.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    savedHome ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

TEST_F(RecoveryFolder, FilesArePrivateAndReplacedWhole) {
    ASSERT_EQ(MakeRecoveryFolder(folder), 0);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The folder must be private to the owner, with no group or other bits and no special bits.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    ASSERT_EQ(WriteRecoveryFile(folder, "a-1.recovery", {"/f.hex", 1}, "first"), 0);
    ASSERT_EQ(WriteRecoveryFile(folder, "a-1.recovery", {"/f.hex", 2}, "second"), 0);
    ASSERT_EQ(::stat((folder + "/a-1.recovery").c_str(), &info), 0);
    // The replaced file must be readable and writable only by its owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ParseRecoveryFile(readBytes(folder + "/a-1.recovery")).text, "second");
    // A single name in the folder shows that the second write replaced the first and left no
    // temporary file behind.
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a-1.recovery"});

    EXPECT_EQ(RemoveRecoveryFile(folder, "a-1.recovery"), 0);
    EXPECT_EQ(RemoveRecoveryFile(folder, "a-1.recovery"), 0); // already gone: no failure
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST_F(RecoveryFolder, AWriteCutOffByAFileSizeLimitLeavesThePreviousFileWhole) {
    ASSERT_EQ(MakeRecoveryFolder(folder), 0);
    ASSERT_EQ(WriteRecoveryFile(folder, "a-1.recovery", {"/f.hex", 1}, "kept text"), 0);
    // The size limit is set in a forked child so that it never applies to the test process itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit lets the header through and stops the text half-way.
        const test::FileSizeLimit limit(4096);
        const int error =
            WriteRecoveryFile(folder, "a-1.recovery", {"/f.hex", 2}, std::string(100000, 'x'));
        ::_exit(error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EFBIG";
    // The file under the name must still be the earlier complete one, and no partial temporary may
    // remain next to it.
    const RecoveredText back = ParseRecoveryFile(readBytes(folder + "/a-1.recovery"));
    EXPECT_EQ(back.state, RecoveryState::Whole);
    EXPECT_EQ(back.text, "kept text");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"a-1.recovery"});
}

TEST_F(RecoveryFolder, ARunningInstancesFilesAreNeverTakenADeadOnesAreOnce) {
    auto running = std::make_unique<RecoveryInstance>(folder);
    ASSERT_EQ(running->error(), 0);
    const std::string name = running->fileName(1);
    ASSERT_EQ(WriteRecoveryFile(folder, name, {"/f.hex", 1}, "typed"), 0);
    // A write its instance's end cut off.
    writeBytes(folder + "/" + running->fileName(2) + ".tmp", "KALVO-RECOVERY 1\npa");

    // Files of an instance whose lock is still held are never offered.
    EXPECT_TRUE(Leftovers::Find(folder, "me").entries().empty());

    running.reset(); // the lock goes as it does when the process is killed; the files stay
    {
        // The Leftovers object keeps its claim on the dead instance's files for as long as it
        // lives.
        Leftovers first = Leftovers::Find(folder, "me");
        ASSERT_EQ(first.entries().size(), 1u);
        EXPECT_EQ(first.entries()[0].file, folder + "/" + name);
        EXPECT_EQ(first.entries()[0].content.text, "typed");
        // While one start looks at them, another does not see them.
        EXPECT_TRUE(Leftovers::Find(folder, "other").entries().empty());
    }
    // Left alone, they are offered again; the cut-off write is gone.
    Leftovers again = Leftovers::Find(folder, "me");
    ASSERT_EQ(again.entries().size(), 1u);
    EXPECT_FALSE(fs::exists(folder + "/" + name + ".tmp"));
    ASSERT_EQ(std::remove(again.entries()[0].file.c_str()), 0);
    again.release();
    // After the instance's only recovery file is removed and release is called, nothing at all may
    // remain in the folder.
    EXPECT_TRUE(namesIn(folder).empty()) << "the lock file of an emptied instance stays";
}

TEST_F(RecoveryFolder, UnreadableFilesAreListedAndSetAside) {
    ASSERT_EQ(MakeRecoveryFolder(folder), 0);
    writeBytes(folder + "/kdead-1.recovery", "not a recovery file");
    // A readable file with an empty path still counts as an entry.
    writeBytes(folder + "/kdead-2.recovery", RecoveryFileBytes({"", 1}, "new text"));
    Leftovers found = Leftovers::Find(folder, "me");
    ASSERT_EQ(found.unreadable(), std::vector<std::string>{folder + "/kdead-1.recovery"});
    ASSERT_EQ(found.entries().size(), 1u);
    // SetAside returns the file's new name, which is the old name with .damaged appended.
    EXPECT_EQ(Leftovers::SetAside(found.unreadable()[0]), folder + "/kdead-1.recovery.damaged");
    found.release();
    // Set aside, it is not looked at again.
    Leftovers next = Leftovers::Find(folder, "me");
    EXPECT_TRUE(next.unreadable().empty());
    EXPECT_EQ(next.entries().size(), 1u);
}

TEST_F(RecoveryFolder, TheWriterRunsJobsInOrderAndReportsFailures) {
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> done;
    {
        // When the writer's scope closes, the writer is destroyed and done is then read without
        // the lock. The test therefore relies on destruction finishing every queued job.
        RecoveryWriter writer(folder, [&](const std::string& name, bool, int error) {
            std::lock_guard lock(mutex);
            done.emplace_back(name, error);
        });
        writer.write("a-1.recovery", {"", 1}, "x"); // no folder yet
        // drain waits for the first job, so that write fails before the folder is created.
        writer.drain();
        ASSERT_EQ(MakeRecoveryFolder(folder), 0);
        writer.write("a-1.recovery", {"", 1}, "one");
        writer.write("a-1.recovery", {"", 2}, "two");
        // Removing a file that does not exist yet comes before the write that creates it.
        writer.remove("a-2.recovery");
        writer.write("a-2.recovery", {"", 3}, "three");
    }
    ASSERT_FALSE(done.empty());
    // The first report is ENOENT from writing into a folder that does not exist.
    EXPECT_EQ(done[0], (std::pair<std::string, int>{"a-1.recovery", ENOENT}));
    // Of the writes to one name, the last one queued determines the file's content.
    EXPECT_EQ(ParseRecoveryFile(readBytes(folder + "/a-1.recovery")).text, "two");
    EXPECT_EQ(ParseRecoveryFile(readBytes(folder + "/a-2.recovery")).text, "three");
}

} // namespace
} // namespace kalvo
