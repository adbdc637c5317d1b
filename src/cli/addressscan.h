// What the data, 02 and 04 records of a file say about absolute addresses: bases and overlaps.
#pragma once

#include "pic/picmemory.h"
#include "search/core/buffersearchhost.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvo {

// Two records that write the same byte. Lines are 0-based, `firstLine` < `secondLine`;
// `address` is the lowest byte both write.
struct RecordOverlap {
    int firstLine;
    int secondLine;
    std::uint64_t address;
    bool sameData; // both put the same bytes there
};

// Where a data record lies against the memory of the file's family, in file order.
struct LayoutFinding {
    enum class Kind {
        Outside,  // some of its bytes lie in no memory region of the family
        Hole,     // missing records inside one region: lines lost from the middle of a block
        StepBack, // it lies wholly below the data record before it, in the same region and page
    };
    Kind kind;
    int line;         // 0-based
    int previousLine; // the data record before it (steps only), else -1
    // Outside: the first byte outside and one past the record's last byte. Steps: one past the
    // previous record's last byte, and where this record starts.
    std::uint64_t from;
    std::uint64_t to;
    PicRegion region; // of the step; Outside for an Outside finding
};

// The fields of a record whose header reads as hexadecimal and whose length fits its byte count.
// Data digits and the checksum are not judged: that is the line check's business.
struct RecordHeader {
    int colon = 0;
    std::uint8_t count = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = 0;
};
bool ReadRecordHeader(std::string_view line, RecordHeader& header);

class AddressScan {
public:
    // One pass over every line of the document; overlaps() is empty without `findOverlaps`.
    explicit AddressScan(const BufferSearchHost& doc, bool findOverlaps = true);

    // A 04 record reaches memory that only parts with 16-bit words have (upper address 0x0020
    // and above: PIC18 ID, configuration and EEPROM).
    bool wantsWideWords() const { return m_wide; }
    // A 04 record reaches 0x10000-0x1FFFF: word 0x8000 and up, where enhanced mid-range parts
    // keep their ID, configuration and EEPROM; classic mid-range parts have nothing there.
    bool reachesEnhancedWords() const { return m_enhanced; }
    std::size_t dataRecords() const { return m_dataRecords; }
    // Lines whose first character other than a blank is a colon.
    std::size_t records() const { return m_records; }
    // The absolute address that a data record at `line` with load address `offset` starts at.
    std::uint64_t absolute(int line, std::uint16_t offset) const;
    // Every record that writes a byte an earlier-addressed record already wrote, with the one it
    // overlaps most (the one reaching furthest), in address order.
    std::vector<RecordOverlap> overlaps() const;
    // The 0-based line of the first end record (":00000001FF", blanks around and case aside, as
    // the search finds it), or -1.
    int endRecordLine() const { return m_endLine; }
    // The data-record length the writer of the file used for full records; 16 for a file
    // without data.
    unsigned recordLength() const;
    // Every Outside, Hole and StepBack finding for the family, in file order. A step back onto
    // data that an earlier record wrote is an overlap: `overlapLines` (ascending) holds the later
    // lines of the overlaps, whose steps are left to that finding.
    void layout(PicFamily family, const std::vector<int>& overlapLines,
                const std::function<void(const LayoutFinding&)>& report) const;

private:
    struct Span {
        std::uint32_t start;
        std::uint32_t line;
        std::uint8_t length;
    };
    // Records in address order; each one that starts below the furthest byte written so far
    // overlaps the record that wrote it.
    class Sweep {
    public:
        void add(const Span& s, const AddressScan& scan, std::vector<RecordOverlap>& found) {
            const std::uint64_t end = std::uint64_t{s.start} + s.length;
            if (s.start < m_reach) [[unlikely]]
                overlap(s, end, scan, found);
            if (end > m_reach) {
                m_reach = end;
                m_reacher = s;
            }
        }

    private:
        void overlap(const Span& s, std::uint64_t end, const AddressScan& scan,
                     std::vector<RecordOverlap>& found) const;

        std::uint64_t m_reach = 0; // no record is empty, so the first one always moves it
        Span m_reacher{};
    };

    // visit(line index, line, header or nullptr) for every line that starts with a colon.
    template <typename F> void forEachRecord(F&& visit) const;
    bool sameBytes(int lineA, std::uint32_t startA, int lineB, std::uint32_t startB,
                   std::uint64_t from, std::uint64_t to) const;

    const BufferSearchHost& m_doc;
    std::vector<std::pair<int, std::uint32_t>> m_bases; // (line of an 02 or 04 record, its base)
    std::vector<RecordOverlap> m_overlaps;              // while m_sorted
    std::array<std::uint32_t, 256> m_lengths{};         // data records by byte count
    std::size_t m_records = 0;
    int m_endLine = -1;
    std::size_t m_dataRecords = 0;
    bool m_findOverlaps;
    bool m_sorted = true;
    bool m_wide = false;
    bool m_enhanced = false;
};

} // namespace kalvo
