// The private per-user directory of the settings and hand-off files, under a test TMPDIR.
#include "prefs/settingspaths.h"
#include "prefstestutil.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

// Each test gets TMPDIR pointed at its own scratch root, and afterwards the earlier value, or its
// absence, is put back.
class UserTempDir : public ::testing::Test {
protected:
    // TMPDIR is given a trailing slash while expected has a single one, so the directory name must
    // be joined without a doubled separator.
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        m_hadTmpdir = old != nullptr;
        if (m_hadTmpdir)
            m_oldTmpdir = old;
        ::setenv("TMPDIR", (root.path() + "/").c_str(), 1);
    }
    void TearDown() override {
        if (m_hadTmpdir)
            ::setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    test::ScratchDir root;
    // Members are initialised in declaration order, so root already exists when expected reads its
    // path.
    std::string expected = root.path() + "/kalvo-" + std::to_string(::geteuid());

private:
    bool m_hadTmpdir = false;
    std::string m_oldTmpdir;
};

// lstat does not follow links, so a symlink reports its own mode. A missing path gives 0.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(UserTempDir, CreatedPrivateAndNamesBothFiles) {
    EXPECT_EQ(UserTempDirectory(), expected + "/");
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_EQ(modeOf(expected), 0700u);
    EXPECT_EQ(SettingsFilePath(), expected + "/OrvaneToPIC.ini");
    EXPECT_EQ(HandoffFilePath(), expected + "/OrvaneToPIC.fnl");
}

// The explicit chmod is needed because mkdir's mode is narrowed by the umask. Only then is the
// directory really open to everyone before UserTempDirectory must close it to 0700.
TEST_F(UserTempDir, OwnDirectoryOpenToOthersIsClosed) {
    ASSERT_EQ(::mkdir(expected.c_str(), 0777), 0);
    ::chmod(expected.c_str(), 0777);
    EXPECT_EQ(UserTempDirectory(), expected + "/");
    EXPECT_EQ(modeOf(expected), 0700u);
}

TEST_F(UserTempDir, UnsafeDirectoryIsNotUsed) {
    // A link planted in a shared temp dir could point the settings anywhere.
    const std::string elsewhere = root.file("elsewhere");
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, expected);
    // A symlink in the directory's place empties the directory and both file paths built from it.
    EXPECT_EQ(UserTempDirectory(), "");
    EXPECT_EQ(SettingsFilePath(), "");
    EXPECT_EQ(HandoffFilePath(), "");
    std::filesystem::remove(expected);

    // A plain file where the directory should be is refused as well.
    test::writeBytes(expected, "a file");
    EXPECT_EQ(UserTempDirectory(), "");
    std::filesystem::remove(expected);

    if (::geteuid() != 0)
        return; // only root can hand a directory to another user
    ASSERT_EQ(::mkdir(expected.c_str(), 0700), 0);
    // Once the directory belongs to other user and group ids, it is refused, and its mode is left
    // as it was.
    ASSERT_EQ(::chown(expected.c_str(), 4242, 4242), 0);
    EXPECT_EQ(UserTempDirectory(), "");
    EXPECT_EQ(modeOf(expected), 0700u);
}

} // namespace
} // namespace kalvo
