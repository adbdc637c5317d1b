// Plain-text search over a document's bytes: next and previous match with wrap-around, counting,
// and the text after replacing every match. ASCII letters may match either case.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

struct TextMatch {
    std::size_t start = 0;
    std::size_t end = 0;  // one past the last byte
    bool wrapped = false; // found only after going round the end (or the start) of the text
};

class TextFinder {
public:
    // An empty needle matches nothing. Without matchCase only A-Z and a-z fold; every other
    // byte matches itself alone, so a document's bytes are never reinterpreted.
    TextFinder(std::string needle, bool matchCase);

    const std::string& needle() const { return m_needle; }
    bool matchCase() const { return m_matchCase; }
    bool empty() const { return m_needle.empty(); }

    // First match starting at or after `from`, else the first from the text's start (wrapped).
    std::optional<TextMatch> next(std::string_view text, std::size_t from) const;
    // Last match ending at or before `before`, else the last of the text (wrapped).
    std::optional<TextMatch> previous(std::string_view text, std::size_t before) const;

    // First match starting in [from, limit), none past it.
    std::optional<std::size_t> find(std::string_view text, std::size_t from,
                                    std::size_t limit) const;
    // Matches that start in [begin, end), counted without overlap from begin.
    std::size_t count(std::string_view text, std::size_t begin, std::size_t end) const;

    // Calls f(start) for every non-overlapping match starting in [begin, end).
    template <class F>
    void forEach(std::string_view text, std::size_t begin, std::size_t end, F&& f) const {
        while (const auto at = find(text, begin, end)) {
            f(*at);
            begin = *at + m_needle.size();
        }
    }

private:
    std::string m_needle;
    std::string m_folded; // the needle with A-Z lowered, when case does not matter
    bool m_matchCase;
};

// What ReplaceAll changes: the bytes [start, end) of the text become `text`.
struct Replacement {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
    std::size_t count = 0; // matches replaced; 0 leaves the text as it was
};

// One replacement spanning the first to the last match, so that an editor applies all of them
// in one change.
Replacement ReplaceAll(std::string_view text, const TextFinder& finder,
                       std::string_view replacement);

} // namespace kalvo
