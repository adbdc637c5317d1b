// Scratch directories and whole-file helpers shared by the settings tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kalvo::test {

// A fresh directory removed with everything in it when the test ends.
class ScratchDir {
public:
    // mkdtemp replaces the six X's in place, so the template has to be a writable buffer. If it
    // fails, m_path stays empty and file() then gives "/" followed by the name.
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kalvo-test-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr)
            m_path = tmpl;
    }
    // Owner permissions are added to the top directory first, so remove_all can still enter it
    // after a test has made it read-only. Both calls take an error_code, so the destructor never
    // throws, even when the directory was never created.
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string, the same
// as an empty file.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates or truncates the file and writes the bytes unchanged; a failed open or write is not
// reported to the caller.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// KALVO_FIXTURES has to be defined when the tests are built, as the root of the fixture files. A
// missing fixture reads as "".
inline std::string fixture(const std::string& name) {
    return readBytes(std::string(KALVO_FIXTURES) + "/prefs/" + name);
}

} // namespace kalvo::test
