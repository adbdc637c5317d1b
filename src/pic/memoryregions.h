// Where a byte address of a HEX file lands in a PIC's memory: program, ID, configuration, EEPROM.
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvo {

// 14-bit parts (mid-range and enhanced mid-range) put two file bytes in each program word, so
// their word address is half the file's byte address; PIC18 parts address bytes.
enum class PicFamily : std::uint8_t { Words14, Pic18 };

enum class MemoryRegion : std::uint8_t { Program, UserId, Configuration, Eeprom, Unknown };

// By the memory maps common to the family; an address outside every area is Unknown.
MemoryRegion RegionOfByteAddress(std::uint64_t address, PicFamily family);

// The region's name as the report prints it.
std::string_view RegionName(MemoryRegion region);

} // namespace kalvo
