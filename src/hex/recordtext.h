// The text of a document as lines and records: where each line ends (CR, LF or CR LF, as the
// editing control counts them), a record read field by field, and edits that overwrite pairs of
// hexadecimal digits in place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

// One line of a text: [start, end) without its line end; the next line starts at `next`.
struct TextLine {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

// The line that starts at `start` (which must be a line start or the text's end).
TextLine LineAt(std::string_view text, std::size_t start);
// The start of the line holding `pos`.
std::size_t LineStartOf(std::string_view text, std::size_t pos);

// A record whose byte count, address, type and data are hexadecimal digit pairs, with nothing
// after its checksum field but blanks; blanks may lead. The checksum field may hold anything.
struct RecordText {
    std::size_t colon = 0; // offset of ':' in the line
    int count = 0;
    std::uint16_t address = 0;
    int type = 0;
    std::uint8_t fieldSum = 0; // count, address, type and data bytes added up, modulo 256
    std::optional<std::uint8_t> checksum; // as written, when it reads as a byte

    std::size_t dataOffset() const { return colon + 9; }
    std::size_t checksumOffset() const { return colon + 9 + 2 * static_cast<std::size_t>(count); }
    std::uint8_t rightChecksum() const { return static_cast<std::uint8_t>(0x100 - fieldSum); }
    bool sound() const { return checksum && *checksum == rightChecksum(); }
};

// `bytes`, when given, receives the data (count bytes, at most 255).
std::optional<RecordText> ReadRecordText(std::string_view line, std::uint8_t* bytes = nullptr);

// Where the 16-bit addresses of data records land: an 04 record sets the upper 16 bits of a
// linear address, an 02 record a segment base to which offsets wrapping at 64 KiB are added.
struct RecordBase {
    std::uint32_t base = 0;
    bool segment = false;
    bool operator==(const RecordBase&) const = default;
};

// The base an 02 or 04 record of two data bytes sets.
std::optional<RecordBase> RecordBaseOf(const RecordText& record, const std::uint8_t* bytes);

constexpr std::uint32_t RecordByteAddress(const RecordBase& b, std::uint16_t address, int index) {
    const std::uint32_t offset = std::uint32_t(address) + std::uint32_t(index);
    return b.base + (b.segment ? (offset & 0xFFFF) : offset);
}

// The base in force at the line starting at `lineStart`: that of the last readable 02 or 04
// record above it, linear 0 before the first.
RecordBase RecordBaseAbove(std::string_view text, std::size_t lineStart);

// Two characters of the text at `at` become `digits`.
struct PairEdit {
    std::size_t at = 0;
    std::array<char, 2> digits{};
    bool operator==(const PairEdit&) const = default;
};

std::array<char, 2> HexPair(std::uint8_t value);

// The edits, ascending and apart, as one span: [start, end) of the text becomes `text`. Empty
// edits give an empty span at 0.
struct SpanReplacement {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
};
SpanReplacement PairEditsAsSpan(std::string_view text, std::span<const PairEdit> edits);

} // namespace kalvo
