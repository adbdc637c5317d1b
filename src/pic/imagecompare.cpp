// Comparing memory images: a merge of both piece lists that skips equal stretches whole, then a
// look at each unit that differs.
#include "pic/imagecompare.h"

#include "pic/picmemory.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kalvo {
namespace {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// Reads an image at ascending addresses in amortised constant time.
class Reader {
public:
    explicit Reader(const MemoryImage& image) : m_image(image), m_pieces(image.pieces()) {}

    // The piece holding `address`, or null; `address` never goes down between calls.
    const ImagePiece* seek(std::uint32_t address) {
        while (m_i < m_pieces.size() &&
               std::uint64_t{m_pieces[m_i].start} + m_pieces[m_i].length <= address)
            ++m_i;
        if (m_i < m_pieces.size() && m_pieces[m_i].start <= address)
            return &m_pieces[m_i];
        return nullptr;
    }

    // The unit of `bytes` bytes from `address`, and the line of its first byte held.
    UnitValue unit(std::uint32_t address, int bytes, int& line) {
        UnitValue v;
        line = -1;
        for (int k = 0; k < bytes; ++k) {
            const std::uint32_t at = address + static_cast<std::uint32_t>(k);
            const ImagePiece* p = seek(at);
            if (!p)
                continue;
            v.value = static_cast<std::uint16_t>(
                v.value | m_image.bytes()[p->data + (at - p->start)] << (8 * k));
            v.defined = static_cast<std::uint8_t>(v.defined | 1 << k);
            if (line < 0)
                line = static_cast<int>(p->line);
        }
        return v;
    }

private:
    const MemoryImage& m_image;
    std::span<const ImagePiece> m_pieces;
    std::size_t m_i = 0;
};

class Comparison {
public:
    Comparison(const MemoryImage& a, const MemoryImage& b, const CompareOptions& options,
               const std::function<void(const DiffRange&)>& report)
        : m_a(a), m_b(b), m_options(options), m_report(report), m_family(CompareFamily(options)),
          m_words(options.unit == CompareUnit::Words) {}

    CompareSummary run() {
        walk();
        flush();
        return m_summary;
    }

private:
    // Every byte address where the images differ (held by one only, or held with other
    // values), ascending; equal stretches cost one memcmp.
    void walk() {
        const std::span<const ImagePiece> pa = m_a.pieces();
        const std::span<const ImagePiece> pb = m_b.pieces();
        std::size_t ia = 0;
        std::size_t ib = 0;
        const auto startOf = [](std::span<const ImagePiece> p, std::size_t i) {
            return i < p.size() ? std::uint64_t{p[i].start} : kNone;
        };
        const auto endOf = [](std::span<const ImagePiece> p, std::size_t i) {
            return std::uint64_t{p[i].start} + p[i].length;
        };
        std::uint64_t xa = startOf(pa, 0);
        std::uint64_t xb = startOf(pb, 0);
        const auto advance = [&](std::span<const ImagePiece> p, std::size_t& i, std::uint64_t& x,
                                 std::uint64_t to) {
            if (to >= endOf(p, i)) {
                ++i;
                x = startOf(p, i);
            } else {
                x = to;
            }
        };
        while (xa != kNone || xb != kNone) {
            if (xa < xb) {
                const std::uint64_t to = std::min(endOf(pa, ia), xb);
                for (std::uint64_t at = xa; at < to; ++at)
                    visit(static_cast<std::uint32_t>(at));
                advance(pa, ia, xa, to);
            } else if (xb < xa) {
                const std::uint64_t to = std::min(endOf(pb, ib), xa);
                for (std::uint64_t at = xb; at < to; ++at)
                    visit(static_cast<std::uint32_t>(at));
                advance(pb, ib, xb, to);
            } else {
                const std::uint64_t to = std::min(endOf(pa, ia), endOf(pb, ib));
                const std::uint8_t* da = m_a.bytes() + pa[ia].data + (xa - pa[ia].start);
                const std::uint8_t* db = m_b.bytes() + pb[ib].data + (xb - pb[ib].start);
                const std::size_t length = static_cast<std::size_t>(to - xa);
                if (std::memcmp(da, db, length) != 0)
                    for (std::size_t k = 0; k < length; ++k)
                        if (da[k] != db[k])
                            visit(static_cast<std::uint32_t>(xa + k));
                advance(pa, ia, xa, to);
                advance(pb, ib, xb, to);
            }
        }
    }

    bool blank(const UnitValue& v, std::uint32_t firstByte) const {
        if (!m_words)
            return v.defined == 1 && v.value == 0xFF;
        if (v.defined != 3)
            return false;
        if (m_options.format == HexDataFormat::WordsFFFF)
            return v.value == 0xFFFF;
        // A 14-bit part's EEPROM keeps one byte per word.
        if (PicRegionOf(m_family, firstByte) == PicRegion::Eeprom)
            return v.value == 0x00FF;
        return v.value == 0x3FFF;
    }

    void visit(std::uint32_t byteAddress) {
        const std::uint32_t unit = m_words ? byteAddress / 2 : byteAddress;
        if (m_visited && unit == m_lastVisited)
            return;
        m_visited = true;
        m_lastVisited = unit;
        const std::uint32_t firstByte = m_words ? unit * 2 : unit;
        const int bytes = m_words ? 2 : 1;
        int lineA = -1;
        int lineB = -1;
        UnitValue va = m_readA.unit(firstByte, bytes, lineA);
        UnitValue vb = m_readB.unit(firstByte, bytes, lineB);
        if (m_options.ignoreBlank) {
            if (blank(va, firstByte))
                va = {};
            if (blank(vb, firstByte))
                vb = {};
        }
        if (va == vb)
            return;
        using K = DiffRange::Kind;
        const K kind = !va.defined ? K::OnlyB : !vb.defined ? K::OnlyA : K::Changed;
        if (!(m_open && m_range.kind == kind && unit == m_lastUnit + 1)) {
            flush();
            m_open = true;
            m_range = DiffRange{};
            m_range.kind = kind;
            m_range.first = m_words ? PicWordAddress(m_family, firstByte) : firstByte;
            m_range.firstByte = firstByte;
            m_range.lineA = kind == K::OnlyB ? -1 : lineA;
            m_range.lineB = kind == K::OnlyA ? -1 : lineB;
        }
        m_lastUnit = unit;
        m_range.last = m_words ? PicWordAddress(m_family, firstByte) : firstByte;
        m_range.endByte = std::uint64_t{firstByte} + static_cast<std::uint64_t>(bytes);
        if (kind != K::OnlyB)
            m_range.a.push_back(va);
        if (kind != K::OnlyA)
            m_range.b.push_back(vb);
    }

    void flush() {
        if (!m_open)
            return;
        m_open = false;
        ++m_summary.ranges;
        const std::uint64_t units = std::max(m_range.a.size(), m_range.b.size());
        switch (m_range.kind) {
        case DiffRange::Kind::Changed:
            m_summary.changed += units;
            break;
        case DiffRange::Kind::OnlyA:
            m_summary.onlyA += units;
            break;
        case DiffRange::Kind::OnlyB:
            m_summary.onlyB += units;
            break;
        }
        m_report(m_range);
    }

    const MemoryImage& m_a;
    const MemoryImage& m_b;
    const CompareOptions& m_options;
    const std::function<void(const DiffRange&)>& m_report;
    PicFamily m_family;
    bool m_words;
    Reader m_readA{m_a};
    Reader m_readB{m_b};
    bool m_visited = false;
    std::uint32_t m_lastVisited = 0;
    bool m_open = false;
    std::uint32_t m_lastUnit = 0;
    DiffRange m_range;
    CompareSummary m_summary;
};

} // namespace

PicFamily CompareFamily(const CompareOptions& options) {
    return PicFamilyFor(options.format, options.enhancedPart);
}

CompareSummary CompareImages(const MemoryImage& a, const MemoryImage& b,
                             const CompareOptions& options,
                             const std::function<void(const DiffRange&)>& report) {
    return Comparison(a, b, options, report).run();
}

std::string UnitText(const UnitValue& v, CompareUnit unit) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int bytes = unit == CompareUnit::Words ? 2 : 1;
    std::string text;
    for (int k = bytes - 1; k >= 0; --k) {
        if (!(v.defined & (1 << k))) {
            text += "--";
            continue;
        }
        const int byte = (v.value >> (8 * k)) & 0xFF;
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

} // namespace kalvo
