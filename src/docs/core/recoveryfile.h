// Recovery files: the text of an unsaved document kept on disk so that a crash, a kill or a power
// cut loses nothing typed more than a moment ago. Qt-free: naming, format, writing, finding the
// files no running instance holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

// A recovery file is a small header, a blank line and the document's bytes:
//   KALVO-RECOVERY 1
//   path: /home/u/a.hex        (backslash-escaped; empty for a new document)
//   kind: file | new
//   time: 1765000000           (seconds since the epoch, when it was kept)
//   length: 12345              (bytes of text)
//   crc32: 1a2b3c4d            (of the text)
//
//   <text>
inline constexpr std::string_view kRecoveryMagic = "KALVO-RECOVERY 1";
inline constexpr std::string_view kRecoveryExtension = ".recovery";
inline constexpr std::string_view kRecoveryLockExtension = ".lock";
// A file that could not be read at all is renamed to this and never offered again.
inline constexpr std::string_view kRecoveryDamagedExtension = ".damaged";

struct RecoveryHeader {
    std::string path;        // empty: a new document without file
    std::int64_t keptAt = 0; // seconds since the epoch
};

enum class RecoveryState {
    Whole,     // every byte the header promises, with the right checksum
    Damaged,   // header readable; the text is cut short or its checksum is wrong
    Unreadable // no header: nothing can be offered
};

struct RecoveredText {
    RecoveryState state = RecoveryState::Unreadable;
    RecoveryHeader header;
    std::string text;              // what could be read
    std::uint64_t promised = 0;    // length the header gives
    bool checksumMismatch = false; // all bytes there, but not the ones written
};

std::uint32_t Crc32(std::string_view bytes);
// The header for this text, up to and with the blank line.
std::string RecoveryHeaderBytes(const RecoveryHeader& header, std::string_view text);
// The whole file: header, blank line, text.
std::string RecoveryFileBytes(const RecoveryHeader& header, std::string_view text);
RecoveredText ParseRecoveryFile(std::string_view bytes);

// $XDG_STATE_HOME/kalvo, or $HOME/.local/state/kalvo when that is unset or not absolute; empty
// when neither can be had.
std::string RecoveryFolderPath();
// Creates the folder and missing parents; the folder itself gets mode 0700. 0 or an errno.
int MakeRecoveryFolder(const std::string& folder);

// Replaces folder/name whole: writes name.tmp (0600), syncs it, renames it over name and syncs
// the folder. On failure the previous file is untouched and the temporary one removed. 0 or an
// errno.
int WriteRecoveryFile(const std::string& folder, const std::string& name,
                      const RecoveryHeader& header, std::string_view text);
// Removes folder/name and syncs the folder; a missing file is no failure. 0 or an errno.
int RemoveRecoveryFile(const std::string& folder, const std::string& name);

// This process's claim on its recovery files: a lock file named after a random instance id,
// flock-ed for the life of the object. The kernel drops the lock when the process dies in any
// way, which is how the next start tells a dead instance's files from a running one's.
class RecoveryInstance {
public:
    explicit RecoveryInstance(std::string folder);
    ~RecoveryInstance();
    RecoveryInstance(const RecoveryInstance&) = delete;
    RecoveryInstance& operator=(const RecoveryInstance&) = delete;

    const std::string& folder() const { return m_folder; }
    const std::string& id() const { return m_id; }
    // 0 when the lock is held, else the errno that stopped it.
    int error() const { return m_error; }
    // The recovery file name of document number slot of this instance.
    std::string fileName(int slot) const;
    // The orderly end: the lock file goes (the recovery files are removed by their owner).
    void release();

private:
    std::string m_folder;
    std::string m_id;
    int m_fd = -1;
    int m_error = 0;
};

// The recovery files of instances that are no longer running, locked by this object while it
// lives so that no other start takes them meanwhile.
class Leftovers {
public:
    struct Entry {
        std::string file; // full path of the recovery file
        RecoveredText content;
    };

    // Looks through folder; ownId's files are never taken. Files that cannot be read at all are
    // listed in unreadable() and not in entries(). Temporary files of dead instances (a write
    // cut off by the end) are removed.
    static Leftovers Find(const std::string& folder, const std::string& ownId);

    Leftovers() = default;
    Leftovers(Leftovers&& other) noexcept;
    Leftovers& operator=(Leftovers&&) = delete;
    Leftovers(const Leftovers&) = delete;
    ~Leftovers();

    const std::vector<Entry>& entries() const { return m_entries; }
    const std::vector<std::string>& unreadable() const { return m_unreadable; }

    // Renames an unreadable file to file + ".damaged"; the new path, empty on failure.
    static std::string SetAside(const std::string& file);
    // Drops the locks; lock files of instances with no recovery file left are removed.
    void release();

private:
    struct Group {
        std::string id;
        int fd = -1;
    };
    std::string m_folder;
    std::vector<Group> m_groups;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_unreadable;
};

} // namespace kalvo
