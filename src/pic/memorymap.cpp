// A file's data laid over one device's memory.
#include "pic/memorymap.h"

#include "pic/hexaddress.h"

#include <algorithm>

namespace kalvo {
namespace {

// The fields of a data or extended address record, without judging its checksum: only digits
// that are there count, so a cut record covers the bytes it still has.
struct Head {
    int count = 0;
    std::uint16_t address = 0;
    int type = 0;
    int present = 0; // data bytes written out
};

int digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool readHead(std::string_view line, Head& h) {
    const std::size_t colon = line.find_first_not_of(' ');
    if (colon == std::string_view::npos || line[colon] != ':' || line.size() - colon < 9)
        return false;
    // Count, address and type: digits 1-2, 3-6 and 7-8 after the colon.
    const auto field = [&](std::size_t from, std::size_t digits, int& value) {
        value = 0;
        for (std::size_t d = 0; d < digits; ++d) {
            const int x = digit(line[colon + from + d]);
            if (x < 0)
                return false;
            value = value * 16 + x;
        }
        return true;
    };
    int address = 0;
    if (!field(1, 2, h.count) || !field(3, 4, address) || !field(7, 2, h.type))
        return false;
    h.address = static_cast<std::uint16_t>(address);
    const std::size_t data = colon + 9;
    int present = 0;
    while (present < h.count && data + 2 * static_cast<std::size_t>(present) + 1 < line.size() &&
           digit(line[data + 2 * static_cast<std::size_t>(present)]) >= 0 &&
           digit(line[data + 2 * static_cast<std::size_t>(present) + 1]) >= 0)
        ++present;
    h.present = present;
    return true;
}

} // namespace

unsigned MapUnitBytes(PicFamily family) {
    return family == PicFamily::Pic18 ? 1 : 2;
}

std::optional<std::uint32_t> MemoryMap::valueAt(std::uint64_t address, unsigned count) const {
    std::uint32_t value = 0;
    for (unsigned k = 0; k < count; ++k) {
        const auto it = bytes.find(address + k);
        if (it == bytes.end())
            return std::nullopt;
        value |= static_cast<std::uint32_t>(it->second) << (8 * k);
    }
    return value;
}

const UsedBlock* MemoryMap::nextBlock(std::uint64_t address) const {
    const auto it =
        std::upper_bound(blocks.begin(), blocks.end(), address,
                         [](std::uint64_t a, const UsedBlock& b) { return a < b.first; });
    return it == blocks.end() ? nullptr : &*it;
}

const UsedBlock* MemoryMap::previousBlock(std::uint64_t address) const {
    const auto it =
        std::lower_bound(blocks.begin(), blocks.end(), address,
                         [](const UsedBlock& b, std::uint64_t a) { return b.first < a; });
    return it == blocks.begin() ? nullptr : &*std::prev(it);
}

MemoryMapBuilder::MemoryMapBuilder(std::shared_ptr<const DeviceProfile> device)
    : m_device(std::move(device)) {}

bool MemoryMapBuilder::advance(int lineCount, const std::function<std::string_view(int)>& lineAt,
                               int budget) {
    const int stop = std::min(lineCount, m_next + std::max(budget, 1));
    for (; m_next < stop; ++m_next) {
        const std::string_view line = lineAt(m_next);
        Head h;
        if (!readHead(line, h))
            continue;
        if ((h.type == 2 || h.type == 4) && h.count == 2 && h.present == 2) {
            const auto ext = ExtendedAddressOf(line);
            if (ext) {
                m_base = ext->base;
                m_segment = ext->segment;
            }
            continue;
        }
        if (h.type != 0 || h.present == 0)
            continue;
        const ExtendedAddress ext{m_base, m_segment};
        const std::uint64_t first = AbsoluteAddress(ext, h.address, 0);
        const std::uint64_t end = first + static_cast<std::uint64_t>(h.present);
        // Records in address order continue the span before them: one span per run.
        if (!m_spans.empty() && m_spans.back().end == first)
            m_spans.back().end = end;
        else
            m_spans.push_back(Span{first, end, m_next});
        if (!m_device)
            continue;
        // Bytes outside program memory are kept for the ID, configuration and EEPROM views.
        const std::size_t data = line.find(':') + 9;
        for (const DeviceRegion& r : m_device->regions) {
            if (r.kind == DeviceRegionKind::Program || r.hexEnd <= first || r.hexFirst >= end)
                continue;
            for (std::uint64_t a = std::max(first, r.hexFirst); a < std::min(end, r.hexEnd); ++a) {
                const std::size_t p = data + 2 * static_cast<std::size_t>(a - first);
                m_bytes[a] = static_cast<std::uint8_t>(digit(line[p]) * 16 + digit(line[p + 1]));
            }
        }
        std::uint64_t at = first;
        while (at < end) {
            const DeviceRegion* r = m_device->regionAt(at);
            if (!r) {
                m_outside.push_back(OutsideRecord{m_next, at});
                break;
            }
            at = r->hexEnd;
        }
    }
    return m_next >= lineCount;
}

MemoryMap MemoryMapBuilder::result() const {
    MemoryMap map;
    map.device = m_device;
    map.outside = m_outside;
    map.bytes = m_bytes;
    std::vector<Span> spans = m_spans;
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& a, const Span& b) { return a.first < b.first; });
    for (const Span& s : spans) {
        if (!map.blocks.empty() && s.first <= map.blocks.back().end) {
            map.blocks.back().end = std::max(map.blocks.back().end, s.end);
            continue;
        }
        map.blocks.push_back(UsedBlock{s.first, s.end, s.line});
    }
    if (!m_device)
        return map;
    for (const DeviceRegion& r : m_device->regions) {
        RegionUse use;
        use.region = &r;
        use.unitBytes = MapUnitBytes(m_device->family);
        use.total = (r.hexEnd - r.hexFirst) / use.unitBytes;
        // Units touched by a block; two blocks may share the word between them.
        std::uint64_t counted = 0; // units below this one are counted
        for (const UsedBlock& b : map.blocks) {
            const std::uint64_t from = std::max(b.first, r.hexFirst);
            const std::uint64_t to = std::min(b.end, r.hexEnd);
            if (from >= to)
                continue;
            const std::uint64_t firstUnit = std::max(counted, (from - r.hexFirst) / use.unitBytes);
            const std::uint64_t endUnit = (to - r.hexFirst + use.unitBytes - 1) / use.unitBytes;
            if (endUnit > firstUnit)
                use.used += endUnit - firstUnit;
            counted = std::max(counted, endUnit);
        }
        map.regions.push_back(use);
    }
    return map;
}

} // namespace kalvo
