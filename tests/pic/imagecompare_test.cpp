// Comparing memory images: grouping, one-sided ranges, erased values, words, and gpasm's builds.
#include "../support/hexrecord.h"
#include "pic/imagecompare.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

const auto& rec = test::record;

MemoryImage image(const std::string& text) {
    HexReadError error;
    auto read = MemoryImage::read(text, error);
    if (!read) {
        ADD_FAILURE() << "line " << error.line + 1 << ": " << error.reason;
        read = MemoryImage::read("", error);
    }
    return std::move(*read);
}

// "changed 0x10-0x11 A=07 30 @1 B=08 30 @2": kind, unit addresses, contents, 1-based lines.
std::string describe(const DiffRange& r, CompareUnit unit) {
    static const char* kinds[] = {"changed", "onlyA", "onlyB"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s 0x%X-0x%X", kinds[static_cast<int>(r.kind)], r.first,
                  r.last);
    std::string s = buf;
    const auto side = [&](const char* name, const std::vector<UnitValue>& v, int line) {
        if (v.empty())
            return;
        s += std::string(" ") + name + "=";
        for (std::size_t k = 0; k < v.size(); ++k)
            s += (k ? " " : "") + UnitText(v[k], unit);
        s += " @" + std::to_string(line + 1);
    };
    side("A", r.a, r.lineA);
    side("B", r.b, r.lineB);
    return s;
}

std::vector<std::string> compare(const MemoryImage& a, const MemoryImage& b,
                                 const CompareOptions& options, CompareSummary* summary = nullptr) {
    std::vector<std::string> out;
    const CompareSummary s = CompareImages(
        a, b, options, [&](const DiffRange& r) { out.push_back(describe(r, options.unit)); });
    if (summary)
        *summary = s;
    EXPECT_EQ(s.ranges, out.size());
    return out;
}

struct Case {
    const char* name;
    std::string a;
    std::string b;
    CompareOptions options;
    std::vector<std::string> ranges;
};

const CompareOptions kBytes{};
const CompareOptions kWords{CompareUnit::Words, HexDataFormat::Words3FFF, false, false};
const CompareOptions kBlankBytes{CompareUnit::Bytes, HexDataFormat::Words3FFF, false, true};
const CompareOptions kBlankWords{CompareUnit::Words, HexDataFormat::Words3FFF, false, true};
const CompareOptions kWideWords{CompareUnit::Words, HexDataFormat::WordsFFFF, false, false};

TEST(ImageCompareTest, RangesByCase) {
    const std::string end = rec(1, 0, {});
    const std::vector<Case> cases = {
        {"same bytes in other records",
         rec(0, 0, {1, 2, 3, 4}) + end,
         rec(0, 2, {3, 4}) + rec(0, 0, {1, 2}) + end,
         kBytes,
         {}},
        {"two changed bytes side by side are one range",
         rec(0, 0x10, {1, 2, 3, 4}) + end,
         rec(0, 0x10, {1, 9, 9, 4}) + end,
         kBytes,
         {"changed 0x11-0x12 A=02 03 @1 B=09 09 @1"}},
        // An undefined byte is never taken for zero.
        {"zero against nothing",
         rec(0, 0, {0, 0}) + end,
         rec(0, 0, {0}) + end,
         kBytes,
         {"onlyA 0x1-0x1 A=00 @1"}},
        {"kinds next to each other stay apart",
         rec(0, 0, {1, 2}) + end,
         rec(0, 0, {5}) + rec(0, 2, {7}) + end,
         kBytes,
         {"changed 0x0-0x0 A=01 @1 B=05 @1", "onlyA 0x1-0x1 A=02 @1", "onlyB 0x2-0x2 B=07 @2"}},
        {"a gap splits a range",
         rec(0, 0, {1, 2, 3}) + end,
         rec(0, 0, {9, 2, 9}) + end,
         kBytes,
         {"changed 0x0-0x0 A=01 @1 B=09 @1", "changed 0x2-0x2 A=03 @1 B=09 @1"}},
        {"erased bytes count as nothing",
         rec(0, 0, {1, 0xFF, 0xFF}) + end,
         rec(0, 0, {1}) + rec(0, 0x10, {0xFF}) + end,
         kBlankBytes,
         {}},
        {"an erased byte against data",
         rec(0, 0, {0xFF}) + end,
         rec(0, 0, {0x12}) + end,
         kBlankBytes,
         {"onlyB 0x0-0x0 B=12 @1"}},
        // Word 0x10 holds 0x3007 in A, 0x3008 in B.
        {"words by word address",
         rec(0, 0x20, {0x07, 0x30}) + end,
         rec(0, 0x20, {0x08, 0x30}) + end,
         kWords,
         {"changed 0x10-0x10 A=3007 @1 B=3008 @1"}},
        {"a word half held",
         rec(0, 0x20, {0x07, 0x30}) + end,
         rec(0, 0x20, {0x07}) + end,
         kWords,
         {"changed 0x10-0x10 A=3007 @1 B=--07 @1"}},
        {"erased words of program and EEPROM",
         rec(0, 0, {0x07, 0x30}) + end,
         rec(0, 0, {0x07, 0x30, 0xFF, 0x3F}) + rec(4, 0, {0, 0}) +
             rec(0, 0x4200, {0xFF, 0x00, 0xFF, 0x3F}) + end,
         kBlankWords,
         {"onlyB 0x2101-0x2101 B=3FFF @3"}},
        {"an erased byte is no erased 14-bit word",
         rec(0, 0, {0xFF, 0xFF}) + end,
         end,
         kBlankWords,
         {"onlyA 0x0-0x0 A=FFFF @1"}},
        // PIC18 words go by the address of their first byte.
        {"16-bit words",
         rec(0, 0x100, {0x01, 0x0E, 0x02, 0x0E}) + end,
         rec(0, 0x100, {0x01, 0x0E, 0x03, 0x0E}) + end,
         kWideWords,
         {"changed 0x102-0x102 A=0E02 @1 B=0E03 @1"}},
        {"a file against nothing",
         rec(0, 0, {1, 2}) + rec(0, 2, {3}) + end,
         end,
         kBytes,
         {"onlyA 0x0-0x2 A=01 02 03 @1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compare(image(c.a), image(c.b), c.options), c.ranges) << c.name;
}

TEST(ImageCompareTest, SummaryCountsUnitsByKind) {
    const MemoryImage a = image(rec(0, 0, {1, 2, 3, 4, 5}) + rec(1, 0, {}));
    const MemoryImage b = image(rec(0, 0, {1, 9, 9}) + rec(0, 6, {6, 7}) + rec(1, 0, {}));
    CompareSummary s;
    compare(a, b, kBytes, &s);
    EXPECT_EQ(s.ranges, 3u);
    EXPECT_EQ(s.changed, 2u);
    EXPECT_EQ(s.onlyA, 2u);
    EXPECT_EQ(s.onlyB, 2u);
    compare(a, a, kBytes, &s);
    EXPECT_TRUE(s.same());
}

// gpasm (Debian gputils) builds the files; the test rewrites them as other writers would.
class ImageCompareGpasm : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("gpasm --version >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "gpasm (Debian gputils) is not installed";
        m_dir = fs::temp_directory_path() / ("kalvo-imagecompare-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    std::string assemble(const std::string& name, const std::string& source) {
        const fs::path asmPath = m_dir / (name + ".asm");
        const fs::path hexPath = m_dir / (name + ".hex");
        std::ofstream(asmPath) << source;
        const std::string command =
            "gpasm -q -o '" + hexPath.string() + "' '" + asmPath.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
        std::ifstream in(hexPath, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_dir;
};

const char* const kMidRange = R"(	list p=16f628a
#include <p16f628a.inc>
	__config 0x3F10
	org 0
	movlw 0x3F
	movwf PORTB
	INSTR
loop	goto loop
	org 0x2100
	de 1, 2, 3
	end
)";

const char* const kPic18 = R"(	list p=18f452
#include <p18f452.inc>
	config OSC = HS, WDT = OFF
	org 0x100
	movlw 0x12
	INSTR
	bra $
	end
)";

std::string withInstruction(std::string source, const std::string& instruction) {
    source.replace(source.find("INSTR"), 5, instruction);
    return source;
}

// The bytes a gpasm file puts in memory, read with a parser of the test's own.
std::map<std::uint32_t, int> bytesOf(const std::string& hex) {
    std::map<std::uint32_t, int> bytes;
    std::istringstream in(hex);
    std::string line;
    std::uint32_t base = 0;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        const auto at = [&](std::size_t k) {
            return std::stoi(line.substr(1 + 2 * k, 2), nullptr, 16);
        };
        const int count = at(0);
        const int offset = at(1) * 256 + at(2);
        const int type = at(3);
        if (type == 4)
            base = static_cast<std::uint32_t>(at(4) * 256 + at(5)) << 16;
        if (type == 0)
            for (int k = 0; k < count; ++k)
                bytes[base + static_cast<std::uint32_t>(offset + k)] =
                    at(4 + static_cast<std::size_t>(k));
    }
    return bytes;
}

// The same memory as another writer lays it out: three-byte records, last address first, 02
// segment records below 1 MiB, lower case and CR LF.
std::string rewritten(const std::map<std::uint32_t, int>& bytes) {
    std::vector<std::string> records;
    for (auto it = bytes.begin(); it != bytes.end();) {
        const std::uint32_t start = it->first;
        const bool segment = start < 0x100000;
        const std::uint32_t window = segment ? 0xFFF : 0xFFFF;
        std::vector<int> data;
        while (it != bytes.end() && data.size() < 3 && it->first == start + data.size() &&
               (it->first & ~window) == (start & ~window)) {
            data.push_back(it->second);
            ++it;
        }
        const std::string ext =
            segment ? rec(2, 0, {static_cast<int>((start & ~window) >> 12), 0})
                    : rec(4, 0,
                          {static_cast<int>(start >> 24), static_cast<int>((start >> 16) & 0xFF)});
        records.push_back(ext + rec(0, static_cast<int>(start & window), data));
    }
    std::reverse(records.begin(), records.end());
    std::string text;
    for (const std::string& r : records)
        text += r;
    text += rec(1, 0, {});
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, static_cast<char>(std::tolower(c)));
    return out;
}

TEST_F(ImageCompareGpasm, OneChangedInstructionIsOneRange) {
    const MemoryImage a = image(assemble("a", withInstruction(kMidRange, "addlw 1")));
    const MemoryImage b = image(assemble("b", withInstruction(kMidRange, "addlw 2")));
    // ADDLW k is 0x3E00 | k at word 2; only its low byte differs.
    EXPECT_EQ(compare(a, b, kWords),
              std::vector<std::string>{"changed 0x2-0x2 A=3E01 @2 B=3E02 @2"});
    EXPECT_EQ(compare(a, b, kBytes), std::vector<std::string>{"changed 0x4-0x4 A=01 @2 B=02 @2"});

    const MemoryImage c = image(assemble("c", withInstruction(kPic18, "addlw 1")));
    const MemoryImage d = image(assemble("d", withInstruction(kPic18, "addlw 2")));
    EXPECT_TRUE(c.wantsWideWords());
    // ADDLW k is 0x0F00 | k, the second instruction from 0x100.
    const auto ranges = compare(c, d, kWideWords);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_TRUE(ranges[0].starts_with("changed 0x102-0x102 A=0F01 @")) << ranges[0];
}

TEST_F(ImageCompareGpasm, SameMemoryInAnotherLayoutIsEqual) {
    for (const char* source : {kMidRange, kPic18}) {
        const std::string hex = assemble("p", withInstruction(source, "nop"));
        const std::map<std::uint32_t, int> bytes = bytesOf(hex);
        ASSERT_GT(bytes.size(), 8u);
        const std::string other = rewritten(bytes);
        EXPECT_EQ(compare(image(hex), image(other), kBytes), std::vector<std::string>{}) << other;
        // And one byte changed in that layout is found, at its place.
        std::map<std::uint32_t, int> changed = bytes;
        auto last = std::prev(changed.end());
        last->second ^= 0x01;
        const auto ranges = compare(image(hex), image(rewritten(changed)), kBytes);
        ASSERT_EQ(ranges.size(), 1u);
        char head[32];
        std::snprintf(head, sizeof head, "changed 0x%X-0x%X ", last->first, last->first);
        EXPECT_TRUE(ranges[0].starts_with(head)) << ranges[0];
    }
}

} // namespace
} // namespace kalvo
