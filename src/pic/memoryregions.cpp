// The memory maps behind RegionOfByteAddress, as half-open ranges of file byte addresses.
#include "pic/memoryregions.h"

#include <array>

namespace kalvo {
namespace {

struct Area {
    std::uint64_t begin;
    std::uint64_t end;
    MemoryRegion region;
};

// Mid-range: program words up to 0x1FFF, ID words 0x2000-0x2003, device ID, configuration and
// calibration words from 0x2004, data EEPROM from 0x2100 (one byte per word). Enhanced mid-range
// moves them to 0x8000 and 0xF000. Byte addresses are twice the word addresses.
constexpr std::array kWords14 = {
    Area{0x00000, 0x04000, MemoryRegion::Program},
    Area{0x04000, 0x04008, MemoryRegion::UserId},
    Area{0x04008, 0x04200, MemoryRegion::Configuration},
    Area{0x04200, 0x04400, MemoryRegion::Eeprom},
    Area{0x10000, 0x10008, MemoryRegion::UserId},
    Area{0x10008, 0x10200, MemoryRegion::Configuration},
    Area{0x1E000, 0x1E200, MemoryRegion::Eeprom},
};

// PIC18: program memory below 2 MiB, ID at 0x200000, configuration and device ID from 0x300000,
// data EEPROM at 0xF00000.
constexpr std::array kPic18 = {
    Area{0x000000, 0x200000, MemoryRegion::Program},
    Area{0x200000, 0x200008, MemoryRegion::UserId},
    Area{0x300000, 0x400000, MemoryRegion::Configuration},
    Area{0xF00000, 0xF00400, MemoryRegion::Eeprom},
};

template <typename Map> MemoryRegion lookUp(const Map& map, std::uint64_t address) {
    for (const Area& a : map) {
        if (address >= a.begin && address < a.end)
            return a.region;
    }
    return MemoryRegion::Unknown;
}

} // namespace

MemoryRegion RegionOfByteAddress(std::uint64_t address, PicFamily family) {
    return family == PicFamily::Words14 ? lookUp(kWords14, address) : lookUp(kPic18, address);
}

std::string_view RegionName(MemoryRegion region) {
    switch (region) {
    case MemoryRegion::Program:
        return "память программ";
    case MemoryRegion::UserId:
        return "ID";
    case MemoryRegion::Configuration:
        return "конфигурация";
    case MemoryRegion::Eeprom:
        return "EEPROM";
    case MemoryRegion::Unknown:
        break;
    }
    return "вне известных областей";
}

} // namespace kalvo
