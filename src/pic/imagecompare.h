// Two memory images compared address by address: the ranges where they differ, grouped.
#pragma once

#include "hex/hexline.h"
#include "pic/memoryimage.h"
#include "pic/picdecode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kalvo {

enum class CompareUnit { Bytes, Words };

struct CompareOptions {
    CompareUnit unit = CompareUnit::Bytes;
    // With words: their width, which sets how they are numbered and their erased value.
    HexDataFormat format = HexDataFormat::Words3FFF;
    bool enhancedPart = false; // a 14-bit part with its EEPROM at word 0xF000
    // An erased value (0xFF bytes; 0x3FFF words under 3FFF, 0x00FF in the EEPROM of a 14-bit
    // part, 0xFFFF under FFFF) counts as nothing written: a read-back of a whole chip then
    // matches the file that was flashed.
    bool ignoreBlank = false;
};

// A unit (byte or word) as one image holds it: bit k of `defined` for its k-th byte. Words are
// little-endian, as PIC files keep them.
struct UnitValue {
    std::uint16_t value = 0;
    std::uint8_t defined = 0;
    bool operator==(const UnitValue&) const = default;
};

struct DiffRange {
    enum class Kind { Changed, OnlyA, OnlyB };
    Kind kind = Kind::Changed;
    // Unit addresses: bytes, or words as the family numbers them (PIC18 by their first byte).
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t firstByte = 0;
    std::uint64_t endByte = 0; // one past the last byte
    // 0-based line of the record holding the range's first byte, in the image it is shown for;
    // -1 on a side that holds nothing there.
    int lineA = -1;
    int lineB = -1;
    std::vector<UnitValue> a; // empty for OnlyB
    std::vector<UnitValue> b; // empty for OnlyA
};

struct CompareSummary {
    std::uint64_t ranges = 0;
    // Units in the ranges of each kind.
    std::uint64_t changed = 0;
    std::uint64_t onlyA = 0;
    std::uint64_t onlyB = 0;
    bool same() const { return ranges == 0; }
};

// Every differing range in address order, handed to `report` as it closes. An address held by
// one image only is a difference, never a match.
CompareSummary CompareImages(const MemoryImage& a, const MemoryImage& b,
                             const CompareOptions& options,
                             const std::function<void(const DiffRange&)>& report);

// How the comparison numbers words.
PicFamily CompareFamily(const CompareOptions& options);

// "07" or "3007"; "--" for each byte the image does not hold.
std::string UnitText(const UnitValue& v, CompareUnit unit);

} // namespace kalvo
