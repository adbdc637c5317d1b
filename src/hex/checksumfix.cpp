// The checksum of every line whose only fault is its checksum, rewritten at once.
#include "hex/checksumfix.h"

#include "hex/hexrepair.h"

namespace kalvo {

namespace {

// Puts n in place of the first "%1" in the pattern; each pattern passed here holds one.
std::string withNumber(std::string_view pattern, std::size_t n) {
    std::string text(pattern);
    return text.replace(text.find("%1"), 2, std::to_string(n));
}

} // namespace

// Lines are walked in order, so the edits come out ascending. Empty and unflagged lines are passed
// over; a line whose repair is missing or is more than one edit counts in left, and an edit's
// offset within its line plus the line's start gives its text position.
ChecksumFixes FixAllChecksums(std::string_view text, HexDataFormat format) {
    ChecksumFixes fixes;
    for (std::size_t pos = 0; pos < text.size();) {
        const TextLine line = LineAt(text, pos);
        pos = line.next;
        const std::string_view content = text.substr(line.start, line.end - line.start);
        if (content.empty())
            continue;
        const HexLineCheck check = CheckHexLine(content, format);
        if (check.Flags == 0)
            continue;
        // The flags must equal ChecksumMismatch exactly, so a bad checksum alongside another fault
        // is left as it is.
        if (check.Flags != HexError::ChecksumMismatch) {
            ++fixes.left;
            continue;
        }
        // The same repair the line's popup menu offers.
        const auto repair = ChecksumRepair(content, format);
        if (!repair || repair->edits.size() != 1) {
            ++fixes.left;
            continue;
        }
        const HexFieldEdit& edit = repair->edits.front();
        fixes.edits.push_back(
            {line.start + static_cast<std::size_t>(edit.offset), {edit.digits[0], edit.digits[1]}});
    }
    return fixes;
}

std::string ChecksumFixMessage(const ChecksumFixes& fixes) {
    std::string text = fixes.edits.empty()
                           ? std::string(ChecksumFixText::kNoneWrong)
                           : withNumber(ChecksumFixText::kFixed, fixes.edits.size());
    if (fixes.left > 0)
        text += "\n" + withNumber(ChecksumFixText::kLeft, fixes.left);
    return text;
}

} // namespace kalvo
