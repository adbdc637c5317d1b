// Saving bytes over real files: what the file keeps, which way it is written, and what a failed
// write leaves behind, with real limits and a real unprivileged user.
#include "files/safesave.h"
#include "filesizelimit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kNew("new\0\r\n\xff", 7); // shorter than any old text below

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << path;
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

std::string linkText(const std::string& path) {
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

const char* statusName(SaveStatus s) {
    switch (s) {
    case SaveStatus::Created:
        return "Created";
    case SaveStatus::Replaced:
        return "Replaced";
    case SaveStatus::WrittenInPlace:
        return "WrittenInPlace";
    case SaveStatus::Failed:
        return "Failed";
    case SaveStatus::OldLost:
        return "OldLost";
    }
    return "?";
}

// Runs body in a child process and returns its exit code (-1 when it did not exit normally).
// The child leaves with _exit, past the parent's test machinery.
template <typename Body> int inChild(Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class SafeSave : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kalvo-safesave-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Reachable by the unprivileged user of the folder test.
        fs::permissions(dir, fs::perms(0755));
    }
    void TearDown() override {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory())
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    std::string file(const std::string& name) const { return dir + "/" + name; }

    // Every name below the folder, so a left-over temporary file shows.
    long entries() const {
        long n = 0;
        for (auto it = fs::recursive_directory_iterator(dir);
             it != fs::recursive_directory_iterator(); ++it)
            ++n;
        return n;
    }

    std::string dir;
};

// --- What a saved file keeps -------------------------------------------------------------------

enum class Layout {
    Plain,
    OtherOwner,    // owner and group 65534 (as root)
    SetGid,        // set-group-id and sticky bits, which a change of owner or a write clears
    SetGidLinked,  // the same, written in place
    HardLinked,    // a second name
    Link,          // a symbolic link to the file
    RelativeChain, // relative links through another folder
    Attribute,     // an extended attribute
    New,           // nothing there yet
    DanglingLink,  // a link to a name not yet there
};

struct IdentityCase {
    const char* name;
    Layout layout;
    SaveStatus expected;
};

class KeepsIdentity : public SafeSave, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(KeepsIdentity, TheFileHoldsTheNewBytesAndIsTheSameFile) {
    const IdentityCase& c = GetParam();
    const std::string old = pattern(100);
    std::string path = file("doc.hex"); // what is saved
    std::string real = path;            // the file that must get the bytes
    std::string other;                  // another name of it: a hard link or a symbolic link
    mode_t mode = 0640;
    if (c.layout != Layout::New && c.layout != Layout::DanglingLink) {
        writeBytes(real, old);
    }
    switch (c.layout) {
    case Layout::Plain:
    case Layout::New:
        break;
    case Layout::OtherOwner:
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(real.c_str(), kNobody, kNobody), 0);
        }
        mode = 0604;
        break;
    case Layout::SetGid:
        mode = 03750;
        break;
    case Layout::SetGidLinked:
        mode = 03750;
        other = file("second.hex");
        ASSERT_EQ(::link(real.c_str(), other.c_str()), 0);
        break;
    case Layout::HardLinked:
        other = file("second.hex");
        ASSERT_EQ(::link(real.c_str(), other.c_str()), 0);
        break;
    case Layout::Link:
        other = path = file("link.hex");
        ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
        break;
    case Layout::RelativeChain:
        fs::create_directory(file("sub"));
        fs::rename(real, file("sub/real.hex"));
        real = file("sub/real.hex");
        ASSERT_EQ(::symlink("../sub/real.hex", file("sub/mid.hex").c_str()), 0);
        other = path = file("top.hex");
        ASSERT_EQ(::symlink("sub/mid.hex", path.c_str()), 0);
        break;
    case Layout::Attribute:
        if (::setxattr(real.c_str(), "user.kalvo", "keep", 4, 0) != 0)
            GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
        break;
    case Layout::DanglingLink:
        real = file("made.hex");
        other = path = file("link.hex");
        ASSERT_EQ(::symlink("made.hex", path.c_str()), 0);
        break;
    }
    const bool exists = fs::exists(real);
    if (exists) {
        ASSERT_EQ(::chmod(real.c_str(), mode), 0);
    }
    const std::string otherLink = linkText(other);
    struct stat before {};
    if (exists)
        before = statOf(real);
    const long names = entries();

    EXPECT_STREQ(statusName(SaveFileBytes(path, kNew)), statusName(c.expected));

    EXPECT_EQ(readBytes(real), kNew) << "exact bytes, cut to their length";
    const struct stat after = statOf(real);
    if (exists) {
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(after.st_mode & 07777, 0666 & ~mask);
    }
    if (c.layout == Layout::HardLinked || c.layout == Layout::SetGidLinked) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(readBytes(other), kNew);
    }
    if (!otherLink.empty()) {
        EXPECT_TRUE(fs::is_symlink(other));
        EXPECT_EQ(linkText(other), otherLink);
    }
    if (c.layout == Layout::Attribute) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(real.c_str(), "user.kalvo", value, sizeof value), 4);
        EXPECT_STREQ(value, "keep");
    }
    EXPECT_EQ(entries(), names + (exists ? 0 : 1)) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeepsIdentity,
    ::testing::Values(IdentityCase{"Plain", Layout::Plain, SaveStatus::Replaced},
                      IdentityCase{"OtherOwner", Layout::OtherOwner, SaveStatus::Replaced},
                      IdentityCase{"SetGid", Layout::SetGid, SaveStatus::Replaced},
                      IdentityCase{"SetGidLinked", Layout::SetGidLinked,
                                   SaveStatus::WrittenInPlace},
                      IdentityCase{"HardLinked", Layout::HardLinked, SaveStatus::WrittenInPlace},
                      IdentityCase{"Link", Layout::Link, SaveStatus::Replaced},
                      IdentityCase{"RelativeChain", Layout::RelativeChain, SaveStatus::Replaced},
                      IdentityCase{"Attribute", Layout::Attribute, SaveStatus::Replaced},
                      IdentityCase{"New", Layout::New, SaveStatus::Created},
                      IdentityCase{"DanglingLink", Layout::DanglingLink, SaveStatus::Created}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Writes that fail ----------------------------------------------------------------------------

struct LimitCase {
    const char* name;
    bool exists;
    bool hardLinked; // written in place rather than replaced
    size_t oldSize;
    size_t newSize;
};

class WriteFails : public SafeSave, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(WriteFails, HalfWayLeavesTheOldBytes) {
    const LimitCase& c = GetParam();
    constexpr rlim_t kLimit = 4096;
    const std::string path = file("doc.hex");
    const std::string second = file("second.hex");
    const std::string old = pattern(c.oldSize);
    if (c.exists) {
        writeBytes(path, old);
    }
    if (c.hardLinked) {
        ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    }
    struct stat before {};
    if (c.exists)
        before = statOf(path);
    const long names = entries();

    SaveStatus status = SaveStatus::Replaced;
    {
        test::FileSizeLimit limit(kLimit);
        status = SaveFileBytes(path, std::string(c.newSize, 'N'));
    }

    EXPECT_STREQ(statusName(status), "Failed");
    EXPECT_EQ(entries(), names) << "no temporary or half-made file left";
    if (!c.exists) {
        EXPECT_FALSE(fs::exists(path));
        return;
    }
    EXPECT_EQ(readBytes(path), old);
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.hardLinked) {
        EXPECT_EQ(readBytes(second), old);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, WriteFails,
                         ::testing::Values(LimitCase{"Replace", true, false, 2000, 6000},
                                           LimitCase{"InPlace", true, true, 2000, 6000},
                                           // Only the bytes below the limit were overwritten,
                                           // and only they need to go back.
                                           LimitCase{"InPlaceOldBeyondLimit", true, true, 6000,
                                                     9000},
                                           LimitCase{"New", false, false, 0, 6000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeping the old bytes aside fails for want of memory (an address-space limit): the file must
// not be touched at all.
TEST_F(SafeSave, NoRoomForTheOldBytesLeavesTheFileUntouched) {
#ifdef KALVO_SANITIZED
    GTEST_SKIP() << "AddressSanitizer's shadow memory cannot live under an address-space limit";
#endif
    constexpr size_t kOld = 64u << 20;
    const std::string path = file("big.hex");
    const std::string second = file("second.hex");
    const std::string old = pattern(kOld);
    writeBytes(path, old);
    ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);

    const int code = inChild([&] {
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        if (!statm)
            return 100;
        const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        const rlimit small{used + (16u << 20), used + (16u << 20)};
        if (::setrlimit(RLIMIT_AS, &small) != 0)
            return 101;
        return static_cast<int>(SaveFileBytes(path, kNew));
    });
    ASSERT_NE(code, 100) << "no /proc/self/statm";
    ASSERT_NE(code, 101) << "setrlimit(RLIMIT_AS) refused";
    EXPECT_EQ(code, static_cast<int>(SaveStatus::Failed));
    EXPECT_TRUE(readBytes(path) == old) << "old bytes changed";
    EXPECT_EQ(statOf(path).st_nlink, 2u);
}

// --- A folder the user may not write -----------------------------------------------------------

struct FolderCase {
    const char* name;
    bool ownedByRoot; // else by the user who saves
    mode_t mode;
    bool hardLinked; // a second name beside it
    SaveStatus expected;
};

class LockedFolder : public SafeSave, public ::testing::WithParamInterface<FolderCase> {};

// The save runs in a child process as uid and gid 65534 when the test runs as root (else as
// the user it runs as), on a file in a folder of mode 0555 that belongs to someone else or,
// for a user, to itself: no file can be made beside it. Unlike root, such a user loses the
// set-group-id bit by writing, and must put it back.
TEST_P(LockedFolder, AWritableFileIsWrittenInPlace) {
    const FolderCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (c.ownedByRoot && !root)
        GTEST_SKIP() << "needs root to own a file of another user";
    const std::string folder = file("locked");
    const std::string path = folder + "/doc.hex";
    const std::string old = pattern(300);
    const std::string second = folder + "/second.hex";
    fs::create_directory(folder);
    writeBytes(path, old);
    if (c.hardLinked) {
        ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    }
    // The owner first: a change of owner clears set-id bits.
    if (root && !c.ownedByRoot) {
        ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const struct stat before = statOf(path);
    ASSERT_EQ(before.st_mode & 07777, c.mode);

    const int code = inChild([&] {
        if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                     ::setresuid(kNobody, kNobody, kNobody) != 0))
            return 100;
        if (::access(path.c_str(), F_OK) != 0)
            return 101;
        if (::access(folder.c_str(), W_OK) == 0)
            return 102;
        return static_cast<int>(SaveFileBytes(path, kNew));
    });
    ASSERT_NE(code, 100) << "could not become uid 65534";
    ASSERT_NE(code, 101) << "the test folder " << dir << " is out of reach of uid 65534";
    ASSERT_NE(code, 102) << "the folder is writable";
    ASSERT_GE(code, 0);
    EXPECT_STREQ(statusName(static_cast<SaveStatus>(code)), statusName(c.expected));

    const struct stat after = statOf(path);
    EXPECT_EQ(readBytes(path), Saved(c.expected) ? kNew : old);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.hardLinked) {
        EXPECT_EQ(readBytes(second), readBytes(path));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              c.hardLinked ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LockedFolder,
    ::testing::Values(FolderCase{"OwnFile", false, 0644, false, SaveStatus::WrittenInPlace},
                      FolderCase{"OwnReadOnlyFile", false, 0444, false, SaveStatus::Failed},
                      FolderCase{"RootsFile", true, 0644, false, SaveStatus::Failed},
                      FolderCase{"OwnSetGidHardLinkedFile", false, 02775, true,
                                 SaveStatus::WrittenInPlace}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Not a file
// ------------------------------------------------------------------------------------

TEST_F(SafeSave, OnlyRegularFilesAreWritten) {
    const std::string folder = file("folder");
    const std::string fifo = file("fifo");
    fs::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {folder, fifo, file("missing/doc.hex")}) {
        SCOPED_TRACE(path);
        EXPECT_STREQ(statusName(SaveFileBytes(path, kNew)), "Failed");
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(), 2);
}

} // namespace
} // namespace kalvo
