// A file's data laid over one device's memory: the used blocks, how much of each region they
// fill, and the records outside the device. Built line by line, so a large document can be
// mapped in idle slices.
#pragma once

#include "pic/devicedata.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvo {

struct UsedBlock {
    std::uint64_t first = 0; // HEX byte addresses, [first, end)
    std::uint64_t end = 0;
    int firstLine = 0; // the record that holds `first` (0-based)
};

// The unit a map addresses and counts in, the one the device's own addresses are in: program
// words (two HEX bytes each) for the 14-bit families, bytes for PIC18.
unsigned MapUnitBytes(PicFamily family);

struct RegionUse {
    const DeviceRegion* region = nullptr;
    // In the map's unit (MapUnitBytes): units a block touches are used.
    std::uint64_t used = 0;
    std::uint64_t total = 0;
    unsigned unitBytes = 2;
};

struct OutsideRecord {
    int line = 0;
    std::uint64_t address = 0; // its first byte outside the device
};

struct MemoryMap {
    std::shared_ptr<const DeviceProfile> device;
    std::vector<UsedBlock> blocks; // ascending, apart (touching records are one block)
    std::vector<RegionUse> regions;
    std::vector<OutsideRecord> outside; // in file order
    // The bytes the file puts in the device's regions other than program memory (ID,
    // configuration, device ID, EEPROM), by HEX address; the last record to write one wins.
    std::map<std::uint64_t, std::uint8_t> bytes;

    // The little-endian value of `count` bytes from `address`, when the file holds them all.
    std::optional<std::uint32_t> valueAt(std::uint64_t address, unsigned count) const;

    // The first block starting after `address`, and the last one starting before it; null at
    // the ends.
    const UsedBlock* nextBlock(std::uint64_t address) const;
    const UsedBlock* previousBlock(std::uint64_t address) const;
};

class MemoryMapBuilder {
public:
    explicit MemoryMapBuilder(std::shared_ptr<const DeviceProfile> device);

    // Reads up to `budget` more lines from `lineAt` (0 .. lineCount-1, in order); true once
    // every line is read.
    bool advance(int lineCount, const std::function<std::string_view(int)>& lineAt, int budget);
    int linesRead() const { return m_next; }
    // The map of the lines read so far.
    MemoryMap result() const;

private:
    struct Span {
        std::uint64_t first;
        std::uint64_t end;
        int line;
    };
    std::shared_ptr<const DeviceProfile> m_device;
    int m_next = 0;
    std::uint32_t m_base = 0;
    bool m_segment = false;
    std::vector<Span> m_spans;
    std::vector<OutsideRecord> m_outside;
    std::map<std::uint64_t, std::uint8_t> m_bytes;
};

} // namespace kalvo
