// The memory image of a HEX file: where records land, which record wins, and which line is bad.
#include "pic/memoryimage.h"

#include <cctype>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kalvo {
namespace {

// One record with its checksum, without a line end.
std::string rec(int type, int address, const std::vector<int>& data) {
    char buf[16];
    int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<int>(data.size()), address, type);
    std::string r = buf;
    for (int b : data) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        r += buf;
        sum += b;
    }
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return r + buf;
}

MemoryImage mustRead(const std::string& text) {
    HexReadError error;
    auto image = MemoryImage::read(text, error);
    if (!image) {
        ADD_FAILURE() << "line " << error.line << ": " << error.reason;
        image = MemoryImage::read("", error);
    }
    return std::move(*image);
}

struct BadCase {
    const char* name;
    std::string text;
    int line; // 0-based
    const char* reason;
};

TEST(MemoryImageTest, NamesTheFirstBadRecordByItsLine) {
    const std::string good = rec(0, 0, {1, 2, 3, 4});
    const std::vector<BadCase> cases = {
        {"no colon", good + "\n" + good.substr(1) + "\n", 1, "no colon"},
        {"checksum", good + "\n:0200000001020A\n", 1, "checksum mismatch"},
        {"not hexadecimal", good + "\n:02000000010G00\n", 1, "no hexadecimal digit"},
        {"count too long", ":03000000010203\n", 0, "does not match its byte count"},
        {"count too short", ":0100000001020300\n", 0, "does not match its byte count"},
        {"too short", ":0000\n", 0, "does not match"},
        {"unknown type", rec(6, 0, {}) + "\n", 0, "unknown record type 06"},
        {"extended address of three bytes", rec(4, 0, {0, 1, 2}) + "\n", 0, "two bytes"},
        {"start address of two bytes", rec(5, 0, {0, 1}) + "\n", 0, "four bytes"},
        {"end record with data", rec(1, 0, {1}) + "\n", 0, "end record with data"},
        // Lines counted as the editor counts them: a lone CR ends a line as LF and CR LF do.
        {"after a lone CR", good + "\r" + good + "\r\n\n:zz\n", 3, "no byte count"},
        {"after blank lines", "\n  \n" + good + "\n junk\n", 3, "no colon"},
        // The end record needs no particular address, and a start address holds no memory.
        {"a start address passes", rec(3, 0, {0, 0, 1, 0}) + "\n" + good + "x\n", 1,
         "does not match"},
    };
    for (const BadCase& c : cases) {
        HexReadError error;
        EXPECT_FALSE(MemoryImage::read(c.text, error).has_value()) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.name << ": " << error.reason;
    }
}

TEST(MemoryImageTest, ExtendedAddressRecordsPlaceTheBytes) {
    const std::string text = rec(0, 0x0010, {0xAA}) + "\n" +       // line 0: 0x10
                             rec(4, 0, {0x00, 0x30}) + "\n" +      // 0x300000
                             rec(0, 0x0002, {0x11, 0x22}) + "\n" + // line 2
                             rec(4, 0, {0x00, 0x01}) + "\n" +      // 0x10000
                             // A linear offset carries into the next 64 KiB.
                             rec(0, 0xFFFF, {0x33, 0x44}) + "\n" + // line 4
                             rec(2, 0, {0x10, 0x00}) + "\n" +      // segment 0x10000
                             // A segment offset wraps within its 64 KiB.
                             rec(0, 0xFFFF, {0x55, 0x66}) + "\n" + // line 6
                             "  " + rec(1, 0, {}) + "  \n" + "garbage after the end\n";
    const MemoryImage image = mustRead(text);
    struct Expect {
        std::uint32_t address;
        int byte;
        int line;
    };
    for (const Expect& e : std::vector<Expect>{{0x10, 0xAA, 0},
                                               {0x300002, 0x11, 2},
                                               {0x300003, 0x22, 2},
                                               {0x1FFFF, 0x55, 6},
                                               {0x20000, 0x44, 4},
                                               {0x10000, 0x66, 6},
                                               {0x11, -1, -1},
                                               {0x300001, -1, -1}}) {
        const auto b = image.at(e.address);
        EXPECT_EQ(b ? *b : -1, e.byte) << std::hex << e.address;
        EXPECT_EQ(image.lineOf(e.address), e.line) << std::hex << e.address;
    }
    // Line 4's first byte was written again by line 6: the later record counts.
    EXPECT_EQ(image.definedBytes(), 6u);
    EXPECT_EQ(image.overwrittenBytes(), 1u);
    EXPECT_EQ(image.endRecordLine(), 7);
    EXPECT_TRUE(image.wantsWideWords());
    EXPECT_TRUE(image.reachesEnhancedWords());
}

TEST(MemoryImageTest, LaterRecordWinsAndPiecesStayOrdered) {
    const std::string text = rec(0, 0x20, {1, 2, 3, 4}) + "\n" + rec(0, 0x00, {9, 9}) + "\n" +
                             rec(0, 0x21, {7, 8}) + "\n" + rec(1, 0, {}) + "\n";
    const MemoryImage image = mustRead(text);
    std::vector<int> bytes;
    std::vector<int> lines;
    for (std::uint32_t a : {0x00u, 0x01u, 0x20u, 0x21u, 0x22u, 0x23u}) {
        bytes.push_back(*image.at(a));
        lines.push_back(image.lineOf(a));
    }
    EXPECT_EQ(bytes, (std::vector<int>{9, 9, 1, 7, 8, 4}));
    EXPECT_EQ(lines, (std::vector<int>{1, 1, 0, 2, 2, 0}));
    EXPECT_EQ(image.overwrittenBytes(), 2u);
    EXPECT_EQ(image.definedBytes(), 6u);
    const auto pieces = image.pieces();
    for (std::size_t k = 1; k < pieces.size(); ++k)
        EXPECT_LE(pieces[k - 1].start + pieces[k - 1].length, pieces[k].start);
}

TEST(MemoryImageTest, CaseBlanksAndLineEndsDoNotMatter) {
    const std::string upper = rec(0, 0x1234, {0xAB, 0xCD}) + "\n" + rec(1, 0, {}) + "\n";
    std::string lower;
    for (char c : upper)
        lower +=
            c == '\n' ? std::string("  \r\n") : std::string(1, static_cast<char>(std::tolower(c)));
    const MemoryImage a = mustRead(upper);
    const MemoryImage b = mustRead("\n\n" + lower);
    EXPECT_EQ(*b.at(0x1235), 0xCD);
    EXPECT_EQ(b.lineOf(0x1235), 2);
    EXPECT_EQ(a.definedBytes(), b.definedBytes());
    EXPECT_FALSE(a.wantsWideWords());
    // No end record: the image is what the records say.
    EXPECT_FALSE(mustRead(rec(0, 0, {1}) + "\n").hasEndRecord());
}

} // namespace
} // namespace kalvo
