// Reading the memory image of an Intel HEX file, one pass over its lines.
#include "pic/memoryimage.h"

#include "pic/hexaddress.h"
#include "pic/picmemory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace kalvo {
namespace {

// Digit values by character, -1 for anything but a hexadecimal digit: every character of every
// record goes through it.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int c = 0; c < 10; ++c)
        t[static_cast<std::size_t>('0' + c)] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        t[static_cast<std::size_t>('A' + c)] = static_cast<std::int8_t>(10 + c);
        t[static_cast<std::size_t>('a' + c)] = static_cast<std::int8_t>(10 + c);
    }
    return t;
}();

inline int hexByte(const char* p) {
    const int hi = kHexValue[static_cast<unsigned char>(p[0])];
    const int lo = kHexValue[static_cast<unsigned char>(p[1])];
    return (hi | lo) < 0 ? -1 : hi * 16 + lo;
}

std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
    return buf;
}

// Consecutive addresses from byte `index` of a record on: segment offsets wrap within their
// 64 KiB, linear addresses at 4 GiB, so a record may land in two places.
std::uint32_t runFrom(const ExtendedAddress& ext, std::uint16_t offset, int index, int count) {
    const std::uint32_t at = AbsoluteAddress(ext, offset, index);
    std::uint64_t room = ext.segment ? 0x10000 - ((std::uint32_t{offset} + index) & 0xFFFF)
                                     : (std::uint64_t{1} << 32) - at;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(room, std::uint64_t(count - index)));
}

} // namespace

std::optional<MemoryImage> MemoryImage::read(std::string_view text, HexReadError& error) {
    MemoryImage image;
    // Data bytes take two characters each, so half the text bounds them.
    image.m_bytes.reserve(text.size() / 2);
    const char* const s = text.data();
    const std::size_t n = text.size();
    ExtendedAddress ext;
    std::uint64_t reach = 0;
    bool sorted = true;
    std::uint8_t record[5 + 255];
    const auto fail = [&](int line, std::string reason) -> std::optional<MemoryImage> {
        error.line = line;
        error.reason = std::move(reason);
        return std::nullopt;
    };

    std::size_t pos = 0;
    for (int line = 0;; ++line) {
        // The line runs to LF, CR LF or a lone CR.
        const void* lf = std::memchr(s + pos, '\n', n - pos);
        const std::size_t nl = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - s) : n;
        std::size_t lineEnd = nl;
        std::size_t next = nl + 1;
        if (const void* cr = std::memchr(s + pos, '\r', nl - pos)) {
            lineEnd = static_cast<std::size_t>(static_cast<const char*>(cr) - s);
            if (!(lineEnd + 1 == nl && nl < n))
                next = lineEnd + 1;
        }
        std::size_t b = pos;
        std::size_t e = lineEnd;
        const bool last = next > n;
        pos = next;
        while (b < e && s[b] == ' ')
            ++b;
        while (e > b && s[e - 1] == ' ')
            --e;
        if (b < e) {
            if (s[b] != ':')
                return fail(line, "not a record (no colon at its start)");
            const std::size_t length = e - b;
            const int count = length >= 3 ? hexByte(s + b + 1) : -1;
            if (length < 11 || count < 0 || length != 11 + 2 * static_cast<std::size_t>(count))
                return fail(line, count < 0 ? "not a record (no byte count)"
                                            : "its length does not match its byte count");
            int sum = 0;
            const int fields = count + 5;
            for (int k = 0; k < fields; ++k) {
                const int v = hexByte(s + b + 1 + 2 * k);
                if (v < 0)
                    return fail(line, "a character that is no hexadecimal digit");
                record[k] = static_cast<std::uint8_t>(v);
                sum += v;
            }
            if ((sum & 0xFF) != 0)
                return fail(line, "checksum mismatch (the record says " +
                                      twoDigits(record[fields - 1]) + ", its bytes give " +
                                      twoDigits(0x100 - (sum - record[fields - 1])) + ")");
            const auto offset = static_cast<std::uint16_t>(record[1] * 256 + record[2]);
            const int type = record[3];
            const std::uint8_t* data = record + 4;
            switch (type) {
            case 0: {
                const auto from = static_cast<std::uint32_t>(image.m_bytes.size());
                image.m_bytes.insert(image.m_bytes.end(), data, data + count);
                for (int i = 0; i < count;) {
                    const std::uint32_t start = AbsoluteAddress(ext, offset, i);
                    const std::uint32_t run = runFrom(ext, offset, i, count);
                    if (start < reach)
                        sorted = false;
                    reach = std::max(reach, std::uint64_t{start} + run);
                    image.m_pieces.push_back({start, run, static_cast<std::uint32_t>(line),
                                              from + static_cast<std::uint32_t>(i)});
                    i += static_cast<int>(run);
                }
                break;
            }
            case 1:
                if (count != 0)
                    return fail(line, "an end record with data");
                image.m_endLine = line;
                break;
            case 2:
            case 4: {
                if (count != 2)
                    return fail(line, "an extended address record of other than two bytes");
                const auto v = static_cast<std::uint32_t>(data[0] * 256 + data[1]);
                ext = type == 4 ? ExtendedAddress{v << 16, false} : ExtendedAddress{v << 4, true};
                if (type == 4) {
                    image.m_wide = image.m_wide || UpperAddressWantsWideWords(v);
                    image.m_enhanced = image.m_enhanced || UpperAddressShowsEnhancedPart(v);
                }
                break;
            }
            case 3:
            case 5:
                // A start address: where execution begins, not memory.
                if (count != 4)
                    return fail(line, "a start address record of other than four bytes");
                break;
            default:
                return fail(line, "unknown record type " + twoDigits(type));
            }
        }
        if (last || image.m_endLine >= 0)
            break;
    }
    if (sorted)
        image.m_defined = image.m_bytes.size();
    else
        image.settle();
    return image;
}

// Records out of address order or overlapping: every byte is placed by itself and the last
// record in the file that writes it wins. Rare enough that a cell per byte is fine.
void MemoryImage::settle() {
    struct Cell {
        std::uint32_t address;
        std::uint32_t data; // grows in file order, so the highest is the last written
        std::uint32_t line;
    };
    std::vector<Cell> cells;
    cells.reserve(m_bytes.size());
    for (const ImagePiece& p : m_pieces)
        for (std::uint32_t i = 0; i < p.length; ++i)
            cells.push_back({p.start + i, p.data + i, p.line});
    std::sort(cells.begin(), cells.end(), [](const Cell& x, const Cell& y) {
        return x.address != y.address ? x.address < y.address : x.data < y.data;
    });
    m_pieces.clear();
    m_defined = 0;
    m_overwritten = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k + 1 < cells.size() && cells[k + 1].address == cells[k].address) {
            ++m_overwritten;
            continue;
        }
        const Cell& c = cells[k];
        ++m_defined;
        if (!m_pieces.empty()) {
            ImagePiece& p = m_pieces.back();
            if (std::uint64_t{p.start} + p.length == c.address && p.data + p.length == c.data &&
                p.line == c.line) {
                ++p.length;
                continue;
            }
        }
        m_pieces.push_back({c.address, 1, c.line, c.data});
    }
}

const ImagePiece* MemoryImage::pieceAt(std::uint32_t address) const {
    auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), address,
                               [](std::uint32_t a, const ImagePiece& p) { return a < p.start; });
    if (it == m_pieces.begin())
        return nullptr;
    --it;
    return address - it->start < it->length ? &*it : nullptr;
}

std::optional<std::uint8_t> MemoryImage::at(std::uint32_t address) const {
    const ImagePiece* p = pieceAt(address);
    if (!p)
        return std::nullopt;
    return m_bytes[p->data + (address - p->start)];
}

int MemoryImage::lineOf(std::uint32_t address) const {
    const ImagePiece* p = pieceAt(address);
    return p ? static_cast<int>(p->line) : -1;
}

} // namespace kalvo
