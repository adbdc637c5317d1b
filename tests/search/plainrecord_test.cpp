// The quick well-formed-record test must never pass a line the analyser faults.
#include "hex/hexline.h"
#include "search/core/plainrecord.h"

#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kalvo {
namespace {

// Builds a random record that should pass: a count of 0 to 16, a random address, type 0 to 4, data
// and a closing checksum, written as uppercase hex after a colon.
std::string randomRecord(std::mt19937& rng) {
    static constexpr char digits[] = "0123456789ABCDEF";
    auto next = [&rng](unsigned bound) {
        return static_cast<unsigned>(rng() % bound);
    };
    const unsigned count = next(17);
    std::vector<unsigned> bytes = {count, next(256), next(256), next(5)};
    for (unsigned k = 0; k < count; ++k)
        bytes.push_back(k % 2 ? next(0x40) : next(256));
    unsigned sum = 0;
    for (unsigned b : bytes)
        sum += b;
    // The checksum makes all bytes sum to zero mod 256. For example, a sum of 0x1F3 leaves 0xF3,
    // so the checksum is 0x0D. The outer % 256 turns 0x100 into 0 when the sum is already a
    // multiple of 256.
    bytes.push_back((0x100 - sum % 256) % 256);
    std::string line = ":";
    for (unsigned b : bytes) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    // About one record in four is lowercased, so both letter cases are tested.
    if (rng() % 4 == 0)
        for (char& c : line)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return line;
}

TEST(PlainRecord, RecognisesWellFormedRecords) {
    std::mt19937 rng(3);
    for (int k = 0; k < 2000; ++k) {
        const std::string line = randomRecord(rng);
        EXPECT_TRUE(IsPlainGoodRecord(line, HexDataFormat::Words3FFF)) << line;
        EXPECT_TRUE(IsPlainGoodRecord(line, HexDataFormat::WordsFFFF)) << line;
    }
    EXPECT_TRUE(IsPlainGoodRecord(":00000001FF", HexDataFormat::Words3FFF));
    EXPECT_FALSE(IsPlainGoodRecord(":02000000FF40BF", HexDataFormat::Words3FFF));
    EXPECT_TRUE(IsPlainGoodRecord(":02000000FF40BF", HexDataFormat::WordsFFFF));
}

TEST(PlainRecord, NeverPassesALineTheAnalyserFaults) {
    std::mt19937 rng(5);
    static constexpr char alphabet[] = ":0123456789ABCDEFabcdefGg x\t\xD0";
    int passed = 0;
    for (int k = 0; k < 200000; ++k) {
        std::string line = randomRecord(rng);
        const int edits = 1 + static_cast<int>(rng() % 3);
        for (int e = 0; e < edits; ++e) {
            // Subtracting one from sizeof keeps the terminating NUL out of the choices.
            const char c = alphabet[rng() % (sizeof alphabet - 1)];
            // at may equal the size, so an insert can append. A replace or erase at that position
            // does nothing.
            const std::size_t at = rng() % (line.size() + 1);
            switch (rng() % 3) {
            case 0:
                if (at < line.size())
                    line[at] = c;
                break;
            case 1:
                line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                if (at < line.size())
                    line.erase(at, 1);
                break;
            }
        }
        for (HexDataFormat f : {HexDataFormat::Words3FFF, HexDataFormat::WordsFFFF}) {
            // A line is counted once for each format that passes it.
            if (IsPlainGoodRecord(line, f)) {
                ++passed;
                EXPECT_EQ(CheckHexLine(line, f).Flags, 0u) << line;
            }
        }
    }
    EXPECT_GT(passed, 1000); // edits that keep a record good (a digit for itself) do occur
}

} // namespace
} // namespace kalvo
