// The one-step repairs of a bad line: offered exactly when the fault is that one field.
#include "hex/hexrepair.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

// Each case names a line, the data format it is checked under, and the checksum and byte-count
// repairs expected for it. An empty optional means that repair must not be offered at all.
struct RepairCase {
    const char* name;
    const char* line;
    HexDataFormat format;
    std::optional<HexLineRepair> checksum;
    std::optional<HexLineRepair> byteCount;
};

// The format matters beyond syntax: the line ":02001000AB4CFF" gets no repair under k14 but a
// checksum repair under k16. So the format decides whether its data bytes count as a second fault.
const HexDataFormat k14 = HexDataFormat::Words3FFF;
const HexDataFormat k16 = HexDataFormat::WordsFFFF;

// Builds the expected checksum repair: one edit writing `digits` at `offset`. For
// ":0400000001020304F3" the checksum starts at offset 17, after the colon, 2 count, 4 address, 2
// type and 8 data characters. Bytes 04+00+00+00+01+02+03+04 sum to 0x0E, and 0x100-0x0E gives F2.
HexLineRepair sum(const char* digits, int offset) {
    return {"Исправить контрольную сумму на " + std::string(digits), {{offset, digits}}};
}
// A count repair may carry a second edit for the checksum, when the old checksum only matched the
// old count.
HexLineRepair count(const char* digits, std::vector<HexFieldEdit> edits) {
    return {"Исправить количество байт на " + std::string(digits), std::move(edits)};
}

class Repairs : public ::testing::TestWithParam<RepairCase> {};

// The ASSERTs on presence end the test before any empty optional could be dereferenced below.
TEST_P(Repairs, OfferedOnlyWhenTheyApply) {
    const RepairCase& c = GetParam();
    const auto checksum = ChecksumRepair(c.line, c.format);
    const auto byteCount = ByteCountRepair(c.line, c.format);
    ASSERT_EQ(checksum.has_value(), c.checksum.has_value());
    ASSERT_EQ(byteCount.has_value(), c.byteCount.has_value());
    if (checksum) {
        EXPECT_EQ(checksum->label, c.checksum->label);
        EXPECT_EQ(checksum->edits, c.checksum->edits);
    }
    if (byteCount) {
        EXPECT_EQ(byteCount->label, c.byteCount->label);
        EXPECT_EQ(byteCount->edits, c.byteCount->edits);
    }
}

// A repair is offered only when fixing that one field makes the line good. In "SixteenBytes" the
// count 0F is rewritten to 10, and the stored 68 is already right for count 10: 0x10+0x10 plus
// bytes 0..15 (0x78) is 0x98, and 0x100-0x98 is 0x68. So no checksum edit is added. With 69 the
// edit goes at offset 41, which is 9 plus 32 data digits. Odd digit counts, bad types, junk before
// the colon and two faults at once get nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, Repairs,
    ::testing::Values(
        RepairCase{"Good", ":0400000001020304F2", k14, {}, {}},
        RepairCase{"ChecksumOnly", ":0400000001020304F3", k14, sum("F2", 17), {}},
        RepairCase{"EndRecord", ":00000001FE", k14, sum("FF", 9), {}},
        RepairCase{"SpacesAround", "  :00000001fe  ", k14, sum("FF", 11), {}},
        RepairCase{"LowerCaseWrittenUpper", ":020010003cab05", k14, {}, {}},
        RepairCase{"ChecksumAndHighByteUnder3FFF", ":02001000AB4CFF", k14, {}, {}},
        RepairCase{"ChecksumUnderFFFF", ":02001000AB4CFF", k16, sum("F7", 13), {}},
        RepairCase{"JunkBeforeColon", "x:00000001FE", k14, {}, {}},
        RepairCase{"BadDigitInData", ":0400000001G20304F2", k14, {}, {}},
        RepairCase{"CountTooSmall", ":0300000001020304F2", k14, {}, count("04", {{1, "04"}})},
        RepairCase{"CountAndChecksum",
                   ":0300000001020304F3",
                   k14,
                   {},
                   count("04", {{1, "04"}, {17, "F2"}})},
        RepairCase{"CountTooLarge", ":0500000001020304F2", k14, {}, count("04", {{1, "04"}})},
        RepairCase{"CountNotHex", ":0G00000001020304F2", k14, {}, count("04", {{1, "04"}})},
        RepairCase{"CountAfterSpaces", " :0300000001020304F2 ", k14, {}, count("04", {{2, "04"}})},
        RepairCase{"HalfAByte", ":030000000102030F2", k14, {}, {}},
        // A full record: sixteen bytes is still a count the repair may write.
        RepairCase{"SixteenBytes",
                   ":0F001000000102030405060708090A0B0C0D0E0F68",
                   k14,
                   {},
                   count("10", {{1, "10"}})},
        RepairCase{"SixteenBytesAndChecksum",
                   ":0F001000000102030405060708090A0B0C0D0E0F69",
                   k14,
                   {},
                   count("10", {{1, "10"}, {41, "68"}})},
        RepairCase{"SeventeenBytes", ":100000000000000000000000000000000000000000F0", k14, {}, {}},
        RepairCase{"CountAndHighByte", ":03001000AB4C05", k14, {}, {}},
        RepairCase{"CountAndBadType", ":0300000501020304F2", k14, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments are the line count, the caret line, the direction, and a predicate telling whether
// a line is bad. The search starts beside the caret and wraps past either end, so forward from 3
// reaches 1 and backward from 1 reaches 3. The result is -1 when no line is bad.
TEST(FindErrorLine, GoesOnFromTheCaretAndWrapsAround) {
    const auto bad = [](int line) {
        return line == 1 || line == 3;
    };
    EXPECT_EQ(FindErrorLine(5, 0, true, bad), 1);
    EXPECT_EQ(FindErrorLine(5, 1, true, bad), 3);
    EXPECT_EQ(FindErrorLine(5, 3, true, bad), 1);
    EXPECT_EQ(FindErrorLine(5, 4, true, bad), 1);
    EXPECT_EQ(FindErrorLine(5, 3, false, bad), 1);
    EXPECT_EQ(FindErrorLine(5, 1, false, bad), 3);
    EXPECT_EQ(FindErrorLine(5, 0, false, bad), 3);
    // The only bad line is the caret's: it is found last, after the whole round.
    EXPECT_EQ(FindErrorLine(5, 3, true, [](int line) { return line == 3; }), 3);
    EXPECT_EQ(FindErrorLine(5, 2, true, [](int) { return false; }), -1);
    // With zero lines the result is -1 even though the predicate calls every line bad.
    EXPECT_EQ(FindErrorLine(0, 0, true, [](int) { return true; }), -1);
}

} // namespace
} // namespace kalvo
