// Program memory as a grid of cells with the used blocks over it.
#include "pic/memorypicture.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace kalvo {

std::uint64_t MemoryPicture::cellFirst(int cell) const {
    return first + static_cast<std::uint64_t>(cell) * cellBytes;
}

std::uint64_t MemoryPicture::cellEnd(int cell) const {
    return std::min(end, cellFirst(cell) + cellBytes);
}

std::uint64_t MemoryPicture::cellUnits(int cell) const {
    return (cellEnd(cell) - cellFirst(cell) + unitBytes - 1) / unitBytes;
}

std::optional<int> MemoryPicture::cellAt(std::uint64_t address) const {
    if (cellBytes == 0 || address < first || address >= end)
        return std::nullopt;
    return static_cast<int>((address - first) / cellBytes);
}

const UsedBlock* MemoryPicture::blockOf(int cell) const {
    if (cell < 0 || cell >= static_cast<int>(cells.size()))
        return nullptr;
    const int block = cells[static_cast<std::size_t>(cell)].block;
    return block < 0 ? nullptr : &blocks[static_cast<std::size_t>(block)];
}

int MemoryPicture::pageOf(int cell) const {
    const auto after = std::upper_bound(pages.begin(), pages.end(), cellFirst(cell));
    return std::max(0, static_cast<int>(after - pages.begin()) - 1);
}

std::uint64_t PictureCellBytes(std::uint64_t span, int maxCells, std::uint64_t minimum) {
    const auto limit = static_cast<std::uint64_t>(std::max(maxCells, 1));
    std::uint64_t bytes = std::max<std::uint64_t>(std::bit_ceil(minimum), 1);
    while ((span + bytes - 1) / bytes > limit)
        bytes <<= 1;
    return bytes;
}

MemoryPicture LayOutMemoryPicture(const DeviceProfile& device, std::span<const UsedBlock> blocks,
                                  int columns, int maxCells) {
    MemoryPicture picture;
    picture.columns = std::max(columns, 1);
    picture.unitBytes = MapUnitBytes(device.family);
    const std::uint64_t unit = picture.unitBytes;
    // Units touched by [from, to): a word of which one byte is written is used.
    const auto units = [unit](std::uint64_t from, std::uint64_t to) {
        return (to + unit - 1) / unit - from / unit;
    };
    // The program regions joined where they touch or overlap (pages lie back to back).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> regions;
    for (const DeviceRegion& r : device.regions)
        if (r.kind == DeviceRegionKind::Program && r.hexEnd > r.hexFirst)
            regions.emplace_back(r.hexFirst, r.hexEnd);
    if (regions.empty())
        return picture;
    std::sort(regions.begin(), regions.end());
    for (const auto& page : regions)
        if (picture.pages.empty() || page.first > picture.pages.back())
            picture.pages.push_back(page.first);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> program{regions.front()};
    for (const auto& [from, to] : regions) {
        if (from <= program.back().second)
            program.back().second = std::max(program.back().second, to);
        else
            program.emplace_back(from, to);
    }
    picture.end = 0;
    for (const auto& [from, to] : program) {
        picture.total += units(from, to);
        picture.end = std::max(picture.end, to);
    }
    // Cell 0 starts on a cell boundary, so the scale reads in round addresses; cells hold
    // whole units.
    std::uint64_t cellBytes = PictureCellBytes(picture.end - program.front().first, maxCells, std::max<std::uint64_t>(unit, 2));
    while ((picture.end - (program.front().first & ~(cellBytes - 1)) + cellBytes - 1) / cellBytes >
           static_cast<std::uint64_t>(std::max(maxCells, 1)))
        cellBytes <<= 1;
    picture.cellBytes = cellBytes;
    picture.first = program.front().first & ~(cellBytes - 1);
    picture.cells.resize((picture.end - picture.first + cellBytes - 1) / cellBytes);

    // Each block costs the cells it touches; the blocks are apart, so all of them together touch
    // each cell at most once besides the two cells at their ends.
    for (const UsedBlock& b : blocks) {
        const std::uint64_t from = std::max(b.first, picture.first);
        const std::uint64_t to = std::min(b.end, picture.end);
        if (from >= to)
            continue;
        const int index = static_cast<int>(picture.blocks.size());
        picture.blocks.push_back(b);
        for (const auto& [pFrom, pTo] : program)
            if (from < pTo && pFrom < to)
                picture.used += units(std::max(from, pFrom), std::min(to, pTo));
        const int last = *picture.cellAt(to - 1);
        for (int cell = *picture.cellAt(from); cell <= last; ++cell) {
            PictureCell& c = picture.cells[static_cast<std::size_t>(cell)];
            c.used += units(std::max(from, picture.cellFirst(cell)),
                            std::min(to, picture.cellEnd(cell)));
            if (c.block < 0)
                c.block = index;
        }
    }
    // The last cell may be cut short by the end of program memory: full is full of what it has.
    for (std::size_t k = 0; k < picture.cells.size(); ++k) {
        PictureCell& c = picture.cells[k];
        if (c.used > 0)
            c.use = c.used >= picture.cellUnits(static_cast<int>(k)) ? CellUse::Full
                                                                     : CellUse::Partly;
    }
    return picture;
}

} // namespace kalvo
