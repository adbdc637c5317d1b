// The whole-file error search over any bytes with every check: no fault, the same report and
// markers on a second run, and on small documents the hashed repeated-lines check against the
// comparison of every pair, cancelled or not.
#include "fuzzcheck.h"
#include "plainrepeats.h"
#include "search/core/buffersearchhost.h"
#include "search/core/errorsearch.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kalvo {
namespace {

SearchOptions checks(bool lines, bool gaps, bool repeats, HexDataFormat format) {
    SearchOptions o;
    o.lineByLine = lines;
    o.missingLines = gaps;
    o.repeatedLines = repeats;
    o.dataFormat = format;
    return o;
}

std::vector<std::uint32_t> markersOf(const BufferSearchHost& host) {
    std::vector<std::uint32_t> m;
    for (int k = 0; k < host.lineCount(); ++k)
        m.push_back(host.markers(k));
    return m;
}

void compareWithEveryPair(const std::string& bytes) {
    BufferSearchHost bare(bytes);
    std::vector<std::string> lines;
    for (int k = 0; k < bare.lineCount(); ++k)
        lines.emplace_back(bare.line(k));
    ErrorSearch::run(checks(false, false, false, HexDataFormat::Words3FFF), bare);
    const std::string& frame = bare.report();
    const std::size_t closing = frame.rfind(SearchTexts::ClosingRule);
    FUZZ_CHECK(closing != std::string::npos);
    auto expected = [&](const std::string& section) {
        return frame.substr(0, closing) + section + frame.substr(closing);
    };

    std::int64_t plainPolls = 0;
    const std::string plain = plainRepeatedLines(lines, 0, plainPolls);
    BufferSearchHost host(bytes);
    ErrorSearch::run(checks(false, false, true, HexDataFormat::Words3FFF), host);
    FUZZ_CHECK(host.report() == expected(plain));
    // Every cancel point costs a run of both checks; many equal lines make hundreds of them.
    if (host.polls() > 64)
        return;

    std::set<std::string> plainCancelled;
    for (std::int64_t k = 1; k <= plainPolls; ++k) {
        std::int64_t ignored = 0;
        plainCancelled.insert(expected(plainRepeatedLines(lines, k, ignored)));
    }
    for (std::int64_t k = 1; k <= host.polls(); ++k) {
        BufferSearchHost cancelled(bytes);
        cancelled.setCancelAtPoll(k);
        ErrorSearch::run(checks(false, false, true, HexDataFormat::Words3FFF), cancelled);
        FUZZ_CHECK(plainCancelled.count(cancelled.report()) == 1);
    }
}

} // namespace
} // namespace kalvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvo;
    if (size > 1 << 16)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (HexDataFormat format : {HexDataFormat::Words3FFF, HexDataFormat::WordsFFFF}) {
        const SearchOptions all = checks(true, true, true, format);
        BufferSearchHost first(bytes);
        const SearchSummary a = ErrorSearch::run(all, first);
        BufferSearchHost second(bytes);
        const SearchSummary b = ErrorSearch::run(all, second);
        FUZZ_CHECK(first.report() == second.report());
        FUZZ_CHECK(markersOf(first) == markersOf(second));
        FUZZ_CHECK(a.badLines == b.badLines && a.addressFindings == b.addressFindings &&
                   a.repeatedPairs == b.repeatedPairs && a.linesAfterEnd == b.linesAfterEnd &&
                   a.endRecordMissing == b.endRecordMissing && a.ran == b.ran);
        // Run again on the same host: what the first run left must not change the second.
        ErrorSearch::run(all, first);
        FUZZ_CHECK(first.report() == second.report());
        FUZZ_CHECK(markersOf(first) == markersOf(second));
        if (!a.ran)
            FUZZ_CHECK(first.lineCount() < 2);

        // Cancelled at a poll the input chooses.
        if (size > 0) {
            BufferSearchHost cancelled(bytes);
            cancelled.setCancelAtPoll(data[0] % 64 + 1);
            ErrorSearch::run(all, cancelled);
        }
    }
    // A document of one line has no checks to compare.
    BufferSearchHost probe(bytes);
    if (probe.lineCount() >= 2 && probe.lineCount() <= 24)
        compareWithEveryPair(bytes);
    return 0;
}
