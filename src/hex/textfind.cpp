// Plain-text search over a document's bytes.
#include "hex/textfind.h"

#include <algorithm>
#include <cstring>

namespace kalvo {

namespace {

inline unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// memchr over both cases of the needle's first byte keeps the scan close to memory speed. Each
// case's next occurrence is looked up again only once the scan has passed it, so a case that
// does not occur costs one pass, not one per candidate of the other.
const char* findFolded(const char* first, const char* last, const std::string& folded) {
    const std::size_t n = folded.size();
    if (static_cast<std::size_t>(last - first) < n)
        return nullptr;
    const char* const end = last - n + 1; // candidates start before this
    const unsigned char lead = static_cast<unsigned char>(folded[0]);
    const bool letter = lead >= 'a' && lead <= 'z';
    const unsigned char upper = letter ? static_cast<unsigned char>(lead - ('a' - 'A')) : lead;
    auto seek = [&](unsigned char c, const char* from) {
        const char* at =
            static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
        return at ? at : end;
    };
    const char* nextLower = seek(lead, first);
    const char* nextUpper = letter ? seek(upper, first) : end;
    while (first < end) {
        if (nextLower < first)
            nextLower = seek(lead, first);
        if (nextUpper < first)
            nextUpper = seek(upper, first);
        const char* at = std::min(nextLower, nextUpper);
        if (at >= end)
            return nullptr;
        std::size_t i = 1;
        while (i < n &&
               fold(static_cast<unsigned char>(at[i])) == static_cast<unsigned char>(folded[i]))
            ++i;
        if (i == n)
            return at;
        first = at + 1;
    }
    return nullptr;
}

} // namespace

TextFinder::TextFinder(std::string needle, bool matchCase)
    : m_needle(std::move(needle)), m_matchCase(matchCase) {
    if (!m_matchCase) {
        m_folded = m_needle;
        for (char& c : m_folded)
            c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    }
}

std::optional<std::size_t> TextFinder::find(std::string_view text, std::size_t from,
                                            std::size_t limit) const {
    const std::size_t n = m_needle.size();
    if (n == 0 || from >= text.size())
        return std::nullopt;
    limit = std::min(limit, text.size());
    if (from >= limit)
        return std::nullopt;
    // A match may start before limit and end after it.
    const std::size_t stop = std::min(text.size(), limit - 1 + n);
    const char* first = text.data() + from;
    const char* last = text.data() + stop;
    const char* at = nullptr;
    if (m_matchCase) {
        const std::string_view window(first, static_cast<std::size_t>(last - first));
        const std::size_t pos = window.find(m_needle);
        at = pos == std::string_view::npos ? nullptr : first + pos;
    } else {
        at = findFolded(first, last, m_folded);
    }
    if (!at)
        return std::nullopt;
    return static_cast<std::size_t>(at - text.data());
}

std::optional<TextMatch> TextFinder::next(std::string_view text, std::size_t from) const {
    const std::size_t n = m_needle.size();
    if (const auto at = find(text, from, text.size()))
        return TextMatch{*at, *at + n, false};
    if (const auto at = find(text, 0, std::min(from, text.size())))
        return TextMatch{*at, *at + n, true};
    return std::nullopt;
}

std::optional<TextMatch> TextFinder::previous(std::string_view text, std::size_t before) const {
    const std::size_t n = m_needle.size();
    if (n == 0 || text.size() < n)
        return std::nullopt;
    before = std::min(before, text.size());
    // Walks back in blocks; a block's last match is the nearest one before its end.
    auto lastIn = [&](std::size_t lo, std::size_t hi) -> std::optional<std::size_t> {
        std::optional<std::size_t> last;
        for (std::size_t from = lo;;) {
            const auto at = find(text, from, hi);
            if (!at)
                return last;
            last = at;
            from = *at + 1;
        }
    };
    constexpr std::size_t kBlock = 1 << 16;
    auto scanDown = [&](std::size_t hiEnd, std::size_t loEnd) -> std::optional<std::size_t> {
        // Match starts s with loEnd <= s + n <= hiEnd.
        std::size_t hi = hiEnd >= n ? hiEnd - n + 1 : 0; // starts below hi
        const std::size_t floor = loEnd >= n ? loEnd - n : 0;
        while (hi > floor) {
            const std::size_t lo = hi - std::min(kBlock, hi - floor);
            if (const auto at = lastIn(lo, hi))
                return at;
            hi = lo;
        }
        return std::nullopt;
    };
    if (const auto at = scanDown(before, 0))
        return TextMatch{*at, *at + n, false};
    if (const auto at = scanDown(text.size(), before + 1))
        return TextMatch{*at, *at + n, true};
    return std::nullopt;
}

std::size_t TextFinder::count(std::string_view text, std::size_t begin, std::size_t end) const {
    end = std::min(end, text.size());
    if (m_needle.size() == 1 && begin < end) {
        // One byte: matches cannot overlap, and a plain count runs at memory speed.
        const char* first = text.data() + begin;
        const char* last = text.data() + end;
        const char c = m_matchCase ? m_needle[0] : m_folded[0];
        const char other = (!m_matchCase && c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
        const auto same = static_cast<std::size_t>(std::count(first, last, c));
        return other == c ? same : same + static_cast<std::size_t>(std::count(first, last, other));
    }
    std::size_t total = 0;
    forEach(text, begin, end, [&](std::size_t) { ++total; });
    return total;
}

Replacement ReplaceAll(std::string_view text, const TextFinder& finder,
                       std::string_view replacement) {
    Replacement r;
    const std::size_t n = finder.needle().size();
    std::size_t copied = 0;
    finder.forEach(text, 0, text.size(), [&](std::size_t at) {
        if (r.count == 0) {
            r.start = at;
            copied = at;
        }
        r.text.append(text.substr(copied, at - copied));
        r.text.append(replacement);
        copied = at + n;
        ++r.count;
    });
    r.end = r.count ? copied : 0;
    return r;
}

} // namespace kalvo
