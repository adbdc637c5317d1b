// Line indexing and the recorded host calls of the byte-buffer search host.
#include "search/core/buffersearchhost.h"

#include "hex/hexstyling.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <new>

namespace kalvo {

BufferSearchHost::BufferSearchHost(std::string bytes) : m_owned(std::move(bytes)) {
    m_bytes = m_owned;
    index();
}

BufferSearchHost::BufferSearchHost(View, std::string_view bytes) : m_bytes(bytes) {
    index();
}

BufferSearchHost BufferSearchHost::overView(std::string_view bytes) {
    return BufferSearchHost(View{}, bytes);
}

namespace {

// Without a target that has the instruction, std::popcount is a library call.
inline int bitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

// Masks of the bytes equal to `c` among the 64 at p, bit j for byte j.
inline std::uint64_t bytesEqual64(const char* p, char c) {
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi8(c);
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        mask |= static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v))))
                << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        mask |= std::uint64_t{p[k] == c} << k;
    return mask;
#endif
}

// Calls `starts(base, mask)` 64 bytes at a time, where bit j of the mask tells that a line other
// than the first starts at offset base + j: right after an LF, or after a CR that no LF follows.
// The last call covers the offset one past the end.
template <typename F> void forEachLineStartMask(const char* p, std::size_t n, F&& starts) {
    std::uint64_t lfBefore = 0; // the byte before the block is an LF
    std::uint64_t crBefore = 0;
    std::size_t base = 0;
    for (; base + 64 <= n; base += 64) {
#if defined(__GNUC__)
        // The first pass over a mapped file waits on memory; the hardware stops fetching ahead
        // at page ends.
        __builtin_prefetch(p + base + 4096);
#endif
        const std::uint64_t lf = bytesEqual64(p + base, '\n');
        const std::uint64_t cr = bytesEqual64(p + base, '\r');
        starts(base, ((lf << 1) | lfBefore) | (((cr << 1) | crBefore) & ~lf));
        lfBefore = lf >> 63;
        crBefore = cr >> 63;
    }
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    for (std::size_t k = base; k < n; ++k) {
        lf |= std::uint64_t{p[k] == '\n'} << (k - base);
        cr |= std::uint64_t{p[k] == '\r'} << (k - base);
    }
    starts(base, ((lf << 1) | lfBefore) | (((cr << 1) | crBefore) & ~lf));
}

} // namespace

void BufferSearchHost::index() {
    if (m_bytes.size() > kMaxBytes) {
        m_available = false;
        m_owned.clear();
        m_bytes = {};
        m_starts = LargeArray<std::uint32_t>(1);
        if (!m_starts.valid())
            throw std::bad_alloc();
        m_starts[0] = 0;
        m_lines = 1;
        return;
    }
    const std::size_t n = m_bytes.size();
    const char* p = m_bytes.data();
    // Each block's first two starts are written whether it has them or not, so two spare places.
    constexpr std::size_t kSpare = 2;
    // n line ends at most: reserving for them costs address space only, and spares a counting
    // pass. Where even that is refused, count first.
    m_starts = LargeArray<std::uint32_t>(n + 1 + kSpare);
    if (!m_starts.valid()) {
        std::size_t lines = 1;
        forEachLineStartMask(p, n, [&](std::size_t, std::uint64_t m) { lines += bitCount(m); });
        m_starts = LargeArray<std::uint32_t>(lines + kSpare);
        if (!m_starts.valid())
            throw std::bad_alloc();
    }
    // Records of a program image run 40 to 45 bytes.
    m_starts.preparePages(n / 32 + 1);
    std::uint32_t* out = m_starts.data();
    *out++ = 0;
    forEachLineStartMask(p, n, [&out](std::size_t base, std::uint64_t m) {
        // Records are far longer than 32 bytes: two starts cover nearly every block, without
        // a branch that depends on where the line ends fall.
        const int count = bitCount(m);
        const auto b = static_cast<std::uint32_t>(base);
        out[0] = b + static_cast<std::uint32_t>(std::countr_zero(m));
        m &= m - 1;
        out[1] = b + static_cast<std::uint32_t>(std::countr_zero(m));
        m &= m - 1;
        for (int k = 2; k < count; ++k) {
            out[k] = b + static_cast<std::uint32_t>(std::countr_zero(m));
            m &= m - 1;
        }
        out += count;
    });
    m_lines = static_cast<std::size_t>(out - m_starts.data());
}

void BufferSearchHost::lineText(int line, std::string& text) const {
    text.assign(this->line(line));
}

std::uint32_t BufferSearchHost::markers(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= m_markers.size())
        return 0;
    return m_markers[static_cast<std::size_t>(line)];
}

void BufferSearchHost::addMarker(int line, int marker) {
    if (line < 0 || line >= lineCount() || marker < 0 || marker > 31)
        return;
    if (!m_markers.valid()) {
        m_markers = LargeArray<std::uint32_t>(m_lines, LargeArray<std::uint32_t>::Fill::Zero);
        if (!m_markers.valid())
            throw std::bad_alloc();
    }
    m_markers[static_cast<std::size_t>(line)] |= std::uint32_t{1} << marker;
}

void BufferSearchHost::addErrorMarkers(int line) {
    addMarker(line, kMarkerErrorCircle);
    addMarker(line, kMarkerErrorBackground);
}

void BufferSearchHost::clearMarkers(int line) {
    if (line >= 0 && static_cast<std::size_t>(line) < m_markers.size())
        m_markers[static_cast<std::size_t>(line)] = 0;
}

void BufferSearchHost::appendReport(const std::string& text) {
    if (m_sink)
        m_sink(text);
    else
        m_report += text;
}

bool BufferSearchHost::pollCancel() {
    ++m_polls;
    return m_cancelAtPoll > 0 && m_polls == m_cancelAtPoll;
}

} // namespace kalvo
