// A private temporary tree for the test program, and whole-file byte helpers.
#include "testenv.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace kalvo::test {

namespace {
// Empty until SetUpTestEnvironment runs; its emptiness is what makes setup run once and what
// removeRoot checks.
std::string g_root;

// mkdtemp replaces the trailing XXXXXX in place and creates the directory with mode 0700. Failure
// aborts the program, as no test can run without it.
std::string makeTempDir(const std::string& under, const char* prefix) {
    std::string pattern = under + "/" + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void removeRoot() {
    std::error_code ec;
    if (!g_root.empty())
        std::filesystem::remove_all(g_root, ec);
}
} // namespace

// Later calls return at once. TMPDIR is read before the loop below overwrites it, so the root is
// made under the caller's temporary directory and TMPDIR is then pointed at root/tmp.
void SetUpTestEnvironment() {
    if (!g_root.empty())
        return;
    const char* base = std::getenv("TMPDIR");
    g_root = makeTempDir(base && *base ? base : "/tmp", "kalvo-test-");
    // Removes the whole tree at normal program exit, with errors ignored.
    std::atexit(removeRoot);
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"},
        {"TMPDIR", "tmp"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [var, name] : dirs) {
        const std::string dir = g_root + "/" + name;
        ::mkdir(dir.c_str(), 0700);
        ::setenv(var, dir.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

const std::string& TestRoot() {
    SetUpTestEnvironment();
    return g_root;
}

// Made under TestRoot()/tmp; TestRoot runs the setup first when nothing has called it yet.
ScratchDir::ScratchDir() : m_path(makeTempDir(TestRoot() + "/tmp", "scratch-")) {}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // Tests may leave read-only entries behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

std::string ScratchDir::file(const std::string& name) const {
    return m_path + "/" + name;
}

bool ReadBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty or partly read file still counts as read; only a stream that went bad fails.
    return !in.bad();
}

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    ReadBytes(path, bytes);
    return bytes;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // If the file could not be opened the stream is already failed, so flush reports false.
    return static_cast<bool>(out.flush());
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Searches /proc/locks for an FLOCK line holding ":<inode> ". The trailing space keeps inode 123
// from matching 1234. A path that stat cannot read counts as unlocked.
bool LockedByAnyone(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(info.st_ino) + " ";
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace kalvo::test
