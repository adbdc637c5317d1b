// Record fields, extended addresses, the index that follows edits, and what an address means
// on the chip.
#include "pic/hexaddress.h"
#include "pic/picmemory.h"

#include <gtest/gtest.h>
#include <map>

namespace kalvo {
namespace {

TEST(ExtendedAddressOf, ReadsTypes02And04WhateverTheChecksum) {
    struct Case {
        const char* line;
        std::optional<ExtendedAddress> expected;
    };
    const Case cases[] = {
        {":020000040030CA", ExtendedAddress{0x300000, false}},
        {"  :020000040001F9", ExtendedAddress{0x10000, false}},
        {":020000040001FF", ExtendedAddress{0x10000, false}}, // wrong checksum: still an address
        {":020000021000EC", ExtendedAddress{0x10000, true}},
        {":02000002f000ec", ExtendedAddress{0xF0000, true}},
        {":020000030030CB", std::nullopt},     // start segment address: sets nothing
        {":0400000400300000C8", std::nullopt}, // not two bytes
        {":0200000400G0CA", std::nullopt},     // unreadable value
        {":02000004003", std::nullopt},        // cut short
        {"x:020000040030CA", std::nullopt},    // junk before the colon
        {":00000001FF", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtendedAddressOf(c.line), c.expected) << c.line;
}

TEST(DataByteAddressAt, MapsTheCaretColumnToItsDataByte) {
    const std::string line = ":0400100001020304E2"; // data at columns 9..16
    const ExtendedAddress linear{0x10000, false};
    struct Case {
        int column;
        std::optional<std::uint32_t> expected;
    };
    const Case cases[] = {{0, std::nullopt},  {8, std::nullopt},  {9, 0x10010},
                          {10, 0x10010},      {11, 0x10011},      {16, 0x10013},
                          {17, std::nullopt}, {18, std::nullopt}, {40, std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(DataByteAddressAt(line, c.column, linear), c.expected) << c.column;
    // Segment offsets wrap within their 64 KiB; linear ones run on.
    EXPECT_EQ(DataByteAddressAt(":02FFFF000102FD", 11, {0x10000, true}), 0x10000u);
    EXPECT_EQ(DataByteAddressAt(":02FFFF000102FD", 11, {0x10000, false}), 0x20000u);
    // Only data records, and only readable bytes.
    EXPECT_EQ(DataByteAddressAt(":020000040030CA", 9, {}), std::nullopt);
    EXPECT_EQ(DataByteAddressAt(":0400100001G20304E2", 11, {}), std::nullopt);
    EXPECT_EQ(DataByteAddressAt(":0400100001G20304E2", 13, {}), 0x12u);
}

TEST(ExtendedAddressIndex, FollowsInsertedAndRemovedLines) {
    ExtendedAddressIndex index;
    index.setLine(3, ExtendedAddress{0x10000, false});
    index.setLine(10, ExtendedAddress{0x20000, false});
    EXPECT_EQ(index.addressAt(0).base, 0u);
    EXPECT_EQ(index.addressAt(3).base, 0u); // a record sets the address of the lines below it
    EXPECT_EQ(index.addressAt(4).base, 0x10000u);
    EXPECT_EQ(index.addressAt(10).base, 0x10000u);
    EXPECT_EQ(index.addressAt(11).base, 0x20000u);

    unsigned generation = index.generation();
    index.linesInsertedAfter(5, 2); // entry at 10 moves to 12, the one at 3 stays
    EXPECT_NE(index.generation(), generation);
    ASSERT_EQ(index.entries().size(), 2u);
    EXPECT_EQ(index.entries()[0].line, 3);
    EXPECT_EQ(index.entries()[1].line, 12);

    index.linesRemovedAfter(2, 1); // line 3 goes: its entry with it; 12 moves to 11
    ASSERT_EQ(index.entries().size(), 1u);
    EXPECT_EQ(index.entries()[0].line, 11);
    EXPECT_EQ(index.addressAt(11).base, 0u);

    generation = index.generation();
    index.setLine(11, ExtendedAddress{0x20000, false}); // unchanged
    index.linesInsertedAfter(20, 5);                    // nothing below
    EXPECT_EQ(index.generation(), generation);
    index.setLine(11, std::nullopt);
    EXPECT_TRUE(index.entries().empty());
    EXPECT_EQ(index.entryAbove(100), nullptr);
}

std::map<std::uint32_t, std::uint8_t>
bytesOf(std::initializer_list<std::pair<std::uint32_t, unsigned>> words) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (auto [at, w] : words) {
        bytes[at] = static_cast<std::uint8_t>(w & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(w >> 8);
    }
    return bytes;
}

TEST(PicPlaceText, NamesAddressRegionAndMeaning) {
    // Byte addresses: a classic part's word 0x2007 is byte 0x400E, an enhanced part's 0x8007 is
    // byte 0x1000E; PIC18 addresses are bytes.
    auto bytes = bytesOf({{0x0024, 0x303F},
                                {0x400E, 0x3F72},
                                {0x4000, 0x0001},
                                {0x400C, 0x0E20},
                                {0x4202, 0x005A},
                                {0x1000E, 0x3FFF},
                                {0x10016, 0x3EFF},
                                {0x1E000, 0x0033},
                                {0x20000, 0xEF12},
                                {0x20002, 0xF034},
                                {0x300000, 0x1E00},
                                {0xF00000, 0x7700},
                                {0x0100, 0x3B00},
                                {0x0200, 0xEF00}});
    bytes[0x300003] = 0x1F; // CONFIG2H alone, as gpasm writes a file setting only that register
    bytes[0xFFF9] = 0xF7;   // CONFIG1H of a J part, at the end of its program memory
    const PicByteReader read = [&](std::uint32_t at) -> std::optional<std::uint8_t> {
        const auto it = bytes.find(at);
        return it == bytes.end() ? std::nullopt : std::optional<std::uint8_t>(it->second);
    };
    struct Case {
        PicFamily family;
        std::uint32_t address;
        const char* text;
    };
    const Case cases[] = {
        {PicFamily::MidRange, 0x0025, "0x0025 сл.0x0012 Прогр.: MOVLW 0x3F"},
        {PicFamily::MidRange, 0x0100, "0x0100 сл.0x0080 Прогр.: не команда"},
        {PicFamily::MidRange, 0x0102, "0x0102 сл.0x0081 Прогр.: ?"},
        {PicFamily::MidRange, 0x4000, "0x4000 сл.0x2000 ID: 0x0001"},
        {PicFamily::MidRange, 0x400C, "0x400C сл.0x2006 ID устр.: 0x0E20"},
        {PicFamily::MidRange, 0x400F, "0x400F сл.0x2007 Конфиг.: 0x3F72"},
        {PicFamily::MidRange, 0x4202, "0x4202 сл.0x2101 EEPROM: 0x5A"},
        // The high byte of an EEPROM word shows the word's one EEPROM byte, its low byte.
        {PicFamily::MidRange, 0x4203, "0x4203 сл.0x2101 EEPROM: 0x5A"},
        {PicFamily::EnhancedMidRange, 0x1E001, "0x1E001 сл.0xF000 EEPROM: 0x33"},
        {PicFamily::MidRange, 0x1000E, "0x1000E сл.0x8007 Вне памяти"},
        {PicFamily::EnhancedMidRange, 0x1000E, "0x1000E сл.0x8007 Конфиг.: 0x3FFF"},
        {PicFamily::EnhancedMidRange, 0x10017, "0x10017 сл.0x800B Конфиг.: 0x3EFF"},
        {PicFamily::EnhancedMidRange, 0x400E, "0x400E сл.0x2007 Прогр.: MOVIW -14[FSR1]"},
        {PicFamily::Pic18, 0x20001, "0x020001 Прогр.: GOTO 0x006824"},
        {PicFamily::Pic18, 0x20002, "0x020002 Прогр.: NOP"},
        {PicFamily::Pic18, 0x0200, "0x000200 Прогр.: GOTO ?"},
        // PIC18 configuration registers and ID locations are bytes, whatever is beside them.
        {PicFamily::Pic18, 0x300000, "0x300000 Конфиг.: 0x00"},
        {PicFamily::Pic18, 0x300001, "0x300001 Конфиг.: 0x1E"},
        {PicFamily::Pic18, 0x300003, "0x300003 Конфиг.: 0x1F"},
        {PicFamily::Pic18, 0xF00001, "0xF00001 EEPROM: 0x77"},
        {PicFamily::Pic18, 0x200000, "0x200000 ID: ?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PicPlaceText(c.family, c.address, read), c.text) << std::hex << c.address;
    // Where the device says what the family cannot: a J part's configuration word.
    EXPECT_EQ(PicPlaceText(PicFamily::Pic18, 0xFFF9, read, PicRegion::Configuration),
              "0x00FFF9 Конфиг.: 0xF7");
}

TEST(PicRegionOf, RegionBoundaries) {
    struct Case {
        PicFamily family;
        std::uint32_t address;
        PicRegion region;
    };
    const Case cases[] = {
        {PicFamily::MidRange, 0x3FFF, PicRegion::Program},
        {PicFamily::MidRange, 0x4007, PicRegion::IdLocations},
        {PicFamily::MidRange, 0x4008, PicRegion::Outside},
        {PicFamily::MidRange, 0x4011, PicRegion::Configuration}, // second word, 0x2008
        {PicFamily::MidRange, 0x4200, PicRegion::Eeprom},
        {PicFamily::MidRange, 0x4400, PicRegion::Outside},
        {PicFamily::EnhancedMidRange, 0xFFFF, PicRegion::Program},
        {PicFamily::EnhancedMidRange, 0x1000C, PicRegion::DeviceId},
        {PicFamily::EnhancedMidRange, 0x1E000, PicRegion::Eeprom},
        {PicFamily::Pic18, 0x1FFFFF, PicRegion::Program},
        {PicFamily::Pic18, 0x200007, PicRegion::IdLocations},
        {PicFamily::Pic18, 0x30000D, PicRegion::Configuration},
        {PicFamily::Pic18, 0x3FFFFF, PicRegion::DeviceId},
        {PicFamily::Pic18, 0xF003FF, PicRegion::Eeprom},
        {PicFamily::Pic18, 0x280000, PicRegion::Outside},
        {PicFamily::Pic18, 0x4200, PicRegion::Program}, // 14-bit EEPROM place is code on a PIC18
        {PicFamily::MidRange, 0x400E, PicRegion::Configuration},
        {PicFamily::EnhancedMidRange, 0x1000E, PicRegion::Configuration},
        // Enhanced parts have up to five configuration words, 0x8007 to 0x800B.
        {PicFamily::EnhancedMidRange, 0x10012, PicRegion::Configuration},
        {PicFamily::EnhancedMidRange, 0x10017, PicRegion::Configuration},
        {PicFamily::EnhancedMidRange, 0x10018, PicRegion::Outside},
        {PicFamily::EnhancedMidRange, 0x4200, PicRegion::Program},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PicRegionOf(c.family, c.address), c.region) << std::hex << c.address;
    EXPECT_EQ(PicFamilyFor(HexDataFormat::WordsFFFF, true), PicFamily::Pic18);
    EXPECT_EQ(PicFamilyFor(HexDataFormat::Words3FFF, true), PicFamily::EnhancedMidRange);
    EXPECT_EQ(PicFamilyFor(HexDataFormat::Words3FFF, false), PicFamily::MidRange);
}

} // namespace
} // namespace kalvo
