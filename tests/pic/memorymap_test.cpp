// A file laid over a device's memory: used blocks, region use, records outside the device, the
// way between blocks, and the same map whether built at once or line by line.
#include "pic/memorymap.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace kalvo {
namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

MemoryMap build(const std::shared_ptr<const DeviceProfile>& device,
                const std::vector<std::string>& lines, int budget) {
    MemoryMapBuilder builder(device);
    const auto at = [&](int k) {
        return std::string_view(lines[static_cast<std::size_t>(k)]);
    };
    int slices = 1;
    while (!builder.advance(static_cast<int>(lines.size()), at, budget))
        ++slices;
    EXPECT_EQ(slices, (static_cast<int>(lines.size()) + budget - 1) / budget);
    return builder.result();
}

// 16F877A: program words 0-7 in two touching records, word 0x100 on, configuration, EEPROM,
// then a record past the program memory (word 0x2800) and one the checksum of which is wrong.
const char* const kFile = ":080000000000000000000000F8\n" // 0: bytes 0x0000-0x0007
                          ":080008000000000000000000F0\n" // 1: bytes 0x0008-0x000F
                          ":04020000FF3F831623\n"         // 2: bytes 0x0200-0x0203
                          ":02400E00723FFF\n"             // 3: configuration word
                          ":040000040000F8\n"             // 4: not a 2-byte 04: ignored
                          ":04420000010002000000\n"       // 5: EEPROM, bad checksum
                          ":02500000FFFFB0\n"             // 6: word 0x2800: outside
                          ":00000001FF\n";

TEST(MemoryMap, BlocksRegionsAndOutsideRecordsOfAMidRangeFile) {
    DeviceLibrary library;
    std::string error;
    const auto device = library.load("16F877A", error);
    ASSERT_TRUE(device) << error;
    const auto lines = splitLines(kFile);
    const MemoryMap map = build(device, lines, 1000);

    ASSERT_EQ(map.blocks.size(), 5u);
    const std::pair<std::uint64_t, std::uint64_t> spans[] = {
        {0x0000, 0x0010}, {0x0200, 0x0204}, {0x400E, 0x4010}, {0x4200, 0x4204}, {0x5000, 0x5002}};
    const int firstLines[] = {0, 2, 3, 5, 6};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(map.blocks[k].first, spans[k].first) << k;
        EXPECT_EQ(map.blocks[k].end, spans[k].second) << k;
        EXPECT_EQ(map.blocks[k].firstLine, firstLines[k]) << k;
    }
    // The configuration word and the EEPROM bytes of the cut record are kept by address.
    EXPECT_EQ(map.valueAt(0x400E, 2), 0x3F72u);
    EXPECT_EQ(map.valueAt(0x4200, 1), 0x01u);
    EXPECT_EQ(map.valueAt(0x4204, 1), std::nullopt);
    EXPECT_EQ(map.bytes.count(0x0200), 0u); // program bytes are not kept
    ASSERT_EQ(map.outside.size(), 1u);
    EXPECT_EQ(map.outside[0].line, 6);
    EXPECT_EQ(map.outside[0].address, 0x5000u);

    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> use;
    for (const RegionUse& r : map.regions)
        use[r.region->name] = {r.used, r.total};
    EXPECT_EQ(use["page0"], std::make_pair(std::uint64_t{10}, std::uint64_t{0x800}));
    EXPECT_EQ(use["page1"], std::make_pair(std::uint64_t{0}, std::uint64_t{0x800}));
    EXPECT_EQ(use[".config"], std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
    EXPECT_EQ(use["eedata"], std::make_pair(std::uint64_t{2}, std::uint64_t{0x100}));

    // The way from block to block, as the keys go.
    EXPECT_EQ(map.nextBlock(0)->first, 0x200u);
    EXPECT_EQ(map.nextBlock(0x4200)->first, 0x5000u);
    EXPECT_EQ(map.nextBlock(0x5000), nullptr);
    EXPECT_EQ(map.previousBlock(0x200)->first, 0u);
    EXPECT_EQ(map.previousBlock(0), nullptr);

    // In slices of one line the map is the same.
    const MemoryMap sliced = build(device, lines, 1);
    ASSERT_EQ(sliced.blocks.size(), map.blocks.size());
    for (std::size_t k = 0; k < map.blocks.size(); ++k) {
        EXPECT_EQ(sliced.blocks[k].first, map.blocks[k].first);
        EXPECT_EQ(sliced.blocks[k].end, map.blocks[k].end);
    }
    EXPECT_EQ(sliced.outside.size(), 1u);
}

// PIC18 addresses are bytes, in program memory too: the map counts bytes everywhere, as its
// ranges are bytes.
TEST(MemoryMap, Pic18CountsBytesEverywhere) {
    DeviceLibrary library;
    std::string error;
    const auto device = library.load("18F452", error);
    ASSERT_TRUE(device) << error;
    const auto lines = splitLines(":01000000FF00\n"   // byte 0: word 0
                                  ":01000100FFFF\n"   // byte 1: still word 0
                                  ":020000040030CA\n" // configuration
                                  ":0300010022FF0AD1\n"
                                  ":00000001FF\n");
    const MemoryMap map = build(device, lines, 2);
    std::map<std::string, RegionUse> use;
    for (const RegionUse& r : map.regions)
        use[r.region->name] = r;
    EXPECT_EQ(use["page"].unitBytes, 1u);
    EXPECT_EQ(use["page"].used, 2u);
    EXPECT_EQ(use["page"].total, 0x8000u);
    EXPECT_EQ(use["config"].unitBytes, 1u);
    EXPECT_EQ(use["config"].used, 3u);
    EXPECT_EQ(use["config"].total, 14u);
    EXPECT_TRUE(map.outside.empty());
}

} // namespace
} // namespace kalvo
