// Line indexing and the recorded host calls of the byte-buffer search host.
#include "search/buffersearchhost.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hex/editorview.h"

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

void BufferSearchHost::index() {
    if (m_bytes.size() > kMaxBytes) {
        m_available = false;
        m_owned.clear();
        m_bytes = {};
        m_starts.assign(1, 0);
        return;
    }
    const std::size_t n = m_bytes.size();
    const char* p = m_bytes.data();
    // Records run about 45 bytes; a good guess saves most regrowth of a large index.
    m_starts.reserve(n / 40 + 1);
    m_starts.push_back(0);
    // A line end starts at every CR or LF that is not the LF of a CR LF.
    auto lineEndAt = [&](std::size_t e) {
        if (p[e] == '\n' && e > 0 && p[e - 1] == '\r')
            return; // the CR before it already ended the line
        const std::size_t next = (p[e] == '\r' && e + 1 < n && p[e + 1] == '\n') ? e + 2 : e + 1;
        m_starts.push_back(static_cast<std::uint32_t>(next));
    };
    std::size_t k = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: records are long, line ends rare.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
        while (mask) {
            lineEndAt(k + static_cast<std::size_t>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
#endif
    for (; k < n; ++k) {
        if (p[k] == '\n' || p[k] == '\r')
            lineEndAt(k);
    }
}

std::string_view BufferSearchHost::line(int line) const {
    if (line < 0 || static_cast<std::size_t>(line) >= m_starts.size())
        return {};
    const std::size_t i = static_cast<std::size_t>(line);
    const std::size_t begin = m_starts[i];
    std::size_t end = m_bytes.size();
    if (i + 1 < m_starts.size()) {
        end = m_starts[i + 1] - 1; // the line end's last byte
        if (m_bytes[end] == '\n' && end > begin && m_bytes[end - 1] == '\r')
            --end;
    }
    return m_bytes.substr(begin, end - begin);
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
    if (m_markers.empty())
        m_markers.assign(m_starts.size(), 0);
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
