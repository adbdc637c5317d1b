// One-step repairs of a bad record line and the search for the next bad line.
#include "hex/hexrepair.h"

#include <cstdio>

namespace kalvo {

namespace {

std::string byteText(unsigned value) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", value & 0xFF);
    return buf;
}

std::string withValue(std::string_view label, const std::string& digits) {
    std::string text(label);
    return text.replace(text.size() - 2, 2, digits);
}

} // namespace

std::optional<HexLineRepair> ChecksumRepair(std::string_view line, HexDataFormat format) {
    const HexLineCheck check = CheckHexLine(line, format);
    if (check.Flags != HexError::ChecksumMismatch)
        return std::nullopt;
    // Nothing else wrong: the record has its full length, so its last two characters before
    // any trailing spaces are the checksum.
    const int count = hexDigitValue(line[size_t(check.ColonPos) + 1]) * 16 +
                      hexDigitValue(line[size_t(check.ColonPos) + 2]);
    const std::string digits = byteText(check.Checksum);
    return HexLineRepair{withValue(RepairText::kFixChecksum, digits),
                         {{check.ColonPos + 2 * count + 9, digits}}};
}

std::optional<HexLineRepair> ByteCountRepair(std::string_view line, HexDataFormat format) {
    size_t colon = 0;
    while (colon < line.size() && line[colon] == ' ')
        ++colon;
    size_t end = line.size();
    while (end > colon && line[end - 1] == ' ')
        --end;
    if (colon >= line.size() || line[colon] != ':' || end - colon < 11 || (end - colon - 11) % 2)
        return std::nullopt;
    const size_t bytes = (end - colon - 11) / 2;
    if (bytes > 16)
        return std::nullopt;
    const std::string digits = byteText(static_cast<unsigned>(bytes));
    const std::string_view count = line.substr(colon + 1, 2);
    if (isHexDigit(count[0]) && isHexDigit(count[1]) &&
        static_cast<size_t>(hexDigitValue(count[0]) * 16 + hexDigitValue(count[1])) == bytes)
        return std::nullopt;
    std::string fixed(line);
    fixed.replace(colon + 1, 2, digits);
    const HexLineCheck check = CheckHexLine(fixed, format);
    if (check.Flags != 0 && check.Flags != HexError::ChecksumMismatch)
        return std::nullopt;
    HexLineRepair repair{withValue(RepairText::kFixByteCount, digits),
                         {{static_cast<int>(colon) + 1, digits}}};
    if (check.Flags == HexError::ChecksumMismatch)
        repair.edits.push_back({static_cast<int>(end) - 2, byteText(check.Checksum)});
    return repair;
}

int FindErrorLine(int lines, int from, bool forward, const std::function<bool(int)>& isBad) {
    if (lines <= 0)
        return -1;
    for (int step = 1; step <= lines; ++step) {
        int line = (forward ? from + step : from - step) % lines;
        if (line < 0)
            line += lines;
        if (isBad(line))
            return line;
    }
    return -1;
}

} // namespace kalvo
