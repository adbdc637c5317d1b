// The find bar's one search, in either of its modes: the text as typed, or bytes in the data of
// data records. Matches are text ranges in both, so the bar steps, counts and selects alike.
#pragma once

#include "hex/datafind.h"
#include "hex/textfind.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kalvo {

class DocumentFinder {
public:
    // inData: `needle` is read as hexadecimal bytes and matchCase does not apply.
    DocumentFinder(std::string needle, bool matchCase, bool inData);

    bool inData() const { return m_inData; }
    // Nothing to look for: an empty needle, or one that reads as no bytes in data mode.
    bool empty() const;
    // Why a needle typed in data mode cannot be looked for; empty otherwise.
    const std::string& problem() const { return m_problem; }

    std::optional<TextMatch> find(std::string_view text, std::size_t from, std::size_t limit) const;
    std::optional<TextMatch> next(std::string_view text, std::size_t from) const;
    std::optional<TextMatch> previous(std::string_view text, std::size_t before) const;
    std::size_t count(std::string_view text, std::size_t begin, std::size_t end) const;
    // Every match starting in [begin, end), without overlap.
    void forEach(std::string_view text, std::size_t begin, std::size_t end,
                 const std::function<void(const TextMatch&)>& f) const;
    // The ranges to mark for every match starting in [begin, end): the match itself as typed,
    // the digits in each record in data mode.
    void forEachMark(std::string_view text, std::size_t begin, std::size_t end,
                     const std::function<void(std::size_t start, std::size_t end)>& f) const;

    const TextFinder& text() const { return m_text; }
    const DataFinder& data() const { return m_data; }

private:
    bool m_inData;
    TextFinder m_text;
    DataFinder m_data;
    std::string m_problem;
};

} // namespace kalvo
