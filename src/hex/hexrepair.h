// One-step repairs of a bad record line, offered where the fault is a single known field, and
// the search for the next bad line.
#pragma once

#include "hex/hexline.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

namespace RepairText {
// "XX" and "NN" stand for the two hexadecimal digits the repair writes.
inline constexpr std::string_view kFixChecksum = "Исправить контрольную сумму на XX";
inline constexpr std::string_view kFixByteCount = "Исправить количество байт на NN";
} // namespace RepairText

// Two characters of the line, at `offset`, replaced by `digits`.
struct HexFieldEdit {
    int offset = 0;
    std::string digits;
    bool operator==(const HexFieldEdit&) const = default;
};

struct HexLineRepair {
    std::string label;               // the menu text with the new value
    std::vector<HexFieldEdit> edits; // in line order
};

// The record is sound but for its checksum: the checksum field set to the computed value.
std::optional<HexLineRepair> ChecksumRepair(std::string_view line, HexDataFormat format);

// The data holds a whole number of bytes, at most 16, every field is sound, and only the count
// disagrees: the count set to the number of bytes, and the checksum to the value that goes
// with it where it differs.
std::optional<HexLineRepair> ByteCountRepair(std::string_view line, HexDataFormat format);

// The next line after `from` (or before it, going back) for which `isBad` holds, wrapping
// around the document and reaching `from` itself last; -1 when no line of the `lines` is bad.
int FindErrorLine(int lines, int from, bool forward, const std::function<bool(int)>& isBad);

} // namespace kalvo
