// Saving bytes over a file with plain POSIX calls: a rename when the new file can be the old
// one in every respect, else an overwrite in place with the old bytes kept to put back.
#include "files/safesave.h"

#include "files/fdio.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kalvo {

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel allows when it resolves a path
constexpr mode_t kModeBits = 07777;

// Closed when it goes. Errors of close() go unchecked: every write is synced before it, so a
// late error can lose nothing.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Up to and including the last '/'; empty for a bare name.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links until a name that is none (or does not exist). False on a loop or a
// link that cannot be read.
bool resolveLinks(std::string path, std::string& resolved) {
    std::vector<char> buffer(PATH_MAX + 1);
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            resolved = std::move(path);
            return true;
        }
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
            return false;
        std::string target(buffer.data(), static_cast<size_t>(n));
        path = target.front() == '/' ? std::move(target) : folderOf(path) + target;
    }
    return false;
}

// Makes a rename lasting; some file systems refuse to sync a folder, which loses nothing.
void syncFolder(const std::string& folder) {
    Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        ::fsync(fd.get());
}

bool hasName(const std::vector<char>& names, const char* name) {
    for (const char* p = names.data(); p < names.data() + names.size(); p += std::strlen(p) + 1) {
        if (std::strcmp(p, name) == 0)
            return true;
    }
    return false;
}

// The extended attribute names of a file, or of an open file when path is null.
bool attributeNames(const char* path, int fd, std::vector<char>& names) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t size = path ? ::listxattr(path, nullptr, 0) : ::flistxattr(fd, nullptr, 0);
        if (size < 0 && errno == ENOTSUP) {
            names.clear();
            return true;
        }
        if (size < 0)
            return false;
        names.resize(static_cast<size_t>(size));
        if (size == 0)
            return true;
        size = path ? ::listxattr(path, names.data(), names.size())
                    : ::flistxattr(fd, names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != ERANGE) // ERANGE: the list grew meanwhile
            return false;
    }
    return false;
}

// Gives the new file exactly the extended attributes of the old one (access lists, security
// labels and the like), dropping any it got from its folder.
bool copyAttributes(const std::string& from, int to) {
    try {
        std::vector<char> names;
        std::vector<char> present;
        if (!attributeNames(from.c_str(), -1, names) || !attributeNames(nullptr, to, present))
            return false;
        for (const char* p = present.data(); p < present.data() + present.size();
             p += std::strlen(p) + 1) {
            if (!hasName(names, p) && ::fremovexattr(to, p) != 0)
                return false;
        }
        std::vector<char> value;
        for (const char* p = names.data(); p < names.data() + names.size();
             p += std::strlen(p) + 1) {
            const ssize_t size = ::getxattr(from.c_str(), p, nullptr, 0);
            if (size < 0)
                return false;
            value.resize(static_cast<size_t>(size));
            const ssize_t got = ::getxattr(from.c_str(), p, value.data(), value.size());
            if (got < 0 || ::fsetxattr(to, p, value.data(), static_cast<size_t>(got), 0) != 0)
                return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

SaveStatus createNew(const std::string& target, std::string_view bytes, bool& exists) {
    Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    exists = !fd && errno == EEXIST;
    if (!fd)
        return SaveStatus::Failed;
    size_t written = 0;
    if (!WriteFromStart(fd.get(), bytes, written) || ::fsync(fd.get()) != 0) {
        fd.reset();
        ::unlink(target.c_str());
        return SaveStatus::Failed;
    }
    fd.reset();
    syncFolder(folderOf(target));
    return SaveStatus::Created;
}

enum class Replace { Done, Failed, NotKept };

// A new file beside the target with the target's owner, group, attributes and mode, renamed
// over it. NotKept when any of these cannot be had; the target is then untouched.
Replace replaceByRename(const std::string& target, const struct stat& old, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target);
    const std::string stem = folder + ".kalvo-save-" + std::to_string(::getpid()) + "-";
    std::string temp;
    Fd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = stem + std::to_string(counter++);
        // Private until it has the target's owner and mode.
        fd.reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
        if (!fd && errno != EEXIST)
            return Replace::NotKept; // no new file allowed in this folder
    }
    if (!fd)
        return Replace::NotKept;
    const auto drop = [&] {
        fd.reset();
        ::unlink(temp.c_str());
    };

    size_t written = 0;
    if (!WriteFromStart(fd.get(), bytes, written)) {
        drop();
        return Replace::Failed;
    }
    // Only now the owner, attributes and mode: writing and changing the owner both clear
    // set-id bits and file capabilities, so the owner goes first and the mode last. The kernel
    // may quietly refuse a set-id bit, so the result is checked rather than trusted.
    struct stat made {};
    if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 || !copyAttributes(target, fd.get()) ||
        ::fchmod(fd.get(), old.st_mode & kModeBits) != 0 || ::fstat(fd.get(), &made) != 0 ||
        made.st_uid != old.st_uid || made.st_gid != old.st_gid ||
        (made.st_mode & kModeBits) != (old.st_mode & kModeBits)) {
        drop();
        return Replace::NotKept;
    }
    if (::fsync(fd.get()) != 0) {
        drop();
        return Replace::Failed;
    }
    fd.reset();
    if (::rename(temp.c_str(), target.c_str()) != 0) { // e.g. a file mounted over another
        ::unlink(temp.c_str());
        return Replace::NotKept;
    }
    syncFolder(folder);
    return Replace::Done;
}

// Overwrites the file itself; its old bytes are read first and written back after a failure.
SaveStatus writeInPlace(const std::string& target, std::string_view bytes) {
    Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return SaveStatus::Failed;
    std::string old;
    if (!ReadFromStart(fd.get(), st.st_size, old))
        return SaveStatus::Failed;

    // Writing clears set-id bits of a user without the right to keep them; the owner may put
    // them back, anyone else leaves them cleared.
    const auto keepMode = [&] {
        struct stat now {};
        if (::fstat(fd.get(), &now) == 0 && (now.st_mode & kModeBits) != (st.st_mode & kModeBits))
            ::fchmod(fd.get(), st.st_mode & kModeBits);
    };

    // Written over the old bytes before the file is cut: on a full disk the part that fits
    // into the file's own blocks needs no new room, nor does putting the old bytes back.
    size_t written = 0;
    size_t lost = 0; // how much of the old bytes may be gone from the file
    if (WriteFromStart(fd.get(), bytes, written)) {
        if (::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0) {
            keepMode();
            if (::fsync(fd.get()) == 0)
                return SaveStatus::WrittenInPlace;
        }
        lost = old.size(); // cut, or in an unknown state after a failed sync
    } else {
        lost = std::min(written, old.size());
    }
    size_t restored = 0;
    bool back = WriteFromStart(fd.get(), std::string_view(old.data(), lost), restored) &&
                ::ftruncate(fd.get(), static_cast<off_t>(old.size())) == 0;
    keepMode();
    back = ::fsync(fd.get()) == 0 && back;
    return back ? SaveStatus::Failed : SaveStatus::OldLost;
}

} // namespace

SaveStatus SaveFileBytes(const std::string& path, std::string_view bytes) {
    // Another round only when the file changed from absent to present or into a link between
    // looking and acting.
    for (int round = 0; round < 3; ++round) {
        std::string target;
        try {
            if (!resolveLinks(path, target))
                return SaveStatus::Failed;
        } catch (const std::bad_alloc&) {
            return SaveStatus::Failed;
        }
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return SaveStatus::Failed;
            bool exists = false;
            const SaveStatus created = createNew(target, bytes, exists);
            if (exists)
                continue;
            return created;
        }
        if (S_ISLNK(st.st_mode))
            continue;
        if (!S_ISREG(st.st_mode))
            return SaveStatus::Failed;
        if (st.st_nlink == 1) {
            Replace replaced = Replace::NotKept;
            try {
                replaced = replaceByRename(target, st, bytes);
            } catch (const std::bad_alloc&) {
                return SaveStatus::Failed; // before any file was made
            }
            if (replaced == Replace::Done)
                return SaveStatus::Replaced;
            if (replaced == Replace::Failed)
                return SaveStatus::Failed;
        }
        return writeInPlace(target, bytes);
    }
    return SaveStatus::Failed;
}

} // namespace kalvo
