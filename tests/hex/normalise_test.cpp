// A document brought to its standard form: case, line ends and record lengths change, the
// memory it describes and every faulty line do not.
#include "../support/memoryimageoracle.h"
#include "hex/normalise.h"
#include "pic/imagecompare.h"
#include "pic/memoryimage.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kalvo {
namespace {

using test::ImageOfHex;

// kalvo-diff's verdict on two texts: empty when their memory is the same, else why not. A text
// with a faulty record has no image there; the oracle above still compares it.
std::string DiffOf(const std::string& before, const std::string& after) {
    // A text with no image returns empty, since there is nothing to compare. An output with no
    // image is reported with its 1-based line and the reason.
    HexReadError errorA, errorB;
    const std::optional<MemoryImage> a = MemoryImage::read(before, errorA);
    const std::optional<MemoryImage> b = MemoryImage::read(after, errorB);
    if (!a)
        return {};
    if (!b)
        return "the standard form has no image: line " + std::to_string(errorB.line + 1) + ", " +
               errorB.reason;
    // The per-range callback is a no-op; only the summary's count of differing ranges is used.
    const CompareSummary summary = CompareImages(*a, *b, CompareOptions{}, [](const DiffRange&) {});
    return summary.same() ? std::string() : std::to_string(summary.ranges) + " ranges differ";
}

// Builds a record whose checksum is correct. The checksum is the two's complement of the low byte
// of count, both address bytes, type and data. Rec(0, 1, "") sums to 1 and gives ":00000001FF".
// The outer mask turns a zero sum into 00 rather than 100.
std::string Rec(unsigned address, int type, const std::string& data) {
    const unsigned count = unsigned(data.size() / 2);
    unsigned sum = count + (address >> 8) + (address & 0xFF) + unsigned(type);
    for (std::size_t i = 0; i < data.size(); i += 2)
        sum += unsigned(std::stoul(data.substr(i, 2), nullptr, 16));
    char head[16];
    char tail[4];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", count, address, type);
    std::snprintf(tail, sizeof tail, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return head + data + tail;
}

// n bytes counting up from `from`, wrapping at FF; Bytes(16, 4) is "10111213".
std::string Bytes(unsigned from, unsigned n) {
    std::string s;
    char b[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", (from + i) & 0xFF);
        s += b;
    }
    return s;
}

struct NormaliseCase {
    const char* name;
    std::string text;
    NormaliseOptions options;
    std::string after;
    std::string message;
};

class Normalising : public ::testing::TestWithParam<NormaliseCase> {};

// The memory is checked twice, by the oracle and by the image comparison. The second Normalise
// must change nothing, so the form is stable.
TEST_P(Normalising, GivesTheStandardFormAndKeepsTheMemory) {
    const NormaliseCase& c = GetParam();
    const NormaliseResult r = Normalise(c.text, c.options);
    EXPECT_EQ(r.text, c.after);
    EXPECT_EQ(NormaliseMessage(r), c.message);
    EXPECT_EQ(ImageOfHex(r.text), ImageOfHex(c.text));
    EXPECT_EQ(DiffOf(c.text, r.text), "");
    // The standard form is its own standard form.
    EXPECT_EQ(Normalise(r.text, c.options).changed, 0u);
}

// The second field is the record length the form joins and splits towards.
const NormaliseOptions kLf{LineEndStyle::Lf, 0};
const NormaliseOptions kCrLf{LineEndStyle::CrLf, 0};
const NormaliseOptions kLf16{LineEndStyle::Lf, 16};
const NormaliseOptions kLf32{LineEndStyle::Lf, 32};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Normalising, ::testing::Values(
    NormaliseCase{"UpperCaseAndLf", ":0400000001020304f2\r\n:00000001FF\r\n", kLf,
                  ":0400000001020304F2\n:00000001FF\n", "Изменено строк: 2 из 3."},
    NormaliseCase{"AlreadyStandard", ":0400000001020304F2\r\n:00000001FF", kCrLf,
                  ":0400000001020304F2\r\n:00000001FF", "Документ уже в стандартном виде."},
    // Lone CRs and LFs are line ends too; the last line keeps having none.
    NormaliseCase{"MixedLineEnds", ":00000001FF\r:00000001FF\n:00000001FF", kCrLf,
                  ":00000001FF\r\n:00000001FF\r\n:00000001FF", "Изменено строк: 2 из 3."},
    NormaliseCase{"FaultyLinesLeft",
                  ":0400000001020304f3\n;comment\n\n:00000001ff\n", kCrLf,
                  ":0400000001020304f3\r\n;comment\r\n\r\n:00000001FF\r\n",
                  "Изменено строк: 4 из 5.\nСтрок с ошибками (оставлены как есть): 2."},
    NormaliseCase{"JoinedTo16",
                  Rec(0, 0, Bytes(0, 8)) + "\n" + Rec(8, 0, Bytes(8, 8)) + "\n" +
                  Rec(0x10, 0, Bytes(16, 4)) + "\n" + Rec(0, 1, "") + "\n", kLf16,
                  Rec(0, 0, Bytes(0, 16)) + "\n" + Rec(0x10, 0, Bytes(16, 4)) + "\n" +
                  Rec(0, 1, "") + "\n",
                  "Изменено строк: 3 из 5.\nСтрок стало: 4."},
    NormaliseCase{"SplitTo16OnBoundaries",
                  Rec(4, 0, Bytes(4, 16)) + "\n" + Rec(0x14, 0, Bytes(0x14, 16)) + "\n", kLf16,
                  Rec(4, 0, Bytes(4, 12)) + "\n" + Rec(0x10, 0, Bytes(0x10, 16)) + "\n" +
                  Rec(0x20, 0, Bytes(0x20, 4)) + "\n",
                  "Изменено строк: 2 из 3.\nСтрок стало: 4."},
    NormaliseCase{"NeverOverAGap",
                  Rec(0, 0, Bytes(0, 8)) + "\n" + Rec(0x0A, 0, Bytes(10, 6)) + "\n", kLf16,
                  Rec(0, 0, Bytes(0, 8)) + "\n" + Rec(0x0A, 0, Bytes(10, 6)) + "\n",
                  "Документ уже в стандартном виде."},
    NormaliseCase{"NeverOverAnotherLine",
                  Rec(0, 0, Bytes(0, 8)) + "\n:0G\n" + Rec(8, 0, Bytes(8, 8)) + "\n", kLf16,
                  Rec(0, 0, Bytes(0, 8)) + "\n:0G\n" + Rec(8, 0, Bytes(8, 8)) + "\n",
                  "Документ уже в стандартном виде.\nСтрок с ошибками (оставлены как есть): 1."},
    // The page ends at 0xFFFF: the run stops there, the next page is a run of its own.
    NormaliseCase{"NeverIntoTheNextPage",
                  Rec(0, 4, "0000") + "\n" + Rec(0xFFF8, 0, Bytes(0, 8)) + "\n" +
                  Rec(0, 4, "0001") + "\n" + Rec(0, 0, Bytes(8, 8)) + "\n" +
                  Rec(8, 0, Bytes(16, 8)) + "\n", kLf16,
                  Rec(0, 4, "0000") + "\n" + Rec(0xFFF8, 0, Bytes(0, 8)) + "\n" +
                  Rec(0, 4, "0001") + "\n" + Rec(0, 0, Bytes(8, 16)) + "\n",
                  "Изменено строк: 2 из 6.\nСтрок стало: 5."},
    NormaliseCase{"JoinedTo32",
                  Rec(0, 0, Bytes(0, 16)) + "\n" + Rec(0x10, 0, Bytes(16, 16)) + "\n" +
                  Rec(0x20, 0, Bytes(32, 16)), kLf32,
                  Rec(0, 0, Bytes(0, 32)) + "\n" + Rec(0x20, 0, Bytes(32, 16)),
                  "Изменено строк: 3 из 3.\nСтрок стало: 2."},
    NormaliseCase{"Split32To16", Rec(0, 0, Bytes(0, 32)) + "\r\n", kLf16,
                  Rec(0, 0, Bytes(0, 16)) + "\n" + Rec(0x10, 0, Bytes(16, 16)) + "\n",
                  "Изменено строк: 1 из 2.\nСтрок стало: 3."}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Normalising, FirstLineEndStyle) {
    // Takes the first line end found; a text without one yields CrLf.
    EXPECT_EQ(FirstLineEndStyle(":00000001FF\n:00\r\n"), LineEndStyle::Lf);
    EXPECT_EQ(FirstLineEndStyle(":00000001FF\r\n:00\n"), LineEndStyle::CrLf);
    EXPECT_EQ(FirstLineEndStyle(":00000001FF"), LineEndStyle::CrLf);
}

// Random files of every layout: records of 1 to 40 bytes, gaps, steps back, overlaps, pages,
// segments, lower case and broken lines. Whatever the options, the memory stays the same.
TEST(Normalising, KeepsTheMemoryOfRandomFiles) {
    // 60 seeds of 300 lines each, every text run through all four option sets.
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](unsigned n) {
            return unsigned(rng() % n);
        };
        std::string text;
        unsigned address = pick(64);
        for (int line = 0; line < 300; ++line) {
            const unsigned what = pick(100);
            std::string record;
            if (what < 3) {
                // Two random bytes, each from 00 to 02, select a page; the address then restarts
                // anywhere in it.
                record = Rec(0, 4, Bytes(pick(3), 1) + Bytes(pick(3), 1));
                address = pick(0x10000);
            } else if (what < 5) {
                // A type 2 record, one random byte followed by 00.
                record = Rec(0, 2, Bytes(pick(256), 1) + "00");
            } else if (what < 8) {
                record = ":04000000GG020304F2";
            } else if (what < 10) {
                record = "";
            } else {
                if (what < 20)
                    address = (address + pick(40)) & 0xFFFF; // a gap
                else if (what < 23)
                    address = (address - pick(20)) & 0xFFFF; // back over earlier bytes
                const unsigned n = 1 + pick(40);
                record = Rec(address, 0, Bytes(pick(256), n));
                address += n;
                // Odd values lower-case the hex letters of the record; digits and the colon are
                // untouched.
                if (what % 2)
                    for (char& c : record)
                        if (c >= 'A' && c <= 'F')
                            c = char(c - 'A' + 'a');
            }
            text += record + (pick(2) ? "\r\n" : "\n");
        }
        const auto before = ImageOfHex(text);
        // The same text is normalised under every option set, with both memory checks and the
        // stability check each time.
        for (const NormaliseOptions& o : {kLf, kCrLf, kLf16, kLf32}) {
            const NormaliseResult r = Normalise(text, o);
            ASSERT_EQ(ImageOfHex(r.text), before) << "seed " << seed << ", " << o.recordBytes;
            ASSERT_EQ(DiffOf(text, r.text), "") << "seed " << seed << ", " << o.recordBytes;
            EXPECT_EQ(Normalise(r.text, o).changed, 0u) << "seed " << seed;
        }
    }
}

} // namespace
} // namespace kalvo
