// The memory a HEX text describes, read here on its own terms so that tests of code which
// rewrites records can compare before and after: every byte of every sound data record at its
// absolute address (later records win), the other sound records in order, and every line that
// is no sound record, as written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace kalvo::test {

struct MemoryImage {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::vector<std::tuple<int, unsigned, std::string>> otherRecords; // type, address, data
    std::vector<std::string> otherLines;
    bool operator==(const MemoryImage&) const = default;
};

inline MemoryImage ImageOfHex(std::string_view text) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    MemoryImage image;
    std::uint32_t base = 0;
    bool segment = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n')
            ++j;
        const std::string line(text.substr(i, j - i));
        i = j == text.size() ? j : j + 1;
        if (j < text.size() && text[j] == '\r' && i < text.size() && text[i] == '\n')
            ++i;
        // Fields: the colon, then pairs.
        const auto first = line.find_first_not_of(' ');
        const auto last = line.find_last_not_of(' ');
        std::vector<int> pairs;
        bool readable = first != std::string::npos && line[first] == ':' && (last - first) % 2 == 0;
        for (std::size_t k = first + 1; readable && k < last; k += 2) {
            const int hi = nibble(line[k]);
            const int lo = nibble(line[k + 1]);
            readable = hi >= 0 && lo >= 0;
            pairs.push_back(hi * 16 + lo);
        }
        int sum = 0;
        for (int v : pairs)
            sum += v;
        readable = readable && pairs.size() >= 5 &&
                   pairs.size() == static_cast<std::size_t>(pairs[0]) + 5 && sum % 256 == 0;
        if (!readable) {
            if (!line.empty())
                image.otherLines.push_back(line);
            continue;
        }
        const unsigned address = unsigned(pairs[1] * 256 + pairs[2]);
        const int type = pairs[3];
        if (type == 0) {
            for (int b = 0; b < pairs[0]; ++b) {
                const std::uint32_t offset = address + unsigned(b);
                image.bytes[base + (segment ? (offset & 0xFFFF) : offset)] =
                    static_cast<std::uint8_t>(pairs[4 + std::size_t(b)]);
            }
            continue;
        }
        std::string data;
        for (int b = 0; b < pairs[0]; ++b)
            data += std::to_string(pairs[4 + std::size_t(b)]) + " ";
        image.otherRecords.emplace_back(type, address, data);
        if ((type == 2 || type == 4) && pairs[0] == 2) {
            segment = type == 2;
            base = std::uint32_t(pairs[4] * 256 + pairs[5]) << (segment ? 4 : 16);
        }
    }
    return image;
}

} // namespace kalvo::test
