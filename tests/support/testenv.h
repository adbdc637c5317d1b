// Shared helpers for GUI tests: a private temporary directory and whole-file byte access.
#pragma once

#include <string>

namespace kalvo::test {

// The directory that HOME, TMPDIR and XDG_* point at for the whole test program (set up by
// the GUI test main before QApplication exists).
const std::string& TestRoot();

// A fresh, empty directory below TestRoot(), removed again when the object dies.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// Exact bytes of a file; false when it cannot be read.
bool ReadBytes(const std::string& path, std::string& bytes);
std::string ReadBytes(const std::string& path); // empty when unreadable
bool WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Whether some process holds an flock on the file, from the kernel's list of locks.
bool LockedByAnyone(const std::string& path);

// Points HOME, TMPDIR, XDG_{CONFIG,DATA,CACHE,STATE,RUNTIME}_HOME at a new directory and sets
// QT_QPA_PLATFORM=offscreen unless already set. Called once by the GUI test main.
void SetUpTestEnvironment();

} // namespace kalvo::test
