// The repeated-lines check as first written, comparing every pair: the reference that the hashed
// check is held to by its unit test and its fuzz target.
#pragma once

#include "search/core/errorsearch.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kalvo {

inline std::string normalise(std::string s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return std::string();
    s = s.substr(b, s.find_last_not_of(' ') - b + 1);
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    return s;
}

inline bool isData(const std::string& s) {
    return s.size() >= 9 && s.substr(7, 2) == "00";
}

// The repeated-lines check as first written: every data line against every other line, with a
// set of reported pairs. Returns its part of the report and counts its polls.
inline std::string plainRepeatedLines(const std::vector<std::string>& lines, std::int64_t cancelAt,
                                      std::int64_t& polls) {
    std::vector<std::string> norm;
    for (const auto& l : lines)
        norm.push_back(normalise(l));
    std::string out(SearchTexts::RepeatedLinesHeader);
    std::set<std::pair<std::size_t, std::size_t>> reported;
    int count = 0;
    polls = 0;
    auto poll = [&] {
        return ++polls == cancelAt;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!isData(norm[i]))
            continue;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            bool stop = false;
            if (j == i) {
                stop = poll();
            } else if (!isData(norm[j])) {
                continue;
            } else if (norm[i] != norm[j]) {
                stop = poll();
            } else {
                if (!reported.count({std::min(i, j), std::max(i, j)})) {
                    out += std::string(SearchTexts::RepeatHead) + std::to_string(i + 1) + " и " +
                           std::to_string(j + 1) + std::string(SearchTexts::RepeatTail);
                    reported.insert({std::min(i, j), std::max(i, j)});
                    ++count;
                }
                stop = poll();
            }
            if (stop)
                return out + std::string(SearchTexts::Cancelled);
        }
    }
    if (count < 1)
        return out + std::string(SearchTexts::OtherNone);
    return out + std::string(SearchTexts::FoundHead) + std::to_string(count) +
           std::string(SearchTexts::FoundErrorsTail);
}

} // namespace kalvo
