// Line indexing and the recorded host calls of the byte-buffer search host.
#include "search/buffersearchhost.h"

#include "hex/editorview.h"

#include <cstring>

namespace kalvo {
namespace {

// Offset of the first `c` at or after `from`, or `size` when there is none.
std::size_t findByte(std::string_view s, char c, std::size_t from) {
    const void* hit = std::memchr(s.data() + from, c, s.size() - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
}

} // namespace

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
    // Records run about 45 bytes; a good guess saves most regrowth of a large index.
    m_starts.reserve(n / 40 + 1);
    m_starts.push_back(0);
    // The next LF and the next CR are looked up only once the scan has passed them, so a file
    // of lone CRs with one LF far away is still indexed in a single pass.
    std::size_t pos = 0;
    std::size_t nextLf = findByte(m_bytes, '\n', 0);
    std::size_t nextCr = findByte(m_bytes, '\r', 0);
    while (true) {
        if (nextLf < pos)
            nextLf = findByte(m_bytes, '\n', pos);
        if (nextCr < pos)
            nextCr = findByte(m_bytes, '\r', pos);
        const std::size_t e = nextLf < nextCr ? nextLf : nextCr;
        if (e >= n)
            break;
        pos = (m_bytes[e] == '\r' && e + 1 < n && m_bytes[e + 1] == '\n') ? e + 2 : e + 1;
        m_starts.push_back(static_cast<std::uint32_t>(pos));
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
