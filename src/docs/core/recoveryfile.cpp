// Recovery files: format, whole-file replacement, and the instance locks that say whose they are.
#include "docs/core/recoveryfile.h"

#include "files/docpaths.h"
#include "files/fdio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {

namespace {

// This marks both writes in progress and lock files being taken; Find's name.size() - 4 is the
// length of this text.
constexpr std::string_view kTempExtension = ".tmp";

// Entry n is byte n run through eight single-bit steps, so Crc32 handles a whole byte with one
// lookup.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// The number must fill the whole text: "12x" and "" both return false. For "12x", from_chars still
// stores 12 in value.
template <typename Number> bool parseNumber(std::string_view text, Number& value, int base = 10) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// EINTR is retried. O_CLOEXEC keeps the descriptor, and with it a lock, out of child processes.
int retryOpen(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// An fsync on the folder makes a rename or unlink in it last through a power cut. Returns 0 or the
// errno.
int syncFolder(const std::string& folder) {
    const int fd = retryOpen(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// This does not block: it returns false at once when another open of the file holds the lock.
bool lockNow(int fd) {
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The instance a file name belongs to: "<id>-<slot>.recovery", "<id>-<slot>.tmp", "<id>.lock".
std::string idOfName(std::string_view name) {
    // Ids hold no dash, so the first dash ends the id: "k42xab-3.recovery" gives "k42xab". A name
    // that starts with a dash gives the empty id.
    if (endsWith(name, kRecoveryLockExtension))
        return std::string(name.substr(0, name.size() - kRecoveryLockExtension.size()));
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0)
        return {};
    return std::string(name.substr(0, dash));
}

// A folder that cannot be opened gives an empty list, so Find then takes nothing.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool readWhole(const std::string& path, std::string& bytes) {
    // O_NOFOLLOW refuses a symlink. O_NONBLOCK stops a FIFO from hanging the open, and S_ISREG
    // then rejects it. The size read is st_size as fstat gives it.
    const int fd = retryOpen(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool ok =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ReadFromStart(fd, info.st_size, bytes);
    ::close(fd);
    return ok;
}

} // namespace

std::uint32_t Crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    // The register starts as all ones and is inverted at the end. Each byte goes through one table
    // lookup.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes)
        c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string RecoveryHeaderBytes(const RecoveryHeader& header, std::string_view text) {
    char crc[9];
    const auto value = Crc32(text);
    // The checksum is written in lowercase hex without leading zeros, in at most 8 digits. For
    // example 0x00ab12cd becomes "ab12cd", and the base-16 parse reads it back.
    const auto end = std::to_chars(crc, crc + 8, value, 16).ptr;
    std::string out(kRecoveryMagic);
    out += "\npath: ";
    out += EscapeLinePath(header.path);
    out += "\nkind: ";
    // The kind follows from the path alone, so a new document always has an empty path line.
    out += header.path.empty() ? "new" : "file";
    out += "\ntime: " + std::to_string(header.keptAt);
    out += "\nlength: " + std::to_string(text.size());
    out += "\ncrc32: " + std::string(crc, end);
    out += "\n\n";
    return out;
}

std::string RecoveryFileBytes(const RecoveryHeader& header, std::string_view text) {
    std::string out = RecoveryHeaderBytes(header, text);
    out.append(text);
    return out;
}

// The result is Unreadable only when the first line is not exactly the magic. Any other input
// gives Damaged or Whole.
RecoveredText ParseRecoveryFile(std::string_view bytes) {
    RecoveredText result;
    const auto lineEnd = [&](size_t from) {
        return bytes.find('\n', from);
    };
    size_t at = lineEnd(0);
    if (at == std::string_view::npos || bytes.substr(0, at) != kRecoveryMagic)
        return result;
    ++at;
    bool havePath = false;
    bool haveLength = false;
    bool haveCrc = false;
    bool newDocument = false;
    std::uint32_t crc = 0;
    for (;;) {
        const size_t end = lineEnd(at);
        if (end == std::string_view::npos) {
            // Cut off inside the header: nothing of the text is there.
            at = bytes.size();
            break;
        }
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            break;
        // Lines without ": " and unknown keys are skipped. A repeated key keeps its last value.
        const auto colon = line.find(": ");
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 2);
        if (key == "path") {
            result.header.path = UnescapeLinePath(value);
            havePath = true;
        } else if (key == "kind") {
            newDocument = value == "new";
        } else if (key == "time") {
            // A failed parse of the time is ignored and leaves keptAt as parseNumber left it.
            parseNumber(value, result.header.keptAt);
        } else if (key == "length") {
            haveLength = parseNumber(value, result.promised);
        } else if (key == "crc32") {
            haveCrc = parseNumber(value, crc, 16);
        }
    }
    // "kind: new" empties the path even when a path line was given. Without a kind line, the path
    // is kept.
    if (newDocument)
        result.header.path.clear();
    std::string_view text = bytes.substr(at);
    // Bytes beyond the promised length are dropped. With length 10 and 12 bytes present, 10 are
    // kept and the file can still be Whole.
    if (haveLength && text.size() > result.promised)
        text = text.substr(0, static_cast<size_t>(result.promised));
    result.text.assign(text);
    const bool complete = haveLength && text.size() == result.promised;
    // A mismatch is reported only when every promised byte is there. A short text is Damaged
    // without it.
    result.checksumMismatch = complete && haveCrc && Crc32(text) != crc;
    // Whole needs a path line (it may be empty), a length, a crc and a matching checksum.
    result.state = havePath && complete && haveCrc && !result.checksumMismatch
                       ? RecoveryState::Whole
                       : RecoveryState::Damaged;
    return result;
}

std::string RecoveryFolderPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute value is used; a relative XDG_STATE_HOME falls back to HOME.
    if (state && state[0] == '/')
        return std::string(state) + "/kalvo";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/state/kalvo";
    return {};
}

int MakeRecoveryFolder(const std::string& folder) {
    // 0700 parents too: they are the user's state tree.
    return MakeOwnFolder(folder);
}

int WriteRecoveryFile(const std::string& folder, const std::string& name,
                      const RecoveryHeader& header, std::string_view text) {
    const std::string target = folder + "/" + name;
    const std::string temp = target + std::string(kTempExtension);
    // O_TRUNC clears a temporary file left by an earlier failed write, and O_NOFOLLOW refuses a
    // symlink in its place.
    const int fd = retryOpen(temp, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    try {
        // The header and the text go out in two writes, so the text is never copied again.
        const std::string head = RecoveryHeaderBytes(header, text);
        size_t written = 0;
        // errno is cleared first so that a failure that sets no errno is reported as EIO.
        errno = 0;
        if (!WriteFromStart(fd, head, written))
            error = errno ? errno : EIO;
        // written is the file offset reached. The text goes out from its byte written -
        // head.size() until all of it is on disk.
        while (!error && written - head.size() < text.size()) {
            const size_t done = written - head.size();
            const ssize_t n =
                ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                written += static_cast<size_t>(n);
        }
    } catch (const std::bad_alloc&) {
        // Building the header can throw; the error leads to the temporary file being removed
        // below.
        error = ENOMEM;
    }
    // The data is synced before the rename, so the name never points at a file whose bytes are not
    // on disk.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    // The rename swaps the whole file at once. Until it succeeds, target keeps its previous
    // contents.
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return error;
    }
    // When the folder sync fails, the new file is already in place, yet the errno is returned.
    return syncFolder(folder);
}

int RemoveRecoveryFile(const std::string& folder, const std::string& name) {
    const std::string target = folder + "/" + name;
    if (::unlink(target.c_str()) != 0) {
        if (errno == ENOENT)
            return 0;
        return errno;
    }
    return syncFolder(folder);
}

RecoveryInstance::RecoveryInstance(std::string folder) : m_folder(std::move(folder)) {
    std::random_device random;
    // Two 32-bit draws fill 64 bits. The id is "k<pid>x<hex>", which holds no dash, so that
    // idOfName takes it whole.
    const std::uint64_t value = (std::uint64_t(random()) << 32) ^ random();
    char hex[17];
    const auto end = std::to_chars(hex, hex + 16, value, 16).ptr;
    m_id = "k" + std::to_string(::getpid()) + "x" + std::string(hex, end);
    if ((m_error = MakeRecoveryFolder(m_folder)) != 0)
        return;
    // Locked under a name no scan looks at, then renamed into place: a scan never sees the lock
    // file of a starting instance unlocked.
    const std::string lockFile = m_folder + "/" + m_id + std::string(kRecoveryLockExtension);
    const std::string temp = lockFile + std::string(kTempExtension);
    // O_EXCL makes the open fail when a file of this name is already there.
    m_fd = retryOpen(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (m_fd < 0 || !lockNow(m_fd) || ::rename(temp.c_str(), lockFile.c_str()) != 0) {
        // On any failure m_fd ends at -1, so release and the destructor do nothing.
        m_error = errno ? errno : EIO;
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(temp.c_str());
        }
        m_fd = -1;
    }
}

RecoveryInstance::~RecoveryInstance() {
    // Without release() the lock file stays, as after a crash; only the lock goes.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string RecoveryInstance::fileName(int slot) const {
    return m_id + "-" + std::to_string(slot) + std::string(kRecoveryExtension);
}

void RecoveryInstance::release() {
    if (m_fd < 0)
        return;
    // The lock file is unlinked before it is closed. A Find that opened it meanwhile gets the lock
    // only after the name is gone, and its stat check then skips it.
    const std::string lockFile = m_folder + "/" + m_id + std::string(kRecoveryLockExtension);
    ::unlink(lockFile.c_str());
    ::close(m_fd);
    m_fd = -1;
}

Leftovers Leftovers::Find(const std::string& folder, const std::string& ownId) {
    Leftovers found;
    found.m_folder = folder;
    std::map<std::string, std::vector<std::string>> byId;
    for (const std::string& name : folderNames(folder)) {
        // A "<id>.lock.tmp" is skipped: its instance is between locking and renaming.
        if (endsWith(name, kTempExtension) &&
            endsWith(name.substr(0, name.size() - 4), kRecoveryLockExtension))
            continue; // an instance taking its lock right now
        if (endsWith(name, kRecoveryDamagedExtension))
            continue;
        const std::string id = idOfName(name);
        if (id.empty() || id == ownId)
            continue;
        // Every name, the lock file too, creates an entry for its id. An instance that left only a
        // lock file is still locked, then its lock file is removed in release.
        auto& names = byId[id];
        if (endsWith(name, kRecoveryExtension) || endsWith(name, kTempExtension))
            names.push_back(name);
    }
    for (auto& [id, names] : byId) {
        // The sort is by text, so "-10.recovery" comes before "-2.recovery".
        std::sort(names.begin(), names.end());
        const std::string lockFile = folder + "/" + id + std::string(kRecoveryLockExtension);
        // O_CREAT makes a lock file for an id whose lock file is gone, so its recovery files are
        // held too.
        const int fd = retryOpen(lockFile, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        // Locked by a running instance, or removed and made anew while this one opened it.
        if (!lockNow(fd) || ::fstat(fd, &held) != 0 || ::stat(lockFile.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        // The descriptor stays open, and the id stays locked, until release.
        found.m_groups.push_back({id, fd});
        for (const std::string& name : names) {
            const std::string file = folder + "/" + name;
            if (endsWith(name, kTempExtension)) {
                // A write the end of its instance cut off; the file before it is whole.
                ::unlink(file.c_str());
                continue;
            }
            std::string bytes;
            if (!readWhole(file, bytes)) {
                found.m_unreadable.push_back(file);
                continue;
            }
            RecoveredText content = ParseRecoveryFile(bytes);
            // Damaged files still go to entries; only files without a header are listed as
            // unreadable.
            if (content.state == RecoveryState::Unreadable)
                found.m_unreadable.push_back(file);
            else
                found.m_entries.push_back({file, std::move(content)});
        }
    }
    return found;
}

Leftovers::Leftovers(Leftovers&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_groups(std::move(other.m_groups)),
      m_entries(std::move(other.m_entries)), m_unreadable(std::move(other.m_unreadable)) {
    // Clearing the groups makes sure the moved-from object's destructor closes no descriptor
    // twice.
    other.m_groups.clear();
}

Leftovers::~Leftovers() {
    release();
}

// Find skips the new name, so the file is never offered again.
std::string Leftovers::SetAside(const std::string& file) {
    const std::string aside = file + std::string(kRecoveryDamagedExtension);
    return ::rename(file.c_str(), aside.c_str()) == 0 ? aside : std::string();
}

void Leftovers::release() {
    // The folder is read once, after the owner has removed whatever recovery files it chose to
    // remove.
    const std::vector<std::string> names = folderNames(m_folder);
    for (const Group& group : m_groups) {
        const bool filesLeft = std::any_of(names.begin(), names.end(), [&](const auto& name) {
            // Temporary files do not count; only a remaining recovery file keeps the lock file for
            // the next start.
            return idOfName(name) == group.id && endsWith(name, kRecoveryExtension);
        });
        if (!filesLeft)
            ::unlink((m_folder + "/" + group.id + std::string(kRecoveryLockExtension)).c_str());
        ::close(group.fd);
    }
    // A second call, as from the destructor after an explicit release, then does nothing.
    m_groups.clear();
}

} // namespace kalvo
