// The address pass of kalvo-check: extended addresses, data spans, and the overlaps among them.
#include "cli/addressscan.h"

#include "hex/hexdigits.h"
#include "hex/hexline.h"

#include <algorithm>
#include <array>

namespace kalvo {
namespace {

constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The header of the record whose colon is at `b`, in a line whose last character other than a
// blank is at e - 1.
inline bool readHeader(const char* line, std::size_t b, std::size_t e, RecordHeader& header) {
    if (e - b < 11 || line[b] != ':')
        return false;
    const char* p = line + b;
    const int count = HexByteAt(p + 1);
    const int high = HexByteAt(p + 3);
    const int low = HexByteAt(p + 5);
    const int type = HexByteAt(p + 7);
    if ((count | high | low | type) < 0 || e - b != 11 + 2 * static_cast<std::size_t>(count))
        return false;
    header = {static_cast<int>(b), static_cast<std::uint8_t>(count),
              static_cast<std::uint16_t>(high * 256 + low), static_cast<std::uint8_t>(type)};
    return true;
}

} // namespace

bool ReadRecordHeader(std::string_view line, RecordHeader& header) {
    std::size_t b = 0;
    std::size_t e = line.size();
    while (b < e && line[b] == ' ')
        ++b;
    while (e > b && line[e - 1] == ' ')
        --e;
    return readHeader(line.data(), b, e, header);
}

void AddressScan::Sweep::overlap(const Span& s, std::uint64_t end, const AddressScan& scan,
                                 std::vector<RecordOverlap>& found) const {
    const Span& a = m_reacher.line < s.line ? m_reacher : s;
    const Span& b = m_reacher.line < s.line ? s : m_reacher;
    const std::uint64_t to = std::min(m_reach, end);
    found.push_back({static_cast<int>(a.line), static_cast<int>(b.line), s.start,
                     scan.sameBytes(static_cast<int>(a.line), a.start, static_cast<int>(b.line),
                                    b.start, s.start, to)});
}

template <typename F> void AddressScan::forEachRecord(F&& visit) const {
    const BufferSearchHost& doc = m_doc;
    const int lines = doc.lineCount();
    for (int i = 0; i < lines; ++i) {
        const std::string_view line = doc.line(i);
        std::size_t b = 0;
        std::size_t e = line.size();
        while (b < e && line[b] == ' ')
            ++b;
        if (b == e || line[b] != ':')
            continue;
        while (line[e - 1] == ' ')
            --e;
        RecordHeader h;
        visit(i, line, readHeader(line.data(), b, e, h) ? &h : nullptr);
    }
}

AddressScan::AddressScan(const BufferSearchHost& doc, bool findOverlaps)
    : m_doc(doc), m_findOverlaps(findOverlaps) {
    // Counters live in locals: the lines are chars, which may alias any member, so members
    // would be stored and reloaded on every line.
    std::uint32_t base = 0;
    std::uint32_t previousStart = 0;
    std::size_t records = 0;
    std::size_t dataRecords = 0;
    bool sorted = true;
    int endLine = -1;
    std::array<std::uint32_t, 256> lengths{};
    bool wide = false;
    bool enhanced = false;
    // Files nearly always come in address order: then the overlaps are found on the way, with
    // no list of records to keep.
    Sweep sweep;
    forEachRecord([&](int i, std::string_view line, const RecordHeader* h) {
        ++records;
        if (!h)
            return;
        if (h->type == 0) {
            if (h->count == 0)
                return;
            const std::uint32_t start = base + h->offset;
            ++dataRecords;
            ++lengths[h->count];
            if (sorted && start < previousStart) {
                sorted = false;
                m_overlaps.clear();
            }
            previousStart = start;
            if (sorted && findOverlaps)
                sweep.add({start, static_cast<std::uint32_t>(i), h->count}, *this, m_overlaps);
        } else if ((h->type == 2 || h->type == 4) && h->count == 2) {
            const int high = HexByteAt(line.data() + h->colon + 9);
            const int low = HexByteAt(line.data() + h->colon + 11);
            if ((high | low) < 0)
                return;
            const auto v = static_cast<std::uint32_t>(high * 256 + low);
            base = h->type == 4 ? v << 16 : v << 4;
            wide = wide || (h->type == 4 && UpperAddressWantsWideWords(v));
            enhanced = enhanced || (h->type == 4 && UpperAddressShowsEnhancedPart(v));
            m_bases.emplace_back(i, base);
        } else if (h->type == 1 && h->count == 0 && h->offset == 0 && endLine < 0 &&
                   lower(line[static_cast<std::size_t>(h->colon) + 9]) == 'f' &&
                   lower(line[static_cast<std::size_t>(h->colon) + 10]) == 'f') {
            endLine = i;
        }
    });
    m_endLine = endLine;
    m_lengths = lengths;
    m_records = records;
    m_dataRecords = dataRecords;
    m_sorted = sorted;
    m_wide = wide;
    m_enhanced = enhanced;
}

std::uint64_t AddressScan::absolute(int line, std::uint16_t offset) const {
    const auto after =
        std::upper_bound(m_bases.begin(), m_bases.end(), line,
                         [](int l, const std::pair<int, std::uint32_t>& b) { return l < b.first; });
    const std::uint64_t base = after == m_bases.begin() ? 0 : std::prev(after)->second;
    return base + offset;
}

unsigned AddressScan::recordLength() const {
    // The longest length that a quarter of the records have: full records outnumber the short
    // ends of blocks, and one odd record does not set the grid. Writers fill 8 bytes or more;
    // shorter records are the ends of blocks and the configuration bytes.
    constexpr unsigned kShortest = 8;
    const std::size_t quarter = std::max<std::size_t>(1, (m_dataRecords + 3) / 4);
    for (unsigned n = static_cast<unsigned>(m_lengths.size()); n-- > kShortest;) {
        if (m_lengths[n] >= quarter)
            return n;
    }
    // Too few records of any one such length: the longest.
    for (unsigned n = static_cast<unsigned>(m_lengths.size()); n-- > 1;) {
        if (m_lengths[n] > 0)
            return n;
    }
    return 16;
}

void AddressScan::layout(PicFamily family, const std::vector<int>& overlapLines,
                         const std::function<void(const LayoutFinding&)>& report) const {
    // Lines lost from a block leave a hole of whole records on the writer's grid: after a
    // record that is full, or that ends on a boundary of the record length. An org rarely lands
    // so; the bound on the hole's size keeps the rest of those out.
    constexpr std::uint64_t kLostRecords = 4;
    const std::uint64_t length = recordLength();
    const auto page = [](std::uint64_t a) {
        return a >> 16;
    };
    const auto regionOf = [family](std::uint64_t a) {
        return PicRegionOf(family, static_cast<std::uint32_t>(a));
    };
    std::uint64_t base = 0;
    bool any = false;
    int previousLine = -1;
    std::uint64_t previousStart = 0;
    std::uint64_t previousEnd = 0;
    forEachRecord([&](int i, std::string_view line, const RecordHeader* h) {
        if (!h)
            return;
        if ((h->type == 2 || h->type == 4) && h->count == 2) {
            const int high = HexByteAt(line.data() + h->colon + 9);
            const int low = HexByteAt(line.data() + h->colon + 11);
            if ((high | low) >= 0)
                base = std::uint64_t{static_cast<std::uint32_t>(high * 256 + low)}
                       << (h->type == 4 ? 16 : 4);
            return;
        }
        if (h->type != 0 || h->count == 0)
            return;
        const std::uint64_t start = base + h->offset;
        const std::uint64_t end = start + h->count;
        if (const auto outside = PicFirstOutside(family, start, end))
            report({LayoutFinding::Kind::Outside, i, -1, *outside, end, PicRegion::Outside});
        if (any && start > previousEnd) {
            const std::uint64_t hole = start - previousEnd;
            const PicRegion region = regionOf(previousEnd - 1);
            const bool onGrid = previousEnd % length == 0 || previousEnd - previousStart == length;
            if (region != PicRegion::Outside && region == regionOf(start) &&
                page(previousEnd) == page(start) && hole % length == 0 &&
                hole <= kLostRecords * length && onGrid)
                report({LayoutFinding::Kind::Hole, i, previousLine, previousEnd, start, region});
        } else if (any && end <= previousStart) {
            const PicRegion region = regionOf(previousStart);
            if (region != PicRegion::Outside && region == regionOf(start) &&
                page(previousStart) == page(start) &&
                !std::binary_search(overlapLines.begin(), overlapLines.end(), i))
                report(
                    {LayoutFinding::Kind::StepBack, i, previousLine, previousEnd, start, region});
        }
        any = true;
        previousLine = i;
        previousStart = start;
        previousEnd = end;
    });
}

bool AddressScan::sameBytes(int lineA, std::uint32_t startA, int lineB, std::uint32_t startB,
                            std::uint64_t from, std::uint64_t to) const {
    RecordHeader a;
    RecordHeader b;
    const std::string_view ta = m_doc.line(lineA);
    const std::string_view tb = m_doc.line(lineB);
    if (!ReadRecordHeader(ta, a) || !ReadRecordHeader(tb, b))
        return false;
    const std::size_t pa = static_cast<std::size_t>(a.colon) + 9 + 2 * (from - startA);
    const std::size_t pb = static_cast<std::size_t>(b.colon) + 9 + 2 * (from - startB);
    for (std::size_t k = 0; k < 2 * (to - from); ++k) {
        if (lower(ta[pa + k]) != lower(tb[pb + k]))
            return false;
    }
    return true;
}

std::vector<RecordOverlap> AddressScan::overlaps() const {
    if (m_sorted || !m_findOverlaps)
        return m_overlaps;
    // Out of order: every data record, sorted by address (records at one address keep their
    // order), then the same sweep.
    std::vector<Span> spans;
    spans.reserve(m_dataRecords);
    std::uint32_t base = 0;
    forEachRecord([&](int i, std::string_view line, const RecordHeader* h) {
        if (!h)
            return;
        if (h->type == 0 && h->count > 0) {
            spans.push_back({base + h->offset, static_cast<std::uint32_t>(i), h->count});
        } else if ((h->type == 2 || h->type == 4) && h->count == 2) {
            const int high = HexByteAt(line.data() + h->colon + 9);
            const int low = HexByteAt(line.data() + h->colon + 11);
            if ((high | low) >= 0)
                base = static_cast<std::uint32_t>(high * 256 + low) << (h->type == 4 ? 16 : 4);
        }
    });
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span& x, const Span& y) { return x.start < y.start; });
    std::vector<RecordOverlap> found;
    Sweep sweep;
    for (const Span& s : spans)
        sweep.add(s, *this, found);
    return found;
}

} // namespace kalvo
