// What a byte address of a HEX file means on the chip: its program word, its memory region,
// and the text the status bar shows for the byte under the caret.
#pragma once

#include "hex/hexline.h"
#include "pic/picdecode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

namespace PicText {
inline constexpr std::string_view kProgram = "Прогр.";
inline constexpr std::string_view kIdLocations = "ID";
inline constexpr std::string_view kConfiguration = "Конфиг.";
inline constexpr std::string_view kDeviceId = "ID устр.";
inline constexpr std::string_view kEeprom = "EEPROM";
inline constexpr std::string_view kOutside = "Вне памяти";
inline constexpr std::string_view kWord = "сл.";
inline constexpr std::string_view kNoInstruction = "не команда";
} // namespace PicText

enum class PicRegion { Program, IdLocations, Configuration, DeviceId, Eeprom, Outside };

// 14-bit words: 3FFF gives the mid-range sets (enhanced when the file shows an enhanced part),
// FFFF the PIC18 set.
PicFamily PicFamilyFor(HexDataFormat format, bool enhancedPart);

// What an 04 record's upper linear address says of the part. From 0x0020 (byte 0x200000) up
// lies memory that only parts with 16-bit words have: PIC18 ID, configuration and EEPROM.
constexpr bool UpperAddressWantsWideWords(std::uint32_t upper) {
    return upper >= 0x20;
}
// 0x0001 holds word 0x8000 and up, where enhanced mid-range parts keep ID, configuration and
// EEPROM; classic mid-range parts have nothing there.
constexpr bool UpperAddressShowsEnhancedPart(std::uint32_t upper) {
    return upper == 0x01;
}

// The byte address where the first configuration word of an enhanced mid-range part lies in
// a HEX file (word 0x8007); classic parts have theirs at byte 0x400E (word 0x2007).
inline constexpr std::uint32_t kEnhancedConfigByte = 0x1000E;

// Program-word address of a byte: byte / 2 for the 14-bit families; PIC18 program memory is
// addressed by bytes, so there it is the word's first (even) byte.
std::uint32_t PicWordAddress(PicFamily family, std::uint32_t byteAddress);

PicRegion PicRegionOf(PicFamily family, std::uint32_t byteAddress);
// The first byte of [first, end) that lies in no memory region the family has, if any.
std::optional<std::uint64_t> PicFirstOutside(PicFamily family, std::uint64_t first,
                                             std::uint64_t end);
std::string_view PicRegionName(PicRegion region);

// The byte at an absolute address as the file holds it, or nothing.
using PicByteReader = std::function<std::optional<std::uint8_t>(std::uint32_t)>;

// "0x01E4 сл.0x00F2 Прогр.: MOVLW 0x3F": the byte address, the program-word address (14-bit
// families only: PIC18 words go by the byte address of their low byte), the region and what the
// word means there: an instruction (or "не команда"), the value of a configuration, ID or device
// ID word, the value of an EEPROM byte; "?" when a byte it needs is not in the file. PIC18
// configuration and ID locations are bytes, so there it is the byte's value. Short, so that the
// whole text fits the status bar of a window of the default width. `region`, when given, is
// where the device keeps the byte, over what the family's address table says (a PIC18 J part's
// configuration words at the end of its program memory).
std::string PicPlaceText(PicFamily family, std::uint32_t byteAddress, const PicByteReader& read,
                         std::optional<PicRegion> region = std::nullopt);

} // namespace kalvo
