// Bytes found and replaced only inside the data of data records: byte boundaries, records that
// follow on (also over extended address records), the parse of the needle, and replacements
// that leave every changed record with its right checksum.
#include "hex/datafind.h"
#include "hex/hexline.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kalvo {
namespace {

// A sound record line (no line end) with the given address, type and data digits.
std::string Rec(unsigned address, int type, const std::string& data) {
    // The checksum is the two's complement of the low byte of the sum of count, both address
    // bytes, type and data; for Rec(0, 1, "") the sum is 1 and the line is :00000001FF.
    const unsigned count = unsigned(data.size() / 2);
    unsigned sum = count + (address >> 8) + (address & 0xFF) + unsigned(type);
    for (std::size_t i = 0; i < data.size(); i += 2)
        sum += unsigned(std::stoul(data.substr(i, 2), nullptr, 16));
    // head holds the colon, two count digits, four address digits and two type digits plus the
    // terminator, so every address passed here stays within four digits.
    char head[16];
    char tail[4];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", count, address, type);
    std::snprintf(tail, sizeof tail, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return head + data + tail;
}

// Every line, the last included, is followed by eol, so the text always ends with a line end.
std::string Lines(const std::vector<std::string>& lines, const char* eol = "\r\n") {
    std::string text;
    for (const std::string& l : lines)
        text += l + eol;
    return text;
}

// A place in the text: data byte `byte` of line `line` (its digits start at column 9).
struct At {
    int line;
    int byte;
};

// Steps over at.line LF characters, so it works only for LF or CR LF ends and lines that start
// with their colon; column 9 is just after the colon, count, address and type.
std::size_t PositionOf(const std::string& text, At at) {
    std::size_t pos = 0;
    for (int l = 0; l < at.line; ++l)
        pos = text.find('\n', pos) + 1;
    return pos + 9 + 2 * std::size_t(at.byte);
}

// matches lists each expected hit as a pair of places, first byte and one past the last; the
// second place may lie in a later record.
struct FindCase {
    const char* name;
    std::vector<std::string> lines;
    const char* needle;
    std::vector<std::pair<At, At>> matches; // first byte, one past the last byte
};

class DataFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(DataFind, MatchesWholeDataBytesOnly) {
    const FindCase& c = GetParam();
    const std::string text = Lines(c.lines);
    const auto needle = ParseHexBytes(c.needle);
    ASSERT_TRUE(needle);
    const DataFinder finder(*needle);
    std::vector<DataMatch> want;
    for (const auto& [from, to] : c.matches)
        want.push_back({PositionOf(text, from), PositionOf(text, to), false});
    std::vector<DataMatch> got;
    // got collects, in order, every match forEach reports over the whole text.
    finder.forEach(text, 0, text.size(), [&](const DataMatch& m) { got.push_back(m); });
    EXPECT_EQ(got, want);
    EXPECT_EQ(finder.count(text, 0, text.size()), want.size());
    // Counted in slices that go on after the last match of the one before, as the find bar
    // counts: the same matches whatever the slice size.
    for (std::size_t slice : {1u, 7u, 50u}) {
        std::size_t total = 0;
        // Each slice runs from begin for slice characters, but next moves past the end of any
        // match reported, which may lie beyond end when the match runs into later records, so no
        // match is counted twice.
        for (std::size_t begin = 0; begin < text.size();) {
            std::size_t next = std::min(text.size(), begin + slice);
            const std::size_t end = next;
            finder.forEach(text, begin, end, [&](const DataMatch& m) {
                ++total;
                next = std::max(next, m.end);
            });
            begin = next;
        }
        EXPECT_EQ(total, want.size()) << "slices of " << slice;
    }
}

// Sixteen data bytes ending in AB, so AB is data byte 15 and a record at 0x10 follows straight on.
const std::string k16 = "000102030405060708090A0B0C0D0EAB";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DataFind, ::testing::Values(
    // "13F33F00": the digits 3F also straddle bytes 13 and F3; the address 3F00 and the
    // checksum hold them too.
    FindCase{"ByteBoundariesOnly", {Rec(0x3F00, 0, "13F33F00")}, "3F", {{{0, 2}, {0, 3}}}},
    FindCase{"CutShortIsNoRecord", {":0400000013f33f00", ":00000001FF"}, "3f", {}},
    FindCase{"LowerCaseDataMatches", {":0400000013f33f0076"}, "3f 00", {{{0, 2}, {0, 4}}}},
    FindCase{"NotInOtherRecords", {Rec(0, 4, "3F3F"), Rec(0, 0, "3F"), Rec(0, 1, "")}, "3F",
             {{{1, 0}, {1, 1}}}},
    FindCase{"AcrossRecordsThatFollowOn", {Rec(0, 0, k16), Rec(0x10, 0, "CD00")}, "AB CD",
             {{{0, 15}, {1, 1}}}},
    FindCase{"LongNeedleOverThreeRecords", {Rec(0, 0, "0102"), Rec(2, 0, "03"), Rec(3, 0, "0405")},
             "0203 0405", {{{0, 1}, {2, 2}}}},
    FindCase{"NotOverAGap", {Rec(0, 0, k16), Rec(0x12, 0, "CD00")}, "ABCD", {}},
    FindCase{"NotBackwards", {Rec(0x10, 0, "00AB"), Rec(0x00, 0, "CD00")}, "ABCD", {}},
    FindCase{"NotOverAnotherLine", {Rec(0, 0, "00AB"), "", Rec(2, 0, "CD00")}, "ABCD", {}},
    FindCase{"NotOverABadRecord", {Rec(0, 0, "00AB"), ":02000200CDG0FF", Rec(2, 0, "CD00")}, "ABCD", {}},
    FindCase{"OverTheNextLinearPage",
             {Rec(0, 4, "0000"), Rec(0xFFFE, 0, "00AB"), Rec(0, 4, "0001"), Rec(0, 0, "CD00")},
             "ABCD", {{{1, 1}, {3, 1}}}},
    FindCase{"NotIntoAnotherPage",
             {Rec(0, 4, "0000"), Rec(0xFFFE, 0, "00AB"), Rec(0, 4, "0002"), Rec(0, 0, "CD00")},
             "ABCD", {}},
    // Without an 04 record in between, 0x10000 is no 16-bit address: nothing follows on.
    FindCase{"NotRoundALinearPage", {Rec(0xFFFE, 0, "00AB"), Rec(0, 0, "CD00")}, "ABCD", {}},
    // Segment offsets wrap within their 64 KiB: byte 0 follows byte 0xFFFF.
    FindCase{"RoundASegment", {Rec(0, 2, "1000"), Rec(0xFFFE, 0, "00AB"), Rec(0, 0, "CD00")},
             "ABCD", {{{1, 1}, {2, 1}}}},
    FindCase{"WithoutOverlap", {Rec(0, 0, "AAAAAAAAAA")}, "AAAA", {{{0, 0}, {0, 2}}, {{0, 2}, {0, 4}}}},
    FindCase{"WithoutOverlapAcrossRecords", {Rec(0, 0, "AAAAAA"), Rec(3, 0, "AAAAAA")}, "AAAA",
             {{{0, 0}, {0, 2}}, {{0, 2}, {1, 1}}, {{1, 1}, {1, 3}}}},
    FindCase{"ChecksumAlreadyWrongStillData", {":0200000012346F"}, "1234", {{{0, 0}, {0, 2}}}},
    FindCase{"TrailingJunkIsNoRecord", {Rec(0, 0, "1234") + "x"}, "1234", {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(DataFind, LineEndsOfEveryKind) {
    for (const char* eol : {"\n", "\r", "\r\n"}) {
        // The same two records with each kind of line end; ABCD spans them, AB at the end of the
        // first record and CD at the start of the second.
        const std::string text = Lines({Rec(0, 0, "00AB"), Rec(2, 0, "CD00")}, eol);
        const DataFinder finder(*ParseHexBytes("ABCD"));
        const auto m = finder.find(text, 0, text.size());
        ASSERT_TRUE(m) << "line end " << int(eol[0]);
        EXPECT_EQ(text.substr(m->start, 2), "AB");
        EXPECT_EQ(text.substr(m->end - 2, 2), "CD");
        // pieces splits the match that starts at m->start into one digit span for each record it
        // touches.
        const auto pieces = finder.pieces(text, m->start);
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(text.substr(pieces[0].start, pieces[0].end - pieces[0].start), "AB");
        EXPECT_EQ(text.substr(pieces[1].start, pieces[1].end - pieces[1].start), "CD");
    }
}

TEST(DataFind, NeedleParse) {
    using V = std::vector<std::uint8_t>;
    // Blanks and tabs may separate or surround bytes but not split one; an all-blank needle parses
    // to an empty byte list rather than failing, and a colon is not a digit.
    EXPECT_EQ(ParseHexBytes("3FFF"), V({0x3F, 0xFF}));
    EXPECT_EQ(ParseHexBytes(" 3f\tff  00 "), V({0x3F, 0xFF, 0x00}));
    EXPECT_EQ(ParseHexBytes("   "), V());
    EXPECT_FALSE(ParseHexBytes("3FF"));  // half a byte
    EXPECT_FALSE(ParseHexBytes("3 FF")); // a byte split
    EXPECT_FALSE(ParseHexBytes("3G"));
    EXPECT_FALSE(ParseHexBytes(":10"));
}

TEST(DataFind, NextAndPreviousWrapRoundTheText) {
    // 3F occurs as data at (0,0), (1,1), (2,0) and (2,1); the 3F inside the second record's
    // address 003F must not count.
    const std::string text =
        Lines({Rec(0, 0, "3F00"), Rec(0x3F, 0, "113F"), Rec(0x100, 0, "3F3F")});
    const DataFinder finder({0x3F});
    const std::size_t a = PositionOf(text, {0, 0});
    const std::size_t b = PositionOf(text, {1, 1});
    const std::size_t c = PositionOf(text, {2, 0});
    const std::size_t d = PositionOf(text, {2, 1});
    // The cases expect next to give the first match starting at or after the position and previous
    // the last one ending at or before it, each going round to the other end of the text with
    // wrapped set when none is left that way.
    EXPECT_EQ(finder.next(text, 0), (DataMatch{a, a + 2, false}));
    EXPECT_EQ(finder.next(text, a + 1), (DataMatch{b, b + 2, false}));
    EXPECT_EQ(finder.next(text, d + 1), (DataMatch{a, a + 2, true}));
    EXPECT_EQ(finder.previous(text, d), (DataMatch{c, c + 2, false}));
    EXPECT_EQ(finder.previous(text, b + 1), (DataMatch{a, a + 2, false}));
    EXPECT_EQ(finder.previous(text, a), (DataMatch{d, d + 2, true}));
    // With no match anywhere, both directions give nothing rather than a wrapped result.
    EXPECT_FALSE(DataFinder({0x77}).next(text, 0));
    EXPECT_FALSE(DataFinder({0x77}).previous(text, text.size()));
}

TEST(DataFind, PreviousAcrossItsScanBlocks) {
    std::vector<std::string> lines(6000, Rec(0, 0, "00000000000000000000000000000000"));
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = Rec(unsigned(i % 4096) * 16, 0, "00000000000000000000000000000000");
    lines[10] = Rec(160, 0, "000000000000000000000000000000A5");
    lines[5000] = Rec((5000 % 4096) * 16, 0, "A5000000000000000000000000000000");
    const std::string text = Lines(lines);
    const DataFinder finder({0xA5});
    const auto last = finder.previous(text, text.size());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->start, PositionOf(text, {5000, 0}));
    const auto before = finder.previous(text, last->start);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->start, PositionOf(text, {10, 15}));
    EXPECT_FALSE(before->wrapped);
}

struct ReplaceCase {
    const char* name;
    std::vector<std::string> lines;
    const char* needle;
    const char* replacement;
    std::vector<std::string> after;
    // matches counts needle hits; lines_changed counts records whose text changed, which can be
    // fewer when the replacement equals the bytes found.
    std::size_t matches;
    std::size_t lines_changed;
};

class DataReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(DataReplace, RewritesBytesAndTheChecksumOfEveryChangedRecord) {
    const ReplaceCase& c = GetParam();
    const std::string text = Lines(c.lines);
    const DataFinder finder(*ParseHexBytes(c.needle));
    const DataReplacement r = finder.replace(text, *ParseHexBytes(c.replacement), 0, text.size());
    std::string result = text;
    // The edits are folded into one span replacement and applied to a copy of the text.
    const SpanReplacement span = PairEditsAsSpan(text, r.edits);
    result.replace(span.start, span.end - span.start, span.text);
    EXPECT_EQ(result, Lines(c.after));
    EXPECT_EQ(r.matches, c.matches);
    EXPECT_EQ(r.lines, c.lines_changed);
    // Edits must come in rising position, each at least one digit pair after the one before.
    for (std::size_t i = 1; i < r.edits.size(); ++i)
        EXPECT_GE(r.edits[i].at, r.edits[i - 1].at + 2);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DataReplace, ::testing::Values(
    ReplaceCase{"OneRecord", {Rec(0, 0, "FF3F0000"), Rec(0, 1, "")}, "FF3F", "0000",
                {Rec(0, 0, "00000000"), Rec(0, 1, "")}, 1, 1},
    ReplaceCase{"TwiceInOneRecord", {Rec(0, 0, "FF3FFF3F")}, "FF3F", "0000",
                {Rec(0, 0, "00000000")}, 2, 1},
    ReplaceCase{"AcrossTwoRecords", {Rec(0, 0, "00FF"), Rec(2, 0, "3F00"), Rec(8, 0, "FF3F")},
                "ff 3f", "12 34",
                {Rec(0, 0, "0012"), Rec(2, 0, "3400"), Rec(8, 0, "1234")}, 2, 3},
    // Only the digits replaced are written anew, in upper case.
    ReplaceCase{"LowerCaseKeptElsewhere", {":04000000ab3fcd0045"}, "3f", "3e",
                {":04000000ab3Ecd0046"}, 1, 1},
    ReplaceCase{"SameBytesChangeNothing", {":02000000123497"}, "1234", "1234",
                {":02000000123497"}, 1, 0},
    // A changed record gets the checksum that goes with its new bytes, whatever it had.
    ReplaceCase{"WrongChecksumRecomputed", {":0200000012340F"}, "34", "35",
                {Rec(0, 0, "1235")}, 1, 1},
    ReplaceCase{"NothingFound", {Rec(0, 0, "1234")}, "5678", "0000", {Rec(0, 0, "1234")}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(DataReplace, EveryChangedLineChecksWell) {
    // An extended linear address record, then 64 eight-byte records that follow on from address 0,
    // then an end record.
    std::vector<std::string> lines{Rec(0, 4, "0000")};
    for (unsigned a = 0; a < 64; ++a)
        lines.push_back(Rec(a * 8, 0, a % 3 ? "FF3FFF3F013FFF3F" : "2811FF3F00000830"));
    lines.push_back(Rec(0, 1, ""));
    const std::string text = Lines(lines);
    const DataFinder finder(*ParseHexBytes("FF3F"));
    const DataReplacement r = finder.replace(text, *ParseHexBytes("0000"), 0, text.size());
    // The first pattern holds FF3F three times and the second once, so there are well over 64
    // hits.
    EXPECT_GT(r.matches, 64u);
    std::string result = text;
    const SpanReplacement span = PairEditsAsSpan(text, r.edits);
    result.replace(span.start, span.end - span.start, span.text);
    // Walks the result one CR LF at a time and requires every line, address and end records
    // included, to check with no flags under WordsFFFF.
    std::size_t pos = 0;
    while (pos < result.size()) {
        const std::size_t eol = result.find("\r\n", pos);
        EXPECT_EQ(CheckHexLine(result.substr(pos, eol - pos), HexDataFormat::WordsFFFF).Flags, 0u)
            << result.substr(pos, eol - pos);
        pos = eol + 2;
    }
    // No FF3F is left, and the zeros written make no new one.
    EXPECT_EQ(DataFinder({0xFF, 0x3F}).count(result, 0, result.size()), 0u);
}

TEST(DataReplace, OtherLengthsAreRefusedWithAReason) {
    // An empty text means the pair can be used; the needle is judged before the replacement, so
    // when both are unreadable the needle's problem is reported.
    EXPECT_EQ(DataReplaceProblem("FF 3F", "0000"), "");
    EXPECT_EQ(DataReplaceProblem("FF3F", "00"),
              "Замена в данных должна быть той же длины: искомых байтов 2, байтов замены 1");
    EXPECT_EQ(DataReplaceProblem("FF3F", ""),
              "Замена в данных должна быть той же длины: искомых байтов 2, байтов замены 0");
    EXPECT_EQ(DataReplaceProblem("FF3F", "00x0"), DataFindText::kReplacementNotBytes);
    EXPECT_EQ(DataReplaceProblem("F3F", "000"), DataFindText::kNotBytes);
    // replace() itself writes nothing for another length.
    const std::string text = Lines({Rec(0, 0, "FF3F")});
    EXPECT_TRUE(DataFinder({0xFF, 0x3F})
                    .replace(text, std::vector<std::uint8_t>{0}, 0, text.size())
                    .edits.empty());
}

} // namespace
} // namespace kalvo
