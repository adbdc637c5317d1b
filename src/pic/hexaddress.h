// Where the bytes of Intel HEX records land: record fields, the extended address (02 and 04)
// records and an index of them by line that follows edits.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kalvo {

// The fields of a record as far as they can be read, whatever its other faults (a wrong
// checksum, a wrong count, a missing tail): leading spaces, a colon, and hexadecimal digits in
// the byte count, address and record type.
struct HexRecordFields {
    int colon = 0;
    int count = 0;
    std::uint16_t address = 0;
    int type = 0;
    // The data bytes the line holds, at most `count`: -1 for a pair that is no hexadecimal byte.
    std::vector<int> data;
};

std::optional<HexRecordFields> ReadHexRecordFields(std::string_view line);

// What an extended address record sets: type 04 gives the upper 16 bits of a linear address,
// type 02 a segment base (value × 16) to which 16-bit offsets are added.
struct ExtendedAddress {
    std::uint32_t base = 0;
    bool segment = false;
    bool operator==(const ExtendedAddress&) const = default;
};

// The address a 02 or 04 record with a two-byte readable value sets; nothing for other lines.
std::optional<ExtendedAddress> ExtendedAddressOf(std::string_view line);

// Absolute address of byte `index` of a record at `address` under `ext`: linear addresses add
// up, segment offsets wrap within their 64 KiB.
constexpr std::uint32_t AbsoluteAddress(const ExtendedAddress& ext, std::uint16_t address,
                                        int index) {
    const std::uint32_t offset =
        static_cast<std::uint32_t>(address) + static_cast<std::uint32_t>(index);
    return ext.base + (ext.segment ? (offset & 0xFFFF) : offset);
}

// Absolute address of the data byte under `column` (the character after the caret) of a data
// record (type 00); nothing when the column is outside the data or the byte is unreadable.
std::optional<std::uint32_t> DataByteAddressAt(std::string_view line, int column,
                                               const ExtendedAddress& ext);

// The 02 and 04 records of a document by line. Lookups are binary searches; an edit costs
// a shift of the entries below it plus a re-read of the lines it touched.
class ExtendedAddressIndex {
public:
    struct Entry {
        int line = 0;
        ExtendedAddress address;
    };

    void clear();
    // `count` new lines follow line `after`: later entries move down.
    void linesInsertedAfter(int after, int count);
    // Lines after+1 to after+count are gone: their entries are dropped, later ones move up.
    void linesRemovedAfter(int after, int count);
    // The line now holds `address` (an 02 or 04 record) or nothing of the kind.
    void setLine(int line, std::optional<ExtendedAddress> address);

    // The extended address in force on `line`: that of the last 02 or 04 record above it;
    // linear 0 before the first.
    ExtendedAddress addressAt(int line) const;
    // The entry in force on `line`, null before the first.
    const Entry* entryAbove(int line) const;
    std::span<const Entry> entries() const { return m_entries; }
    // Changes whenever an entry is added, dropped, moved or changed.
    unsigned generation() const { return m_generation; }

private:
    std::vector<Entry> m_entries; // ascending lines
    unsigned m_generation = 0;
};

} // namespace kalvo
