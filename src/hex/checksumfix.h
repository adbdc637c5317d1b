// The checksum of every line whose only fault is its checksum, rewritten at once.
#pragma once

#include "hex/hexline.h"
#include "hex/recordtext.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

namespace ChecksumFixText {
inline constexpr std::string_view kTitle = "Исправить все контрольные суммы";
inline constexpr std::string_view kFixed = "Исправлено контрольных сумм: %1.";
inline constexpr std::string_view kNoneWrong = "Неверных контрольных сумм нет.";
inline constexpr std::string_view kLeft = "Строк с другими ошибками (оставлены как есть): %1.";
} // namespace ChecksumFixText

struct ChecksumFixes {
    std::vector<PairEdit> edits; // one per line fixed, ascending
    std::size_t left = 0;        // lines with another fault, not changed
};

// Lines are judged as the error markers judge them: a line of no characters is no fault; a
// line whose only fault is its checksum gets the checksum that goes with its fields.
ChecksumFixes FixAllChecksums(std::string_view text, HexDataFormat format);

// The message after the fix: how many lines changed and how many were left.
std::string ChecksumFixMessage(const ChecksumFixes& fixes);

} // namespace kalvo
