// kalvo-check's input on any bytes: read back whole from a regular file (mapped) and from a pipe
// (read in blocks), split into lines at LF, CR LF and a lone CR exactly as a plain scan splits
// them (NUL is an ordinary byte, the last line needs no end), and reported the same whether the
// report is kept or streamed.
#include "cli/filebytes.h"
#include "fuzzcheck.h"
#include "search/core/buffersearchhost.h"
#include "search/core/errorsearch.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

// Lines as the editor sees them, one byte at a time.
std::vector<std::string> plainSplit(std::string_view bytes) {
    std::vector<std::string> lines(1);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') {
            lines.emplace_back();
            ++k;
        } else if (c == '\r' || c == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

void checkLines(const BufferSearchHost& host, const std::vector<std::string>& expected) {
    FUZZ_CHECK(host.documentAvailable());
    FUZZ_CHECK(host.lineCount() == static_cast<int>(expected.size()));
    std::string scratch;
    for (int k = 0; k < host.lineCount(); ++k) {
        FUZZ_CHECK(host.line(k) == expected[static_cast<std::size_t>(k)]);
        FUZZ_CHECK(host.lineText(k) == expected[static_cast<std::size_t>(k)]);
        FUZZ_CHECK(host.lineView(k, scratch) == expected[static_cast<std::size_t>(k)]);
    }
    FUZZ_CHECK(host.line(-1).empty() && host.line(host.lineCount()).empty());
    FUZZ_CHECK(host.lineText(host.lineCount()).empty());
}

} // namespace
} // namespace kalvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvo;
    // Small enough for the pipe to hold it whole, so no writer thread is needed.
    if (size > 60000)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> expected = plainSplit(bytes);

    // The lines over the input's own block, whose end is where reading past it is caught.
    const BufferSearchHost inPlace = BufferSearchHost::overView(bytes);
    checkLines(inPlace, expected);
    const BufferSearchHost owned{std::string(bytes)};
    checkLines(owned, expected);

    // A regular file: mapped when not empty.
    const std::string& path = FuzzScratchFile("input.hex");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FUZZ_CHECK(fd >= 0);
        FUZZ_CHECK(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    FileBytes fromFile;
    std::string error;
    FUZZ_CHECK(fromFile.read(path, error));
    FUZZ_CHECK(fromFile.view() == bytes);

    // A pipe: read in blocks into memory of its own.
    int ends[2];
    FUZZ_CHECK(::pipe(ends) == 0);
    FUZZ_CHECK(::write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    FileBytes fromPipe;
    FUZZ_CHECK(fromPipe.readFrom(ends[0], error));
    ::close(ends[0]);
    FUZZ_CHECK(fromPipe.view() == bytes);

    // The report printed piece by piece is the report kept whole, whichever way it was read.
    SearchOptions all;
    all.lineByLine = all.missingLines = all.repeatedLines = true;
    BufferSearchHost kept(std::string{bytes});
    ErrorSearch::run(all, kept);
    for (const FileBytes* source : {&fromFile, &fromPipe}) {
        BufferSearchHost streamed = BufferSearchHost::overView(source->view());
        checkLines(streamed, expected);
        std::string printed;
        streamed.setReportSink([&printed](std::string_view text) { printed += text; });
        ErrorSearch::run(all, streamed);
        FUZZ_CHECK(printed == kept.report());
        FUZZ_CHECK(streamed.report().empty());
    }
    return 0;
}
