// Search and replace of bytes in the data fields of data records: a needle of hexadecimal
// bytes matches only whole bytes of data, also running from the end of one record into the
// next when the next one's data follows on at the very next address. A replacement of the
// same length rewrites the bytes and the checksum of every record it changes.
#pragma once

#include "hex/recordtext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

namespace DataFindText {
inline constexpr std::string_view kNotBytes =
    "В данных ищутся байты: пары шестнадцатеричных цифр, между байтами допустимы пробелы";
inline constexpr std::string_view kReplacementNotBytes =
    "Замена в данных — байты: пары шестнадцатеричных цифр, между байтами допустимы пробелы";
// %1: bytes looked for, %2: bytes of the replacement.
inline constexpr std::string_view kOtherLength =
    "Замена в данных должна быть той же длины: искомых байтов %1, байтов замены %2";
} // namespace DataFindText

// "3F FF", "3fff", " 3F  ff ": pairs of hexadecimal digits with blanks (spaces, tabs) between
// bytes. Nothing for text that is no such sequence, an empty one for blank text.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text);

// Why `replacement` cannot replace matches of `needle` in the data (both as typed): the reason
// to show, empty when it can.
std::string DataReplaceProblem(std::string_view needle, std::string_view replacement);

// A match as text positions: from the first digit of its first byte to one past the last
// digit of its last byte (over the line ends and fields between, when it runs on into the next
// record).
struct DataMatch {
    std::size_t start = 0;
    std::size_t end = 0;
    bool wrapped = false;
    bool operator==(const DataMatch&) const = default;
};

// The digits of a match that lie in one record.
struct DataPiece {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const DataPiece&) const = default;
};

// Where and how a replacement rewrote the text.
struct DataReplacement {
    std::vector<PairEdit> edits; // ascending: data digits and checksums that change
    std::size_t matches = 0;     // matches replaced
    std::size_t lines = 0;       // records whose text changes
};

class DataFinder {
public:
    explicit DataFinder(std::vector<std::uint8_t> needle);

    const std::vector<std::uint8_t>& needle() const { return m_needle; }
    bool empty() const { return m_needle.empty(); }

    // The same contract as TextFinder's: matches that start in [from, limit), counted without
    // overlap from `from`; next and previous wrap round the text.
    std::optional<DataMatch> find(std::string_view text, std::size_t from, std::size_t limit) const;
    std::optional<DataMatch> next(std::string_view text, std::size_t from) const;
    std::optional<DataMatch> previous(std::string_view text, std::size_t before) const;
    std::size_t count(std::string_view text, std::size_t begin, std::size_t end) const;
    void forEach(std::string_view text, std::size_t begin, std::size_t end,
                 const std::function<void(const DataMatch&)>& f) const;
    // The digits of each record the match starting at `start` covers; empty when none does.
    std::vector<DataPiece> pieces(std::string_view text, std::size_t start) const;

    // Every match starting in [begin, end) replaced by `replacement`, which must be as long as
    // the needle.
    DataReplacement replace(std::string_view text, std::span<const std::uint8_t> replacement,
                            std::size_t begin, std::size_t end) const;

    // One step of the scan: a match, where each of its bytes lies, and the sum of each record it
    // touches. Return false from the callback to stop.
    struct Hit;
    void scan(std::string_view text, std::size_t begin, std::size_t end, bool overlapping,
              const std::function<bool(const Hit&)>& f) const;

private:
    std::vector<std::uint8_t> m_needle;
};

struct DataFinder::Hit {
    DataMatch match;
    struct Part {
        std::size_t lineStart = 0;
        RecordText record;
        int first = 0; // index of the first matched data byte of the record
        int bytes = 0;
        const std::uint8_t* data = nullptr; // the record's bytes, valid during the callback
    };
    std::span<const Part> parts;
};

} // namespace kalvo
