// Reading the memory image of an Intel HEX file, one pass over its lines.
#include "pic/memoryimage.h"

#include "hex/hexdigits.h"
#include "pic/hexaddress.h"
#include "pic/picmemory.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace kalvo {
namespace {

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

// One pass over the lines. A well-formed record is read where it stands, its end found from its
// byte count; anything else goes the slow way, which finds the line's end and says what is wrong.
class ImageReader {
public:
    ImageReader(std::string_view text, MemoryImage& image)
        : m_s(text.data()), m_n(text.size()), m_image(image) {}

    // False with `error` set at the first bad line.
    bool run(HexReadError& error) {
        // Data bytes take two characters each. A record lands in two pieces at most, and then
        // holds two bytes or more: fifteen characters and a line end.
        m_image.m_bytes = LargeArray<std::uint8_t>(m_n / 2);
        m_image.m_pieces = LargeArray<ImagePiece>(m_n / 8 + 2);
        if (!m_image.m_bytes.valid() || !m_image.m_pieces.valid()) {
            error.reason = "not enough memory";
            return false;
        }
        m_bytes = m_image.m_bytes.data();
        m_pieces = m_image.m_pieces.data();
        std::size_t pos = 0;
        for (int line = 0;; ++line) {
            std::size_t next = 0;
            m_line = line;
            const bool ok = fast(pos, next) || slow(pos, next);
            if (!ok) {
                error.line = line;
                error.reason = std::move(m_reason);
                return false;
            }
            if (next > m_n || m_endLine >= 0)
                break;
            pos = next;
        }
        m_image.m_pieceCount = m_pieceCount;
        m_image.m_defined = m_used;
        return true;
    }

    int endLine() const { return m_endLine; }
    bool sorted() const { return m_sorted; }
    bool wide() const { return m_wide; }
    bool enhanced() const { return m_enhanced; }

private:
    // A record from `b` to the line's end, read whole; `next` is where the next line starts,
    // past the end of the text for the last line.
    bool fast(std::size_t pos, std::size_t& next) {
        std::size_t b = pos;
        while (b < m_n && m_s[b] == ' ')
            ++b;
        if (b + 11 > m_n || m_s[b] != ':')
            return false;
        const int count = HexByteAt(m_s + b + 1);
        if (count < 0)
            return false;
        const std::size_t e = b + 11 + 2 * static_cast<std::size_t>(count);
        if (e > m_n || (e < m_n && m_s[e] != '\n' && m_s[e] != '\r'))
            return false;
        if (!decode(m_s + b + 1, count + 5))
            return false;
        if (e == m_n)
            next = m_n + 1;
        else
            next = m_s[e] == '\r' && e + 1 < m_n && m_s[e + 1] == '\n' ? e + 2 : e + 1;
        return apply(count);
    }

    bool slow(std::size_t pos, std::size_t& next) {
        // The line runs to LF, CR LF or a lone CR.
        const void* lf = std::memchr(m_s + pos, '\n', m_n - pos);
        const std::size_t nl =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - m_s) : m_n;
        std::size_t lineEnd = nl;
        next = nl + 1;
        if (const void* cr = std::memchr(m_s + pos, '\r', nl - pos)) {
            lineEnd = static_cast<std::size_t>(static_cast<const char*>(cr) - m_s);
            if (!(lineEnd + 1 == nl && nl < m_n))
                next = lineEnd + 1;
        }
        std::size_t b = pos;
        std::size_t e = lineEnd;
        while (b < e && m_s[b] == ' ')
            ++b;
        while (e > b && m_s[e - 1] == ' ')
            --e;
        if (b == e)
            return true;
        if (m_s[b] != ':')
            return fail("not a record (no colon at its start)");
        const std::size_t length = e - b;
        const int count = length >= 3 ? HexByteAt(m_s + b + 1) : -1;
        if (count < 0)
            return fail("not a record (no byte count)");
        if (length != 11 + 2 * static_cast<std::size_t>(count))
            return fail("its length does not match its byte count");
        if (!decode(m_s + b + 1, count + 5))
            return fail("a character that is no hexadecimal digit");
        return apply(count);
    }

    bool fail(std::string reason) {
        m_reason = std::move(reason);
        return false;
    }

    // The count, address, type, data and checksum bytes into m_record.
    bool decode(const char* p, int fields) {
        int bad = 0;
        int sum = 0;
        for (int k = 0; k < fields; ++k, p += 2) {
            const int hi = kHexValue[static_cast<unsigned char>(p[0])];
            const int lo = kHexValue[static_cast<unsigned char>(p[1])];
            bad |= hi | lo;
            const int v = hi * 16 + lo;
            m_record[k] = static_cast<std::uint8_t>(v);
            sum += v;
        }
        m_sum = sum;
        return bad >= 0;
    }

    bool apply(int count) {
        const std::uint8_t* r = m_record;
        const int checksum = r[count + 4];
        if ((m_sum & 0xFF) != 0)
            return fail("checksum mismatch (the record says " + twoDigits(checksum) +
                        ", its bytes give " + twoDigits(0x100 - (m_sum - checksum)) + ")");
        const auto offset = static_cast<std::uint16_t>(r[1] * 256 + r[2]);
        const int type = r[3];
        const std::uint8_t* data = r + 4;
        switch (type) {
        case 0: {
            const auto from = static_cast<std::uint32_t>(m_used);
            std::memcpy(m_bytes + m_used, data, static_cast<std::size_t>(count));
            m_used += static_cast<std::size_t>(count);
            for (int i = 0; i < count;) {
                const std::uint32_t start = AbsoluteAddress(m_ext, offset, i);
                const std::uint32_t run = runFrom(m_ext, offset, i, count);
                if (start < m_reach)
                    m_sorted = false;
                m_reach = std::max(m_reach, std::uint64_t{start} + run);
                m_pieces[m_pieceCount++] = {start, run, static_cast<std::uint32_t>(m_line),
                                            from + static_cast<std::uint32_t>(i)};
                i += static_cast<int>(run);
            }
            break;
        }
        case 1:
            if (count != 0)
                return fail("an end record with data");
            m_endLine = m_line;
            break;
        case 2:
        case 4: {
            if (count != 2)
                return fail("an extended address record of other than two bytes");
            const auto v = static_cast<std::uint32_t>(data[0] * 256 + data[1]);
            m_ext = type == 4 ? ExtendedAddress{v << 16, false} : ExtendedAddress{v << 4, true};
            if (type == 4) {
                m_wide = m_wide || UpperAddressWantsWideWords(v);
                m_enhanced = m_enhanced || UpperAddressShowsEnhancedPart(v);
            }
            break;
        }
        case 3:
        case 5:
            // A start address: where execution begins, not memory.
            if (count != 4)
                return fail("a start address record of other than four bytes");
            break;
        default:
            return fail("unknown record type " + twoDigits(type));
        }
        return true;
    }

    const char* m_s;
    std::size_t m_n;
    MemoryImage& m_image;
    std::uint8_t* m_bytes = nullptr;
    ImagePiece* m_pieces = nullptr;
    std::size_t m_pieceCount = 0;
    std::size_t m_used = 0;
    std::uint8_t m_record[5 + 255];
    int m_sum = 0;
    int m_line = 0;
    ExtendedAddress m_ext;
    std::uint64_t m_reach = 0;
    bool m_sorted = true;
    int m_endLine = -1;
    bool m_wide = false;
    bool m_enhanced = false;
    std::string m_reason;
};

std::optional<MemoryImage> MemoryImage::read(std::string_view text, HexReadError& error) {
    MemoryImage image;
    ImageReader reader(text, image);
    if (!reader.run(error))
        return std::nullopt;
    image.m_endLine = reader.endLine();
    image.m_wide = reader.wide();
    image.m_enhanced = reader.enhanced();
    if (!reader.sorted() && !image.settle()) {
        error = {-1, "not enough memory"};
        return std::nullopt;
    }
    return image;
}

// Records out of address order or overlapping: every byte is placed by itself and the last
// record in the file that writes it wins. Rare enough that a cell per byte is fine.
bool MemoryImage::settle() {
    struct Cell {
        std::uint32_t address;
        std::uint32_t data; // grows in file order, so the highest is the last written
        std::uint32_t line;
    };
    std::vector<Cell> cells;
    cells.reserve(m_defined);
    for (const ImagePiece& p : pieces())
        for (std::uint32_t i = 0; i < p.length; ++i)
            cells.push_back({p.start + i, p.data + i, p.line});
    std::sort(cells.begin(), cells.end(), [](const Cell& x, const Cell& y) {
        return x.address != y.address ? x.address < y.address : x.data < y.data;
    });
    // As many pieces as cells at most.
    LargeArray<ImagePiece> settled(cells.size());
    if (!settled.valid())
        return false;
    ImagePiece* out = settled.data();
    std::size_t count = 0;
    m_defined = 0;
    m_overwritten = 0;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (k + 1 < cells.size() && cells[k + 1].address == cells[k].address) {
            ++m_overwritten;
            continue;
        }
        const Cell& c = cells[k];
        ++m_defined;
        if (count > 0) {
            ImagePiece& p = out[count - 1];
            if (std::uint64_t{p.start} + p.length == c.address && p.data + p.length == c.data &&
                p.line == c.line) {
                ++p.length;
                continue;
            }
        }
        out[count++] = {c.address, 1, c.line, c.data};
    }
    m_pieces = std::move(settled);
    m_pieceCount = count;
    return true;
}

const ImagePiece* MemoryImage::pieceAt(std::uint32_t address) const {
    const std::span<const ImagePiece> all = pieces();
    auto it = std::upper_bound(all.begin(), all.end(), address,
                               [](std::uint32_t a, const ImagePiece& p) { return a < p.start; });
    if (it == all.begin())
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
