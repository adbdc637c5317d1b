// Writing a document's bytes over a file without losing the file or what it was.
#pragma once

#include <string>
#include <string_view>

namespace kalvo {

enum class SaveStatus {
    Created,        // no file existed; a new one holds the bytes
    Replaced,       // written beside the file and renamed over it
    WrittenInPlace, // the file itself was overwritten, its old bytes kept aside meanwhile
    Failed,         // nothing saved; the file is as it was (a new file is removed again)
    OldLost,        // nothing saved, and the old bytes could not be put back
};

inline bool Saved(SaveStatus status) {
    return status == SaveStatus::Created || status == SaveStatus::Replaced ||
           status == SaveStatus::WrittenInPlace;
}

// Makes the file at path hold exactly bytes and nothing else. A symbolic link is followed to
// the file it finally names, which is written; the link stays. An existing file keeps its
// owner, group, mode, extended attributes and hard links:
// - a regular file with one name is written to a new file beside it that takes its owner,
//   group, extended attributes and mode, and that file is renamed over it; a failed write
//   there is a failure;
// - when that cannot keep all of these (more than one name, no new file allowed in the folder,
//   the owner, group, mode or an attribute cannot be set, the rename refused), the old bytes
//   are read whole first and the file is overwritten in place, cut to the new length and
//   synced; after any failure the old bytes are written back.
// Anything but a regular file is refused. A new file gets mode 0666 less the umask.
SaveStatus SaveFileBytes(const std::string& path, std::string_view bytes);

} // namespace kalvo
