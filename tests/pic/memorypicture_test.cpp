// Program memory as a grid of cells: the cell size for devices from 1 K words to 128 KB, blocks
// inside one cell and across cells, partly and fully used cells, blocks beyond program memory,
// counts in the device's unit (words or bytes) that agree with the memory map's, and the way
// back from an address to its cell.
#include "pic/memorypicture.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace kalvo {
namespace {

struct SizeCase {
    const char* device;
    std::uint64_t end; // one past program memory, HEX bytes
    std::uint64_t cellBytes;
    int cells;
    std::size_t pages;
};

TEST(MemoryPicture, CellSizeFitsTheWholeProgramMemoryOfRealDevices) {
    const SizeCase cases[] = {
        {"16F84A", 0x800, 4, 512, 1},     // 1 K words: 2 KB
        {"16F628A", 0x1000, 8, 512, 1},   // 2 K words
        {"16F1827", 0x2000, 16, 512, 2},  // 4 K words in two pages
        {"16F877A", 0x4000, 32, 512, 4},  // 8 K words in four pages
        {"18F452", 0x8000, 64, 512, 1},   // 32 KB
        {"18F4525", 0xC000, 128, 384, 1}, // 48 KB: not a power of two
        {"18F8722", 0x20000, 256, 512, 1}, // 128 KB
        // 64 KB less the configuration words at its end: the last cell is cut short.
        {"18F46J50", 0xFFF8, 128, 512, 1},
    };
    const DeviceLibrary library;
    for (const SizeCase& c : cases) {
        std::string error;
        const auto device = library.load(c.device, error);
        ASSERT_TRUE(device) << error;
        const MemoryPicture picture = LayOutMemoryPicture(*device, {}, 32, 512);
        EXPECT_EQ(picture.first, 0u) << c.device;
        EXPECT_EQ(picture.end, c.end) << c.device;
        EXPECT_EQ(picture.unitBytes, device->family == PicFamily::Pic18 ? 1u : 2u) << c.device;
        EXPECT_EQ(picture.total, c.end / picture.unitBytes) << c.device;
        EXPECT_EQ(picture.cellBytes, c.cellBytes) << c.device;
        EXPECT_EQ(static_cast<int>(picture.cells.size()), c.cells) << c.device;
        EXPECT_EQ(picture.rows(), c.cells / 32) << c.device;
        EXPECT_EQ(picture.used, 0u) << c.device;
        ASSERT_EQ(picture.pages.size(), c.pages) << c.device;
        // Pages of equal size: each starts a row, and the last cell is in the last page.
        for (std::size_t k = 0; k < c.pages; ++k)
            EXPECT_EQ(picture.pageOf(static_cast<int>(k * (c.cells / c.pages))),
                      static_cast<int>(k))
                << c.device << " page " << k;
        EXPECT_EQ(picture.pageOf(c.cells - 1), static_cast<int>(c.pages) - 1) << c.device;
    }
}

TEST(MemoryPicture, CellBytesAreThePowerOfTwoThatFits) {
    EXPECT_EQ(PictureCellBytes(0, 512), 2u);
    EXPECT_EQ(PictureCellBytes(1024, 512), 2u);
    EXPECT_EQ(PictureCellBytes(1026, 512), 4u);
    EXPECT_EQ(PictureCellBytes(0x20000, 512), 256u);
    EXPECT_EQ(PictureCellBytes(0x20001, 512), 512u);
    EXPECT_EQ(PictureCellBytes(100, 0), 128u); // no room still gives one cell
    EXPECT_EQ(PictureCellBytes(8, 512, 3), 4u);
}

// Program memory of the given pages, counted in bytes (as a PIC18's).
DeviceProfile profile(std::vector<std::pair<std::uint64_t, std::uint64_t>> pages) {
    DeviceProfile device;
    device.name = "TEST";
    device.family = PicFamily::Pic18;
    for (const auto& [from, to] : pages)
        device.regions.push_back(DeviceRegion{"page", DeviceRegionKind::Program,
                                              static_cast<std::uint32_t>(from / 2),
                                              static_cast<std::uint32_t>(to / 2 - 1), from, to});
    // Configuration and EEPROM: never in the picture.
    device.regions.push_back(
        DeviceRegion{".config", DeviceRegionKind::Configuration, 0x2007, 0x2007, 0x400E, 0x4010});
    device.regions.push_back(
        DeviceRegion{"eedata", DeviceRegionKind::Eeprom, 0x2100, 0x21FF, 0x4200, 0x4400});
    return device;
}

struct UseCase {
    const char* name;
    std::vector<UsedBlock> blocks;
    // One character a cell: '.' empty, '+' partly used, '#' fully used.
    std::string uses;
    // The used bytes and the leading block of each cell that is not empty, in cell order.
    std::vector<std::pair<std::uint64_t, int>> used;
    std::uint64_t usedBytes;
    std::size_t blocksShown;
};

// 256 bytes of program memory in 16 cells of 16 bytes, four to a row.
TEST(MemoryPicture, CellsSayHowMuchTheBlocksCoverAndWhereTheyLead) {
    const UseCase cases[] = {
        {"no blocks", {}, "................", {}, 0, 0},
        {"inside one cell", {{0x22, 0x26, 5}}, "..+.............", {{4, 0}}, 4, 1},
        {"one whole cell", {{0x30, 0x40, 7}}, "...#............", {{16, 0}}, 16, 1},
        {"across cells",
         {{0x18, 0x48, 2}},
         ".+##+...........",
         {{8, 0}, {16, 0}, {16, 0}, {8, 0}},
         0x30,
         1},
        {"two blocks in one cell lead to the first",
         {{0x50, 0x52, 1}, {0x58, 0x5A, 9}},
         ".....+..........",
         {{4, 0}},
         4,
         2},
        {"a block that fills a cell after another starts in it",
         {{0x00, 0x04, 0}, {0x04 + 1, 0x20, 3}},
         "+#..............",
         {{15, 0}, {16, 1}},
         0x1F,
         2},
        {"beyond program memory: configuration and EEPROM left out",
         {{0x40, 0x42, 0}, {0x400E, 0x4010, 4}, {0x4200, 0x4210, 6}},
         "....+...........",
         {{2, 0}},
         2,
         1},
        {"across the end of program memory",
         {{0xF8, 0x108, 3}},
         "...............+",
         {{8, 0}},
         8,
         1},
    };
    const DeviceProfile device = profile({{0x00, 0x80}, {0x80, 0x100}});
    for (const UseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MemoryPicture picture = LayOutMemoryPicture(device, c.blocks, 4, 16);
        ASSERT_EQ(picture.cellBytes, 16u);
        ASSERT_EQ(picture.cells.size(), 16u);
        EXPECT_EQ(picture.rows(), 4);
        EXPECT_EQ(picture.total, 0x100u);
        std::string uses;
        std::vector<std::pair<std::uint64_t, int>> used;
        for (std::size_t k = 0; k < picture.cells.size(); ++k) {
            const PictureCell& cell = picture.cells[k];
            uses += cell.use == CellUse::Empty ? '.' : cell.use == CellUse::Partly ? '+' : '#';
            if (cell.use != CellUse::Empty)
                used.emplace_back(cell.used, cell.block);
            else
                EXPECT_EQ(cell.block, -1) << k;
        }
        EXPECT_EQ(uses, c.uses);
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(picture.used, c.usedBytes);
        ASSERT_EQ(picture.blocks.size(), c.blocksShown);
        // A cell leads to the block as the map has it: its whole range and its first line.
        for (std::size_t k = 0; k < picture.cells.size(); ++k) {
            if (const UsedBlock* b = picture.blockOf(static_cast<int>(k))) {
                EXPECT_TRUE(b->first < picture.cellEnd(static_cast<int>(k)) &&
                            picture.cellFirst(static_cast<int>(k)) < b->end)
                    << k;
            }
        }
    }
}

TEST(MemoryPicture, AddressesFindTheirCellsAndTheGridStartsOnACellBoundary) {
    // 0x38-0x137: 16-byte cells would need 17 from 0x30, so 32-byte cells from 0x20.
    const MemoryPicture picture = LayOutMemoryPicture(profile({{0x38, 0x138}}), {}, 4, 16);
    EXPECT_EQ(picture.cellBytes, 32u);
    EXPECT_EQ(picture.first, 0x20u);
    ASSERT_EQ(picture.cells.size(), 9u);
    EXPECT_EQ(picture.rows(), 3);
    EXPECT_EQ(picture.total, 0x100u);
    EXPECT_EQ(picture.cellEnd(8), 0x138u); // the last cell stops with program memory
    EXPECT_EQ(picture.cellAt(0x1F), std::nullopt);
    EXPECT_EQ(picture.cellAt(0x20), 0);
    EXPECT_EQ(picture.cellAt(0x3F), 0);
    EXPECT_EQ(picture.cellAt(0x40), 1);
    EXPECT_EQ(picture.cellAt(0x137), 8);
    EXPECT_EQ(picture.cellAt(0x138), std::nullopt);
    EXPECT_EQ(picture.blockOf(9), nullptr);

    // A gap between two program areas: a block in it is drawn, but only program bytes count.
    const MemoryPicture gapped = LayOutMemoryPicture(
        profile({{0x00, 0x40}, {0xC0, 0x100}}), std::vector<UsedBlock>{{0x30, 0xD0, 0}}, 4, 16);
    EXPECT_EQ(gapped.total, 0x80u);
    EXPECT_EQ(gapped.used, 0x20u);
    EXPECT_EQ(gapped.cells[5].use, CellUse::Full);
    EXPECT_EQ(gapped.pages, (std::vector<std::uint64_t>{0x00, 0xC0}));
    EXPECT_EQ(gapped.pageOf(11), 0); // the gap counts to the page before it
    EXPECT_EQ(gapped.pageOf(12), 1);

    // No program memory at all: nothing to draw.
    const MemoryPicture none = LayOutMemoryPicture(profile({}), {}, 4, 16);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.cellAt(0), std::nullopt);
}

// A J part's program memory written whole: every cell is full, the last one too though it is
// cut short by the configuration words, which the picture leaves out.
TEST(MemoryPicture, TheLastCellOfAJPartsFullProgramMemoryIsFull) {
    const DeviceLibrary library;
    std::string error;
    const auto device = library.load("18F46J50", error);
    ASSERT_TRUE(device) << error;
    const std::vector<UsedBlock> whole{{0, 0x10000, 0}};
    const MemoryPicture picture = LayOutMemoryPicture(*device, whole);
    ASSERT_EQ(picture.cells.size(), 512u);
    EXPECT_EQ(picture.cellUnits(511), 120u);
    for (std::size_t k = 0; k < picture.cells.size(); ++k)
        ASSERT_EQ(picture.cells[k].use, CellUse::Full) << k;
    EXPECT_EQ(picture.cells[511].used, 120u);
    EXPECT_EQ(picture.used, 0xFFF8u);
    EXPECT_EQ(picture.used, picture.total);
}

// The 14-bit families count program words, as their device addresses do: a word of which a
// record writes one byte is used, and the picture's counts are the memory map's.
TEST(MemoryPicture, FourteenBitPartsCountWordsAsTheMapDoes) {
    const DeviceLibrary library;
    std::string error;
    const auto device = library.load("16F877A", error);
    ASSERT_TRUE(device) << error;
    // Words 0-2, the high byte of word 0x11, and word 0x800 (page 1).
    MemoryMapBuilder builder(device);
    const std::vector<std::string> lines = {":06000000FF3FFF3FFF3F03\n", ":01002300FFDD\n",
                                            ":02100000FF3FB0\n", ":00000001FF\n"};
    builder.advance(static_cast<int>(lines.size()),
                    [&](int k) { return std::string_view(lines[static_cast<std::size_t>(k)]); },
                    100);
    const MemoryMap map = builder.result();
    std::uint64_t programUsed = 0, programTotal = 0;
    for (const RegionUse& r : map.regions)
        if (r.region->kind == DeviceRegionKind::Program) {
            EXPECT_EQ(r.unitBytes, 2u);
            programUsed += r.used;
            programTotal += r.total;
        }
    const MemoryPicture picture = LayOutMemoryPicture(*device, map.blocks);
    EXPECT_EQ(picture.unitBytes, 2u);
    EXPECT_EQ(picture.used, 5u);
    EXPECT_EQ(picture.used, programUsed);
    EXPECT_EQ(picture.total, programTotal);
    EXPECT_EQ(picture.cellBytes, 32u); // 16 words a cell
    EXPECT_EQ(picture.cells[0].used, 3u);
    EXPECT_EQ(picture.cells[1].used, 1u); // byte 0x23: the high byte of word 0x11
    EXPECT_EQ(picture.unitAddress(0x1000), 0x800u);
}

TEST(MemoryPicture, ManyBlocksAddUpToTheBytesTheyCover) {
    // 128 KB, tens of thousands of small blocks at random gaps.
    const MemoryPicture empty = LayOutMemoryPicture(profile({{0, 0x20000}}), {}, 32, 512);
    std::mt19937 random(7);
    std::vector<UsedBlock> blocks;
    std::uint64_t at = 0;
    std::uint64_t covered = 0;
    while (true) {
        const std::uint64_t from = at + 1 + random() % 4;
        const std::uint64_t to = from + 1 + random() % 6;
        if (to > 0x20000)
            break;
        blocks.push_back({from, to, static_cast<int>(blocks.size())});
        covered += to - from;
        at = to;
    }
    ASSERT_GT(blocks.size(), 20000u);
    const MemoryPicture picture = LayOutMemoryPicture(profile({{0, 0x20000}}), blocks, 32, 512);
    EXPECT_EQ(picture.cellBytes, empty.cellBytes);
    EXPECT_EQ(picture.used, covered);
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < picture.cells.size(); ++k) {
        sum += picture.cells[k].used;
        ASSERT_EQ(picture.cells[k].use, CellUse::Partly) << k; // gaps in every cell
        const UsedBlock* b = picture.blockOf(static_cast<int>(k));
        ASSERT_TRUE(b);
        // The first block touching the cell: the one before it ends before the cell.
        if (b->firstLine > 0) {
            EXPECT_LE(blocks[static_cast<std::size_t>(b->firstLine - 1)].end,
                      picture.cellFirst(static_cast<int>(k)));
        }
    }
    EXPECT_EQ(sum, covered);
}

} // namespace
} // namespace kalvo
