// What a byte address of a HEX file means on the chip.
#include "pic/picmemory.h"

#include <cstdio>

namespace kalvo {

namespace {

struct Range {
    std::uint32_t first;
    std::uint32_t end; // one past the last
    PicRegion region;
};

// Word addresses for the 14-bit families, byte addresses for PIC18.
constexpr Range kMidRange[] = {
    {0x0000, 0x2000, PicRegion::Program},  {0x2000, 0x2004, PicRegion::IdLocations},
    {0x2006, 0x2007, PicRegion::DeviceId}, {0x2007, 0x2009, PicRegion::Configuration},
    {0x2100, 0x2200, PicRegion::Eeprom},
};
constexpr Range kEnhanced[] = {
    {0x0000, 0x8000, PicRegion::Program},  {0x8000, 0x8004, PicRegion::IdLocations},
    {0x8005, 0x8007, PicRegion::DeviceId}, {0x8007, 0x800C, PicRegion::Configuration},
    {0xF000, 0xF100, PicRegion::Eeprom},
};
// Newer PIC18 parts keep up to 64 ID bytes, and their EEPROM at 0x310000 (K40, K42) or
// 0x380000 (Q43, Q84) rather than 0xF00000.
constexpr Range kPic18[] = {
    {0x000000, 0x200000, PicRegion::Program},       {0x200000, 0x200040, PicRegion::IdLocations},
    {0x300000, 0x300010, PicRegion::Configuration}, {0x310000, 0x310400, PicRegion::Eeprom},
    {0x380000, 0x380400, PicRegion::Eeprom},        {0x3FFFFE, 0x400000, PicRegion::DeviceId},
    {0xF00000, 0xF01000, PicRegion::Eeprom},
};

template <size_t N> const Range* rangeAt(const Range (&ranges)[N], std::uint64_t at) {
    for (const Range& r : ranges)
        if (at >= r.first && at < r.end)
            return &r;
    return nullptr;
}

template <size_t N> PicRegion find(const Range (&ranges)[N], std::uint32_t at) {
    const Range* r = rangeAt(ranges, at);
    return r ? r->region : PicRegion::Outside;
}

// Region by region from `first`: the first byte no range holds. `unit` is the bytes per table
// address (2 for the word-addressed 14-bit tables).
template <size_t N>
std::optional<std::uint64_t> firstOutside(const Range (&ranges)[N], std::uint64_t unit,
                                          std::uint64_t first, std::uint64_t end) {
    std::uint64_t at = first;
    while (at < end) {
        const Range* r = rangeAt(ranges, at / unit);
        if (!r)
            return at;
        at = std::uint64_t{r->end} * unit;
    }
    return std::nullopt;
}

std::string hex(std::uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

std::optional<std::uint16_t> wordAt(const PicByteReader& read, std::uint32_t byte) {
    const auto lo = read(byte);
    const auto hi = read(byte + 1);
    if (!lo || !hi)
        return std::nullopt;
    return static_cast<std::uint16_t>(*lo | (*hi << 8));
}

} // namespace

PicFamily PicFamilyFor(HexDataFormat format, bool enhancedPart) {
    if (format == HexDataFormat::WordsFFFF)
        return PicFamily::Pic18;
    return enhancedPart ? PicFamily::EnhancedMidRange : PicFamily::MidRange;
}

std::uint32_t PicWordAddress(PicFamily family, std::uint32_t byteAddress) {
    return family == PicFamily::Pic18 ? (byteAddress & ~1u) : byteAddress / 2;
}

PicRegion PicRegionOf(PicFamily family, std::uint32_t byteAddress) {
    switch (family) {
    case PicFamily::MidRange:
        return find(kMidRange, byteAddress / 2);
    case PicFamily::EnhancedMidRange:
        return find(kEnhanced, byteAddress / 2);
    case PicFamily::Pic18:
        return find(kPic18, byteAddress);
    }
    return PicRegion::Outside;
}

std::optional<std::uint64_t> PicFirstOutside(PicFamily family, std::uint64_t first,
                                             std::uint64_t end) {
    switch (family) {
    case PicFamily::MidRange:
        return firstOutside(kMidRange, 2, first, end);
    case PicFamily::EnhancedMidRange:
        return firstOutside(kEnhanced, 2, first, end);
    case PicFamily::Pic18:
        return firstOutside(kPic18, 1, first, end);
    }
    return first < end ? std::optional<std::uint64_t>(first) : std::nullopt;
}

std::string_view PicRegionName(PicRegion region) {
    switch (region) {
    case PicRegion::Program:
        return PicText::kProgram;
    case PicRegion::IdLocations:
        return PicText::kIdLocations;
    case PicRegion::Configuration:
        return PicText::kConfiguration;
    case PicRegion::DeviceId:
        return PicText::kDeviceId;
    case PicRegion::Eeprom:
        return PicText::kEeprom;
    case PicRegion::Outside:
        break;
    }
    return PicText::kOutside;
}

std::string PicPlaceText(PicFamily family, std::uint32_t byteAddress, const PicByteReader& read,
                         std::optional<PicRegion> deviceRegion) {
    const bool pic18 = family == PicFamily::Pic18;
    const std::uint32_t word = PicWordAddress(family, byteAddress);
    const std::uint32_t wordByte = byteAddress & ~1u;
    const PicRegion region = deviceRegion.value_or(PicRegionOf(family, byteAddress));
    std::string text = hex(byteAddress, pic18 ? 6 : 4);
    if (!pic18)
        text += " " + std::string(PicText::kWord) + hex(word, 4);
    text += " " + std::string(PicRegionName(region));
    if (region == PicRegion::Outside)
        return text;
    text += ": ";
    // 14-bit parts keep one EEPROM byte in the low byte of each word; PIC18 configuration
    // registers and ID locations are a byte each.
    if (region == PicRegion::Eeprom ||
        (pic18 && (region == PicRegion::Configuration || region == PicRegion::IdLocations))) {
        const auto value = read(pic18 ? byteAddress : wordByte);
        return text + (value ? hex(*value, 2) : "?");
    }
    const auto value = wordAt(read, wordByte);
    if (!value)
        return text + "?";
    if (region != PicRegion::Program)
        return text + hex(*value, 4);
    const PicInstruction instruction =
        DecodePicInstruction(family, pic18 ? wordByte : word, *value, wordAt(read, wordByte + 2));
    return text + (instruction.valid ? instruction.text : std::string(PicText::kNoInstruction));
}

} // namespace kalvo
