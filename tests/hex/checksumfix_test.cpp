// Every checksum that is a line's only fault rewritten; lines with other faults left and counted.
#include "hex/checksumfix.h"

#include <gtest/gtest.h>
#include <string>

namespace kalvo {
namespace {

struct FixCase {
    const char* name;
    std::string text;
    HexDataFormat format;
    std::string fixed;
    std::size_t lines;
    std::size_t left;
    std::string message;
};

class FixAll : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixAll, RewritesOnlyChecksumOnlyFaults) {
    const FixCase& c = GetParam();
    const ChecksumFixes fixes = FixAllChecksums(c.text, c.format);
    std::string result = c.text;
    const SpanReplacement span = PairEditsAsSpan(c.text, fixes.edits);
    result.replace(span.start, span.end - span.start, span.text);
    EXPECT_EQ(result, c.fixed);
    EXPECT_EQ(fixes.edits.size(), c.lines);
    EXPECT_EQ(fixes.left, c.left);
    EXPECT_EQ(ChecksumFixMessage(fixes), c.message);
}

const auto k14 = HexDataFormat::Words3FFF;
const auto k16 = HexDataFormat::WordsFFFF;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FixAll, ::testing::Values(
    FixCase{"AllGood", ":0400000001020304F2\r\n:00000001FF\r\n", k14,
            ":0400000001020304F2\r\n:00000001FF\r\n", 0, 0, "Неверных контрольных сумм нет."},
    FixCase{"TwoWrongOneBadDigit",
            ":0400000001020304F3\n:04000400010G0304EE\n:00000001FE\n", k14,
            ":0400000001020304F2\n:04000400010G0304EE\n:00000001FF\n", 2, 1,
            "Исправлено контрольных сумм: 2.\n"
            "Строк с другими ошибками (оставлены как есть): 1."},
    // A checksum with a wrong character is another fault; blanks around a record are none.
    FixCase{"ChecksumCharacterAndBlanks", "  :00000001fe  \r:00000001FG\r\r", k14,
            "  :00000001FF  \r:00000001FG\r\r", 1, 1,
            "Исправлено контрольных сумм: 1.\n"
            "Строк с другими ошибками (оставлены как есть): 1."},
    // Under 3FFF a word above 0x3FFF is a fault of its own, so the line is left.
    FixCase{"HighByteUnder3FFF", ":02001000AB4CFF", k14, ":02001000AB4CFF", 0, 1,
            "Неверных контрольных сумм нет.\n"
            "Строк с другими ошибками (оставлены как есть): 1."},
    FixCase{"HighByteUnderFFFF", ":02001000AB4CFF", k16, ":02001000AB4CF7", 1, 0,
            "Исправлено контрольных сумм: 1."},
    FixCase{"CommentAfterTheEnd", ":00000001FF\n;signed\n", k14, ":00000001FF\n;signed\n", 0, 1,
            "Неверных контрольных сумм нет.\n"
            "Строк с другими ошибками (оставлены как есть): 1."}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace kalvo
