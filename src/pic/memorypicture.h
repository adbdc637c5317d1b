// Program memory as a grid of cells for a picture: each cell stands for a fixed, power-of-two
// number of HEX bytes and says how much of it the file's used blocks cover, and which block it
// leads to. Laid out in time proportional to cells plus blocks, never to bytes.
#pragma once

#include "pic/memorymap.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kalvo {

enum class CellUse : std::uint8_t { Empty, Partly, Full };

struct PictureCell {
    std::uint64_t used = 0; // units (MemoryPicture::unitBytes) a block touches
    CellUse use = CellUse::Empty;
    int block = -1; // the first of MemoryPicture::blocks touching the cell, -1 for none
};

struct MemoryPicture {
    std::uint64_t first = 0;     // HEX byte address of cell 0
    std::uint64_t end = 0;       // one past the last byte of program memory
    std::uint64_t cellBytes = 0; // a power of two; 0 when the device has no program memory
    // The unit the picture counts in, as the memory map (MapUnitBytes): words or bytes. A cell
    // holds whole units.
    unsigned unitBytes = 1;
    int columns = 1;
    std::vector<PictureCell> cells;
    // The used blocks that reach into program memory, as the map has them (not clipped).
    std::vector<UsedBlock> blocks;
    // Where each program region (page) starts, ascending; the picture marks the borders.
    std::vector<std::uint64_t> pages;
    std::uint64_t total = 0; // units of the program regions
    std::uint64_t used = 0;  // of them, touched by the blocks

    bool empty() const { return cells.empty(); }
    int rows() const { return (static_cast<int>(cells.size()) + columns - 1) / columns; }
    // The cell's HEX bytes, [cellFirst, cellEnd); the last cell stops at `end`.
    std::uint64_t cellFirst(int cell) const;
    std::uint64_t cellEnd(int cell) const;
    // The units of a cell; the last one may be cut short by the end of program memory.
    std::uint64_t cellUnits(int cell) const;
    // The device address (word or byte, as unitBytes says) of a HEX byte address.
    std::uint64_t unitAddress(std::uint64_t hexByte) const { return hexByte / unitBytes; }
    // The cell holding a HEX byte address; none outside [first, end).
    std::optional<int> cellAt(std::uint64_t address) const;
    const UsedBlock* blockOf(int cell) const;
    // The page (index in `pages`) a cell starts in.
    int pageOf(int cell) const;
};

// The smallest power of two, at least `minimum`, with which `span` bytes fit in `maxCells` cells.
std::uint64_t PictureCellBytes(std::uint64_t span, int maxCells, std::uint64_t minimum = 2);

// Program memory of `device` (from the first to the last byte of its program regions) in
// `columns` columns of at most `maxCells` cells, with the blocks of `blocks` (ascending, apart,
// as MemoryMap has them) over it; blocks wholly outside program memory are left out. Counted in
// the device's unit, as the memory map counts.
MemoryPicture LayOutMemoryPicture(const DeviceProfile& device, std::span<const UsedBlock> blocks,
                                  int columns = 32, int maxCells = 512);

} // namespace kalvo
