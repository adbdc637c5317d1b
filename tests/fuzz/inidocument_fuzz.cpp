// The INI document on any bytes: parsed, written, parsed again, the second text equals the
// first; and the same through a real file with openIni, a change and closeIni.
#include "fuzzcheck.h"
#include "prefs/inidocument.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kalvo {
namespace {

std::string readAll(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    char buf[4096];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

void writeAll(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
    ::close(fd);
}

// Opens the file, reads and writes a few keys in a group named by the input, and closes it.
void editOnce(const std::string& path, const std::string& group, const std::string& value) {
    IniDocument doc;
    FUZZ_CHECK(doc.openIni(path));
    doc.selectGroup(group);
    const std::int32_t n = doc.readInt("Count", 7);
    const std::string old = doc.readString("Name", "none");
    doc.writeInt("Count", n);
    doc.writeString("Name", value);
    doc.selectGroup("");
    doc.writeString("Top", old);
    doc.closeIni();
}

} // namespace
} // namespace kalvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvo;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    for (auto encoding : {IniDocument::Encoding::Ansi, IniDocument::Encoding::Utf8}) {
        const std::string first = IniDocument::renderText(IniDocument::parseText(bytes), encoding);
        std::string again = first;
        if (encoding == IniDocument::Encoding::Utf8 && !again.empty()) {
            FUZZ_CHECK(again.compare(0, 3, "\xEF\xBB\xBF") == 0);
            again.erase(0, 3);
        }
        const std::string second = IniDocument::renderText(IniDocument::parseText(again), encoding);
        FUZZ_CHECK(second == first);
    }
    IniDocument::parseDecimal(bytes);

    // Through a file, as the preferences use it: a group the program names, a value from the
    // input (a file name may hold any bytes).
    static const char* const groups[] = {"", "Main", "MAIN", "Recent"};
    const std::string group = groups[size > 0 ? data[0] % 4 : 0];
    const std::string firstLine = bytes.substr(0, bytes.find_first_of("\r\n"));
    const std::string value = firstLine.empty() ? firstLine : firstLine.substr(1);
    const std::string path = FuzzScratchFile("fuzz.ini");
    writeAll(path, bytes);
    editOnce(path, group, value);
    editOnce(path, group, value);
    const std::string written = readAll(path);
    // Every key now holds what is written again, so another run leaves the file as it was.
    editOnce(path, group, value);
    FUZZ_CHECK(readAll(path) == written);
    return 0;
}
