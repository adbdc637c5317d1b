// Making and checking the private per-user temporary directory.
#include "prefs/settingspaths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

std::string tempRoot() {
    const char* env = std::getenv("TMPDIR");
    std::string root = (env != nullptr && env[0] == '/') ? env : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

std::string inUserTempDirectory(const char* fileName) {
    const std::string dir = UserTempDirectory();
    return dir.empty() ? std::string() : dir + fileName;
}

} // namespace

std::string UserTempDirectory() {
    const uid_t uid = ::geteuid();
    const std::string root = tempRoot();
    const std::string dir = (root == "/" ? std::string() : root) + "/kalvo-" + std::to_string(uid);

    if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    // Checked through a descriptor opened without following links, so that what is checked and
    // what is tightened is the very directory, not whatever a name points to a moment later.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    bool safe = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
    if (safe && (st.st_mode & 07777) != S_IRWXU)
        safe = ::fchmod(fd, S_IRWXU) == 0;
    ::close(fd);
    return safe ? dir + "/" : std::string();
}

std::string SettingsFilePath() {
    return inUserTempDirectory("OrvaneToPIC.ini");
}

std::string HandoffFilePath() {
    return inUserTempDirectory("OrvaneToPIC.fnl");
}

} // namespace kalvo
