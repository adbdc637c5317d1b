// The memory maps behind the regions that kalvo-check names, at the edges of every area.
#include "pic/memoryregions.h"

#include <gtest/gtest.h>

namespace kalvo {
namespace {

TEST(MemoryRegions, EdgesOfEveryArea) {
    using R = MemoryRegion;
    struct Case {
        std::uint64_t address;
        PicFamily family;
        MemoryRegion region;
    } cases[] = {
        // 14-bit parts: file byte addresses are twice the word addresses.
        {0x0000, PicFamily::Words14, R::Program},
        {0x3FFF, PicFamily::Words14, R::Program}, // word 0x1FFF
        {0x4000, PicFamily::Words14, R::UserId},  // word 0x2000
        {0x4007, PicFamily::Words14, R::UserId},  // word 0x2003, high byte
        {0x4008, PicFamily::Words14, R::Configuration},
        {0x400E, PicFamily::Words14, R::Configuration}, // word 0x2007
        {0x41FF, PicFamily::Words14, R::Configuration},
        {0x4200, PicFamily::Words14, R::Eeprom}, // word 0x2100
        {0x43FF, PicFamily::Words14, R::Eeprom},
        {0x4400, PicFamily::Words14, R::Unknown},
        {0x1000E, PicFamily::Words14, R::Configuration}, // enhanced mid-range word 0x8007
        {0x1E000, PicFamily::Words14, R::Eeprom},        // enhanced mid-range word 0xF000
        // PIC18: byte addresses.
        {0x1FFFFF, PicFamily::Pic18, R::Program},
        {0x200000, PicFamily::Pic18, R::UserId},
        {0x200008, PicFamily::Pic18, R::Unknown},
        {0x300000, PicFamily::Pic18, R::Configuration},
        {0x3FFFFE, PicFamily::Pic18, R::Configuration}, // device ID
        {0xF00000, PicFamily::Pic18, R::Eeprom},
        {0xF003FF, PicFamily::Pic18, R::Eeprom},
        {0xF00400, PicFamily::Pic18, R::Unknown},
        {0x4200, PicFamily::Pic18, R::Program}, // the 14-bit EEPROM address is code on a PIC18
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        EXPECT_EQ(RegionOfByteAddress(c.address, c.family), c.region);
    }
    EXPECT_EQ(RegionName(R::Configuration), "конфигурация");
    EXPECT_EQ(RegionName(R::Unknown), "вне известных областей");
}

} // namespace
} // namespace kalvo
