// The whole-file error search: golden reports, host calls and markers, and the repeated-lines
// check against the plain comparison of every pair.
#include "editor/editorview.h"
#include "plainrepeats.h"
#include "search/core/buffersearchhost.h"
#include "search/core/errorsearch.h"
#include "search/core/plainrecord.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kalvo {
namespace {

std::string fixturePath(const std::string& name) {
    return std::string(KALVO_FIXTURES) + "/search/" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

SearchOptions checks(bool lines, bool gaps, bool repeats,
                     HexDataFormat format = HexDataFormat::Words3FFF) {
    SearchOptions o;
    o.lineByLine = lines;
    o.missingLines = gaps;
    o.repeatedLines = repeats;
    o.dataFormat = format;
    return o;
}

struct GoldenCase {
    const char* name; // the report is <name>.report next to <fixture>.hex
    const char* fixture;
    SearchOptions options;
    std::int64_t cancelAtPoll;
};

// Fixtures cover the report's edge cases; set KALVO_UPDATE_GOLDEN=1 to rewrite the reports
// (then read every changed line before committing).
const GoldenCase kGolden[] = {
    {"clean", "clean", checks(true, true, true), 0},
    {"no-end", "no-end", checks(true, true, true), 0},
    {"end-lower-blanks", "end-lower-blanks", checks(true, true, true), 0},
    {"after-end", "after-end", checks(true, true, true), 0},
    {"one-line", "one-line", checks(true, true, true), 0},
    {"two-line", "two-line", checks(true, true, true), 0},
    {"addresses", "addresses", checks(true, true, true), 0},
    {"repeats", "repeats", checks(true, true, true), 0},
    {"bad-lines-3fff", "bad-lines", checks(true, false, false), 0},
    {"bad-lines-ffff", "bad-lines", checks(true, false, false, HexDataFormat::WordsFFFF), 0},
    // 14 lines: polls 1-14 are the line-by-line check, 15-27 the missing-lines check.
    {"cancel-lines", "addresses", checks(true, true, true), 3},
    {"cancel-gaps", "addresses", checks(true, true, true), 17},
    // 11 lines: polls 1-10 are the missing-lines check; then the first data line polls once
    // and once more after its first pair.
    {"cancel-repeats", "repeats", checks(false, true, true), 10 + 2},
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

class GoldenReport : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenReport, MatchesByteForByte) {
    const GoldenCase& c = GetParam();
    BufferSearchHost host(readFile(fixturePath(std::string(c.fixture) + ".hex")));
    host.setCancelAtPoll(c.cancelAtPoll);
    const SearchSummary summary = ErrorSearch::run(c.options, host);
    const std::string goldenPath = fixturePath(std::string(c.name) + ".report");
    if (std::getenv("KALVO_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath, std::ios::binary) << host.report();
        GTEST_SKIP() << "rewrote " << goldenPath;
    }
    EXPECT_EQ(host.report(), readFile(goldenPath));
    EXPECT_EQ(summary.cancelled, c.cancelAtPoll > 0);
    EXPECT_FALSE(host.cancelEnabled());
    EXPECT_EQ(host.currentAction(), "");
    EXPECT_EQ(host.progress(), 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenReport, testing::ValuesIn(kGolden), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == '-')
            ch = '_';
    return n;
});

TEST(ErrorSearch, CancelSkipsTheRemainingChecksAndWritesTheClosingLines) {
    BufferSearchHost host(readFile(fixturePath("addresses.hex")));
    host.setCancelAtPoll(17);
    ErrorSearch::run(checks(true, true, true), host);
    const std::string& r = host.report();
    EXPECT_EQ(r.find(SearchTexts::RepeatedLinesHeader), std::string::npos);
    const std::string tail = std::string(SearchTexts::Cancelled) +
                             std::string(SearchTexts::ClosingRule) +
                             std::string(SearchTexts::Finished);
    ASSERT_GE(r.size(), tail.size());
    EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
    EXPECT_EQ(host.polls(), 17);
}

TEST(ErrorSearch, NoDocumentWarnsAndLeavesTheReport) {
    class NoDocument : public BufferSearchHost {
    public:
        NoDocument() : BufferSearchHost(":00000001FF\n") {}
        bool documentAvailable() const override { return false; }
    } host;
    host.appendReport("earlier report");
    const SearchSummary summary = ErrorSearch::run(checks(true, true, true), host);
    EXPECT_FALSE(summary.ran);
    EXPECT_EQ(host.report(), "earlier report");
    ASSERT_EQ(host.warnings().size(), 1u);
    EXPECT_EQ(host.warnings()[0].first, "Kalvo v 1.2");
    EXPECT_EQ(host.warnings()[0].second, "Произошла ошибка при выполнении операции!");
    EXPECT_FALSE(host.cancelEnabled());
    EXPECT_EQ(host.polls(), 0);
}

TEST(ErrorSearch, OneLineDocumentClearsTheReportAndRunsNothing) {
    BufferSearchHost host(":00000001FE");
    host.appendReport("earlier report");
    const SearchSummary summary = ErrorSearch::run(checks(true, true, true), host);
    EXPECT_FALSE(summary.ran);
    EXPECT_EQ(host.report(), "");
    EXPECT_FALSE(host.cancelEnabled());
    EXPECT_EQ(host.polls(), 0);
    EXPECT_EQ(host.markers(0), 0u);
}

// A host that records the findings it is told of; interactive or not.
class NotingHost : public BufferSearchHost {
public:
    NotingHost(std::string bytes, bool interactive)
        : BufferSearchHost(std::move(bytes)), m_interactive(interactive) {}
    bool interactive() const override { return m_interactive; }
    void noteFinding(const SearchFinding& f) override {
        findings.push_back(f);
        lastPieces.push_back(lastPiece);
    }
    void appendReport(const std::string& text) override {
        lastPiece = text;
        BufferSearchHost::appendReport(text);
    }
    void beforeClosingLines() override {
        ++closings;
        reportAtClosing = report();
    }

    std::vector<SearchFinding> findings;
    std::vector<std::string> lastPieces; // the report's piece just before each finding
    std::string lastPiece;
    std::string reportAtClosing;
    int closings = 0;

private:
    bool m_interactive;
};

// A host that shows nothing during a run (the command line) gets the same report and findings
// with no progress and no polls; every finding is told right after its own line.
TEST(ErrorSearch, FindingsAreToldAndAQuietHostGetsTheSameReport) {
    for (const GoldenCase& c : kGolden) {
        if (c.cancelAtPoll > 0)
            continue;
        SCOPED_TRACE(c.name);
        const std::string bytes = readFile(fixturePath(std::string(c.fixture) + ".hex"));
        NotingHost live(bytes, true);
        NotingHost quiet(bytes, false);
        const SearchSummary s = ErrorSearch::run(c.options, live);
        ErrorSearch::run(c.options, quiet);
        EXPECT_EQ(quiet.report(), live.report());
        EXPECT_EQ(quiet.polls(), 0);
        EXPECT_EQ(quiet.progress(), 0);
        ASSERT_EQ(quiet.findings.size(), live.findings.size());
        const std::int64_t total = (s.endRecordMissing ? 1 : 0) + s.linesAfterEnd + s.badLines +
                                   s.addressFindings + s.repeatedPairs;
        EXPECT_EQ(static_cast<std::int64_t>(live.findings.size()), total);
        for (std::size_t k = 0; k < live.findings.size(); ++k) {
            const SearchFinding& f = live.findings[k];
            EXPECT_EQ(quiet.findings[k].kind, f.kind);
            EXPECT_EQ(quiet.findings[k].line, f.line);
            EXPECT_EQ(quiet.findings[k].otherLine, f.otherLine);
            // The piece told last names the finding's lines, 1-based.
            const std::string& piece = live.lastPieces[k];
            if (f.line >= 0) {
                EXPECT_NE(piece.find(std::to_string(f.line + 1)), std::string::npos) << piece;
            }
            if (f.otherLine >= 0) {
                EXPECT_NE(piece.find(std::to_string(f.otherLine + 1)), std::string::npos) << piece;
            }
        }
        // Told once a run has two lines or more, before the closing lines.
        const bool ran = live.lineCount() > 1;
        EXPECT_EQ(live.closings, ran ? 1 : 0);
        if (ran) {
            EXPECT_TRUE(live.report().starts_with(live.reportAtClosing));
            EXPECT_EQ(live.report().substr(live.reportAtClosing.size()),
                      "\n--------------------------\nПроверка завершена\n");
        }
    }
    NotingHost cancelled(readFile(fixturePath("addresses.hex")), true);
    cancelled.setCancelAtPoll(3);
    ErrorSearch::run(checks(true, true, true), cancelled);
    EXPECT_EQ(cancelled.closings, 0);
}

TEST(ErrorSearch, MarksBadLinesAndClearsGoodAndEmptyOnes) {
    // Lines: bad, good (marked before), empty (marked before), blanks (bad), good (unmarked).
    BufferSearchHost host(":00000001FE\n:00000001FF\n\n  \n:020000040000FA");
    host.addMarker(1, kMarkerErrorCircle);
    host.addMarker(2, 3);
    host.addMarker(4, 0); // a marker of another kind on a good line goes too: every marker
    ErrorSearch::run(checks(true, false, false), host);
    const std::uint32_t error = (1u << kMarkerErrorCircle) | (1u << kMarkerErrorBackground);
    EXPECT_EQ(host.markers(0), error);
    EXPECT_EQ(host.markers(1), 0u);
    EXPECT_EQ(host.markers(2), 0u);
    EXPECT_EQ(host.markers(3), error);
    EXPECT_EQ(host.markers(4), 0u);
}

TEST(ErrorSearch, SummaryCountsWhatTheReportSays) {
    BufferSearchHost host(readFile(fixturePath("addresses.hex")));
    const SearchSummary s = ErrorSearch::run(checks(true, true, true), host);
    EXPECT_TRUE(s.ran);
    EXPECT_FALSE(s.endRecordMissing);
    EXPECT_EQ(s.badLines, 2);
    EXPECT_EQ(s.addressFindings, 3);
    EXPECT_EQ(s.repeatedPairs, 0);
    EXPECT_TRUE(s.anythingFound());
    EXPECT_EQ(host.progressMaximum(), 13);

    BufferSearchHost clean(readFile(fixturePath("clean.hex")));
    EXPECT_FALSE(ErrorSearch::run(checks(true, true, true), clean).anythingFound());
}

// The caption names the check in progress and is cleared when that check ends (the repeated-lines
// check keeps it until the run closes); each check starts with the progress back at 0.
TEST(ErrorSearch, EachCheckStartsAtZeroProgressAndClearsItsCaption) {
    class Recording : public BufferSearchHost {
    public:
        using BufferSearchHost::BufferSearchHost;
        void setCurrentAction(const std::string& text) override {
            captions.push_back(text + " @" + std::to_string(progress()));
            BufferSearchHost::setCurrentAction(text);
        }
        std::vector<std::string> captions;
    };
    Recording host(readFile(fixturePath("addresses.hex"))); // 14 lines
    ErrorSearch::run(checks(true, true, true), host);
    const std::vector<std::string> expected = {
        "Построчная проверка @0",       " @13", "Поиск пропущенных строк @0", " @13",
        "Поиск повторяющихся строк @0", " @0",
    };
    EXPECT_EQ(host.captions, expected);
}

struct LengthCase {
    const char* name;
    std::string document;
    SearchOptions options;
    std::string section; // the selected check's header, findings and total
};

// Which lines are long enough to take part: the missing-lines check skips a pair when either
// line has 10 characters or fewer; a line of 9 characters already holds a record type.
TEST(ErrorSearch, LineLengthsAtTheLimitsOfTheChecks) {
    const LengthCase cases[] = {
        {"ten characters are not compared", ":000000000\n:001000000\n", checks(false, true, false),
         "**** Поиск пропущенных строк ****\n"
         "\nОшибок не обнаружено\n\n++++++++++++++++++++\n\n"},
        {"eleven characters are compared", ":0000000000\n:0010000000\n", checks(false, true, false),
         "**** Поиск пропущенных строк ****\n"
         "    Нарушена последовательность адресов в строках 1, 2\n"
         "\nПри проверке найдено 1 возможных ошибок\n\n++++++++++++++++++++\n\n"},
        {"nine characters make a data record", ":00000000\n:00000000\n", checks(false, false, true),
         "** Поиск повторяющихся строк **\n"
         "    Данные в строках 1 и 2 одинаковы\n"
         "\nПри проверке найдено 1 ошибок\n\n++++++++++++++++++++\n\n"},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        BufferSearchHost host(c.document);
        ErrorSearch::run(c.options, host);
        EXPECT_EQ(host.report(), std::string(SearchTexts::NoEndRecord) + "\n" + c.section +
                                     std::string(SearchTexts::ClosingRule) +
                                     std::string(SearchTexts::Finished));
    }
}

struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(BufferSearchHost, SplitsLinesAsTheEditorDoes) {
    const SplitCase cases[] = {
        {"empty", "", {""}},
        {"no line end", "abc", {"abc"}},
        {"LF", "a\nb", {"a", "b"}},
        {"CR LF, trailing", "a\r\nb\r\n", {"a", "b", ""}},
        {"lone CR", "a\rb", {"a", "b"}},
        {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF LF", "\r\r\n\n", {"", "", "", ""}},
        {"NUL bytes kept", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
        {"trailing lone CR", "x\r", {"x", ""}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        BufferSearchHost host(c.bytes);
        ASSERT_EQ(host.lineCount(), static_cast<int>(c.lines.size()));
        for (std::size_t k = 0; k < c.lines.size(); ++k)
            EXPECT_EQ(host.lineText(static_cast<int>(k)), c.lines[k]);
        EXPECT_EQ(host.lineText(host.lineCount()), "");
        EXPECT_EQ(host.lineText(-1), "");
    }
}

TEST(BufferSearchHost, LoneCarriageReturnsAcrossALargeDocument) {
    std::string bytes(200000, '\r');
    bytes += "x\n";
    BufferSearchHost host(bytes);
    EXPECT_EQ(host.lineCount(), 200002);
    EXPECT_EQ(host.lineText(200000), "x");
}

// Line ends fall at every offset of the indexer's 64-byte blocks, in every combination.
TEST(BufferSearchHost, SplitsRandomLineEndsLikeThePlainRule) {
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = rng() % 300;
        std::string bytes;
        for (std::size_t k = 0; k < n; ++k)
            bytes += "\r\nab"[rng() % (round % 2 ? 4 : 3)];
        std::vector<std::string> expected(1);
        for (std::size_t k = 0; k < n; ++k) {
            if (bytes[k] == '\r' || bytes[k] == '\n') {
                if (bytes[k] == '\r' && k + 1 < n && bytes[k + 1] == '\n')
                    ++k;
                expected.emplace_back();
            } else {
                expected.back() += bytes[k];
            }
        }
        SCOPED_TRACE(testing::PrintToString(bytes));
        BufferSearchHost host(bytes);
        ASSERT_EQ(host.lineCount(), static_cast<int>(expected.size()));
        for (std::size_t k = 0; k < expected.size(); ++k)
            ASSERT_EQ(host.lineText(static_cast<int>(k)), expected[k]) << "line " << k;
    }
}

// Records of 16 data bytes take a path of their own: edit each character of some to every kind
// of character and compare with the analyser, both ways.
TEST(PlainRecord, FullRecordsEditedAtEveryCharacterAgreeWithTheAnalyser) {
    const std::string records[] = {
        ":10000000070221043B0655086F0A890CA30EBD1098",
        ":10FFF000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F11",
        ":100010000e03280542075c09760b900daa0fc41148",
        ":1000000400000000000000000000000000000000EC",
        ":10000000070221043B0655086F0A890CA30EBD1099", // checksum off by one
    };
    static constexpr char alphabet[] = "0123456789ABCDEFabcdefGg:x \xD0";
    for (const std::string& record : records) {
        ASSERT_EQ(record.size(), 43u);
        for (HexDataFormat f : {HexDataFormat::Words3FFF, HexDataFormat::WordsFFFF}) {
            ASSERT_EQ(IsPlainGoodRecord(record, f), CheckHexLine(record, f).Flags == 0) << record;
            for (std::size_t at = 0; at < record.size(); ++at) {
                for (const char* c = alphabet; *c; ++c) {
                    std::string line = record;
                    line[at] = *c;
                    EXPECT_EQ(IsPlainGoodRecord(line, f), CheckHexLine(line, f).Flags == 0)
                        << line << (f == HexDataFormat::Words3FFF ? " 3fff" : " ffff");
                }
            }
            // An edit breaks the checksum, which would hide a wrong high byte: each data byte
            // in turn takes values at the data-word limit, with the checksum made to match.
            for (int d = 0; d < 16; ++d) {
                for (unsigned v : {0x00u, 0x3Fu, 0x40u, 0x80u, 0xFFu}) {
                    std::vector<unsigned> bytes = {16, 0x12, 0x30, 0};
                    for (int k = 0; k < 16; ++k)
                        bytes.push_back(k == d ? v : 0x21);
                    unsigned sum = 0;
                    for (unsigned x : bytes)
                        sum += x;
                    bytes.push_back((0x100 - sum % 256) % 256);
                    std::string line = ":";
                    for (unsigned x : bytes) {
                        char pair[3];
                        std::snprintf(pair, sizeof pair, "%02X", x);
                        line += pair;
                    }
                    EXPECT_EQ(IsPlainGoodRecord(line, f), CheckHexLine(line, f).Flags == 0)
                        << line << (f == HexDataFormat::Words3FFF ? " 3fff" : " ffff");
                }
            }
        }
    }
}

// A small document from a pool made to repeat: equal records in other case or with blanks,
// equal non-data records, short and empty lines, all with mixed line ends.
std::pair<std::string, std::vector<std::string>> randomDocument(std::mt19937& rng,
                                                                int moreLines = 0) {
    static const std::vector<std::string> pool = {
        ":10000000070221043B0655086F0A890CA30EBD1098",
        ":10000000070221043b0655086f0a890ca30ebd1098",
        "  :10000000070221043B0655086F0A890CA30EBD1098 ",
        ":100010000E03280542075C09760B900DAA0FC41148",
        ":020000040000FA",
        ":00000001FF",
        "\t:100010000E03280542075C09760B900DAA0FC41148",
        "x1234567000",
        "xy",
        "",
        "   ",
        ":10000000070221043B0655086F0A890CA30EBD1099",
    };
    static const char* ends[] = {"\n", "\r\n", "\r"};
    const int n = static_cast<int>(rng() % 14) + moreLines;
    std::vector<std::string> lines;
    std::string bytes;
    for (int k = 0; k < n; ++k) {
        lines.push_back(pool[rng() % pool.size()]);
        bytes += lines.back();
        // A lone CR before an empty line ended by LF would read as one CR LF.
        const bool afterCr = !bytes.empty() && bytes.back() == '\r';
        bytes += ends[afterCr && lines.back().empty() ? 1 + rng() % 2 : rng() % 3];
    }
    lines.emplace_back();
    return {bytes, lines};
}

TEST(RepeatedLinesCheck, AgreesWithComparingEveryPair) {
    std::mt19937 rng(7);
    for (int round = 0; round < 420; ++round) {
        // The last rounds are longer than the distance the check hashes ahead of its lookups.
        auto [bytes, lines] = randomDocument(rng, round < 400 ? 0 : 17);
        SCOPED_TRACE(testing::Message() << "document " << testing::PrintToString(bytes));
        if (lines.size() < 2)
            continue;

        BufferSearchHost bare(bytes);
        ErrorSearch::run(checks(false, false, false), bare);
        const std::string& frame = bare.report(); // end-record part, "\n", closing lines
        const std::size_t closing = frame.rfind(SearchTexts::ClosingRule);
        auto expected = [&](const std::string& section) {
            return frame.substr(0, closing) + section + frame.substr(closing);
        };

        std::int64_t plainPolls = 0;
        const std::string plain = plainRepeatedLines(lines, 0, plainPolls);
        BufferSearchHost host(bytes);
        const SearchSummary summary = ErrorSearch::run(checks(false, false, true), host);
        ASSERT_EQ(host.report(), expected(plain));
        std::int64_t plainPairs = 0;
        for (auto at = plain.find(SearchTexts::RepeatHead); at != std::string::npos;
             at = plain.find(SearchTexts::RepeatHead, at + 1))
            ++plainPairs;
        EXPECT_EQ(summary.repeatedPairs, plainPairs);
        // One poll per data line and one after each pair.
        const auto dataLines = std::count_if(
            lines.begin(), lines.end(), [](const std::string& l) { return isData(normalise(l)); });
        EXPECT_EQ(host.polls(), dataLines + plainPairs);

        // Every report a cancelled run leaves is one the full comparison could leave too.
        std::set<std::string> plainCancelled;
        for (std::int64_t k = 1; k <= plainPolls; ++k) {
            std::int64_t ignored = 0;
            plainCancelled.insert(expected(plainRepeatedLines(lines, k, ignored)));
        }
        const std::int64_t polls = host.polls();
        for (std::int64_t k = 1; k <= polls; ++k) {
            BufferSearchHost cancelled(bytes);
            cancelled.setCancelAtPoll(k);
            ErrorSearch::run(checks(false, false, true), cancelled);
            EXPECT_TRUE(plainCancelled.count(cancelled.report())) << "cancel at poll " << k;
        }
    }
}

// The check sizes its table from the data lines the end-record pass counted; a document that
// gains data lines in between must still get every pair, not a full table.
TEST(RepeatedLinesCheck, DocumentThatGainsDataLinesMidRun) {
    class Swapping : public BufferSearchHost {
    public:
        Swapping(std::string before, std::string after)
            : BufferSearchHost(std::move(before)), m_after(std::move(after)) {}
        std::string_view lineView(int line, std::string& scratch) const override {
            return m_swapped ? m_after.lineView(line, scratch)
                             : BufferSearchHost::lineView(line, scratch);
        }
        void setCurrentAction(const std::string& text) override {
            m_swapped = m_swapped || text == SearchTexts::RepeatedLinesTitle;
            BufferSearchHost::setCurrentAction(text);
        }

    private:
        BufferSearchHost m_after;
        bool m_swapped = false;
    };
    std::string blank;
    std::string data;
    for (int k = 0; k < 200; ++k) {
        blank += "\n";
        char line[64];
        std::snprintf(line, sizeof line, ":10%04X00%032X00\n", (k % 150) * 16, k % 150);
        data += line;
    }
    Swapping host(blank, data);
    BufferSearchHost plain(data);
    const SearchSummary s = ErrorSearch::run(checks(false, false, true), host);
    ErrorSearch::run(checks(false, false, true), plain);
    EXPECT_EQ(s.repeatedPairs, 50);
    const std::string& r = host.report();
    const std::string& p = plain.report();
    EXPECT_EQ(r.substr(r.find(SearchTexts::RepeatedLinesHeader)),
              p.substr(p.find(SearchTexts::RepeatedLinesHeader)));
}

TEST(RepeatedLinesCheck, ManyEqualLinesAreReportedInOrder) {
    // 300 equal records give 44,850 pairs, each after its first number, then its second.
    std::string bytes;
    for (int k = 0; k < 300; ++k)
        bytes += ":10000000070221043B0655086F0A890CA30EBD1098\n";
    BufferSearchHost host(bytes);
    const SearchSummary s = ErrorSearch::run(checks(false, false, true), host);
    EXPECT_EQ(s.repeatedPairs, 300 * 299 / 2);
    const std::string& r = host.report();
    const auto first = r.find("    Данные в строках 1 и 2 одинаковы\n");
    const auto second = r.find("    Данные в строках 1 и 3 одинаковы\n");
    const auto last = r.find("    Данные в строках 299 и 300 одинаковы\n");
    EXPECT_LT(first, second);
    EXPECT_LT(second, last);
    EXPECT_NE(last, std::string::npos);
}

} // namespace
} // namespace kalvo
