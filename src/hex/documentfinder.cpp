// The find bar's one search, in either of its modes.
#include "hex/documentfinder.h"

namespace kalvo {

namespace {

// Text mode gets no bytes; a needle that does not read as bytes also gives none, which the
// constructor turns into a problem.
std::vector<std::uint8_t> bytesOf(const std::string& needle, bool inData) {
    if (!inData)
        return {};
    return ParseHexBytes(needle).value_or(std::vector<std::uint8_t>{});
}

std::optional<TextMatch> asText(const std::optional<DataMatch>& m) {
    if (!m)
        return std::nullopt;
    return TextMatch{m->start, m->end, m->wrapped};
}

} // namespace

// Each mode leaves the other finder with an empty needle. A non-empty needle that reads as no
// bytes, whether through bad digits or blanks only, sets the problem.
DocumentFinder::DocumentFinder(std::string needle, bool matchCase, bool inData)
    : m_inData(inData), m_text(inData ? std::string() : needle, matchCase),
      m_data(bytesOf(needle, inData)) {
    if (inData && !needle.empty() && m_data.empty())
        m_problem = std::string(DataFindText::kNotBytes);
}

// Text mode asks the text needle, data mode the bytes read from it.
bool DocumentFinder::empty() const {
    return m_inData ? m_data.empty() : m_text.empty();
}

// A text match ends the needle's length after its start, and find never marks it wrapped.
std::optional<TextMatch> DocumentFinder::find(std::string_view text, std::size_t from,
                                              std::size_t limit) const {
    if (m_inData)
        return asText(m_data.find(text, from, limit));
    const auto at = m_text.find(text, from, limit);
    if (!at)
        return std::nullopt;
    return TextMatch{*at, *at + m_text.needle().size(), false};
}

// In data mode the wrapped flag from the byte search is kept through asText.
std::optional<TextMatch> DocumentFinder::next(std::string_view text, std::size_t from) const {
    return m_inData ? asText(m_data.next(text, from)) : m_text.next(text, from);
}

std::optional<TextMatch> DocumentFinder::previous(std::string_view text, std::size_t before) const {
    return m_inData ? asText(m_data.previous(text, before)) : m_text.previous(text, before);
}

std::size_t DocumentFinder::count(std::string_view text, std::size_t begin, std::size_t end) const {
    return m_inData ? m_data.count(text, begin, end) : m_text.count(text, begin, end);
}

// Matches reported here are never marked wrapped, in either mode.
void DocumentFinder::forEach(std::string_view text, std::size_t begin, std::size_t end,
                             const std::function<void(const TextMatch&)>& f) const {
    if (m_inData) {
        m_data.forEach(text, begin, end, [&](const DataMatch& m) {
            f(TextMatch{m.start, m.end, false});
        });
        return;
    }
    const std::size_t n = m_text.needle().size();
    m_text.forEach(text, begin, end, [&](std::size_t at) { f(TextMatch{at, at + n, false}); });
}

void DocumentFinder::forEachMark(
    std::string_view text, std::size_t begin, std::size_t end,
    const std::function<void(std::size_t start, std::size_t end)>& f) const {
    if (!m_inData) {
        const std::size_t n = m_text.needle().size();
        m_text.forEach(text, begin, end, [&](std::size_t at) { f(at, at + n); });
        return;
    }
    // In data mode one range per record a match covers, from its first matched digit to past its
    // last, so the line ends and fields between are not marked.
    m_data.scan(text, begin, end, false, [&](const DataFinder::Hit& hit) {
        for (const DataFinder::Hit::Part& p : hit.parts) {
            const std::size_t at = p.lineStart + p.record.dataOffset() + 2 * std::size_t(p.first);
            f(at, at + 2 * std::size_t(p.bytes));
        }
        return true;
    });
}

} // namespace kalvo
