// Search and replace of bytes in the data fields of data records.
#include "hex/datafind.h"

#include "hex/hexline.h"

#include <algorithm>
#include <array>
#include <deque>

namespace kalvo {

namespace {

// A data record in the scan's window: the current one and those that follow on from it.
struct WindowRecord {
    TextLine line;
    RecordText record;
    // ReadRecordText fills these; data byte i is the one whose two digits start at dataStart() + 2
    // * i.
    std::array<std::uint8_t, 255> bytes;
    std::optional<RecordBase> base; // known once needed, or after an 02 or 04 record
    bool chainEnds = false;         // the record after it does not follow on (or there is none)

    std::size_t dataStart() const { return line.start + record.dataOffset(); }
};

// One pass over the text for one needle. The deque's front is the record being searched; extend
// appends the records a match runs on into, and run drops them as it passes. matchAt rebuilds
// m_parts, so a Hit's parts last only until the next match is tried.
class Scan {
public:
    Scan(std::string_view text, const std::vector<std::uint8_t>& needle)
        : m_text(text), m_needle(needle) {}

    // pos is where a line is next read once the window empties, and base carries the base set by
    // the last base record passed down to the data records read after it.
    void run(std::size_t begin, std::size_t end, bool overlapping,
             const std::function<bool(const DataFinder::Hit&)>& f) {
        // Starting at the line's start keeps in the scan a record whose data begins before begin;
        // from then skips its bytes before begin.
        std::size_t pos = LineStartOf(m_text, begin);
        std::optional<RecordBase> base; // in force at pos, when known
        std::size_t from = begin;       // matches start at this digit or later
        for (;;) {
            if (m_window.empty()) {
                if (pos >= end || pos >= m_text.size())
                    return;
                if (!readNext(pos, base))
                    continue;
            }
            WindowRecord& current = m_window.front();
            const std::size_t data = current.dataStart();
            // The first byte whose first digit is at or after from: with data at 10, from 13 gives
            // (3 + 1) / 2 = 2, the byte at 14, and from 12 gives 1, the byte at 12.
            int i = from <= data ? 0 : static_cast<int>((from - data + 1) / 2);
            bool rescan = false;
            for (; i < current.record.count; ++i) {
                const std::size_t at = data + 2 * static_cast<std::size_t>(i);
                if (at >= end)
                    return;
                if (current.bytes[size_t(i)] != m_needle[0] || !matchAt(i))
                    continue;
                DataFinder::Hit hit;
                hit.match.start = at;
                const auto& last = m_parts.back();
                // The match ends past the last matched byte of the last record it reaches, which
                // sits m_parts.size() - 1 places into the window.
                hit.match.end = m_window[m_parts.size() - 1].dataStart() +
                                2 * static_cast<std::size_t>(last.first + last.bytes);
                hit.parts = m_parts;
                if (!f(hit))
                    return;
                // Without overlap the next match starts no earlier than this one's end. The
                // records before the one it ended in are dropped, and when that is a later record
                // the loop restarts on it. Otherwise ++i lands after the match: a three-byte match
                // at byte 4 leaves i at 6, so byte 7 is tried next.
                if (!overlapping) {
                    // Go on after the match, in the record where it ended.
                    from = hit.match.end;
                    m_window.erase(m_window.begin(),
                                   m_window.begin() + std::ptrdiff_t(m_parts.size() - 1));
                    rescan = m_parts.size() > 1;
                    if (rescan)
                        break;
                    i = last.first + last.bytes - 1;
                }
            }
            if (rescan)
                continue;
            // Records that extend left behind the front are searched next without rereading; when
            // none are left, reading resumes after this record with its base, which may still be
            // unknown.
            WindowRecord done = std::move(m_window.front());
            m_window.pop_front();
            if (m_window.empty()) {
                pos = done.line.next;
                base = done.base;
            }
        }
    }

private:
    // Reads the line at pos into the window when it is a data record; otherwise steps over it.
    bool readNext(std::size_t& pos, std::optional<RecordBase>& base) {
        WindowRecord r;
        r.line = LineAt(m_text, pos);
        pos = r.line.next;
        const auto record =
            ReadRecordText(m_text.substr(r.line.start, r.line.end - r.line.start), r.bytes.data());
        if (!record)
            return false;
        // Unreadable lines, other record types and records with no data are never searched; a
        // record that sets a base passes it on to the data records read after it.
        if (record->type != 0 || record->count == 0) {
            if (const auto b = RecordBaseOf(*record, r.bytes.data()))
                base = *b;
            return false;
        }
        r.record = *record;
        r.base = base;
        m_window.push_back(r);
        return true;
    }

    // Looked up from the lines above only when first needed, then kept in the record.
    RecordBase baseOf(WindowRecord& r) {
        if (!r.base)
            r.base = RecordBaseAbove(m_text, r.line.start);
        return *r.base;
    }

    // Appends the record after window[k] when its data follows on from that record's.
    bool extend(std::size_t k) {
        if (k + 1 < m_window.size())
            return true;
        WindowRecord& prev = m_window[k];
        if (prev.chainEnds)
            return false;
        // Marked as ending first, so each failure below leaves it marked and the lines after are
        // not read again for this record; only a record that follows on clears it.
        prev.chainEnds = true;
        std::optional<RecordBase> between;
        WindowRecord next;
        // Base records in between are stepped over, the last one kept; any other line that is not
        // a data record with data ends the chain.
        for (std::size_t p = prev.line.next;;) {
            if (p >= m_text.size())
                return false;
            next.line = LineAt(m_text, p);
            const auto record = ReadRecordText(
                m_text.substr(next.line.start, next.line.end - next.line.start), next.bytes.data());
            if (!record)
                return false;
            if (const auto b = RecordBaseOf(*record, next.bytes.data())) {
                between = b;
                p = next.line.next;
                continue;
            }
            if (record->type != 0 || record->count == 0)
                return false;
            next.record = *record;
            break;
        }
        // The address just past prev's last byte: 0x1000 with 16 bytes gives 0x1010, where next
        // must start.
        const unsigned prevEnd = unsigned(prev.record.address) + unsigned(prev.record.count);
        bool follows = false;
        if (!between && prevEnd <= 0xFFFF) {
            // Under the same base, linear and segment addresses agree below 64 KiB.
            follows = next.record.address == prevEnd;
            next.base = prev.base;
        } else {
            // Past 0xFFFF, or across a new base, the byte addresses under each record's base are
            // compared, as when 0xFFF0 with 16 bytes ends at 0x10000.
            const RecordBase before = baseOf(prev);
            const RecordBase after = between ? *between : before;
            follows = RecordByteAddress(before, prev.record.address, prev.record.count) ==
                      RecordByteAddress(after, next.record.address, 0);
            next.base = after;
        }
        if (!follows)
            return false;
        prev.chainEnds = false;
        m_window.push_back(next);
        return true;
    }

    // The needle at byte i of the current record, on into the records that follow on.
    bool matchAt(int i) {
        // One part per record the needle reaches, each counting its matched bytes: three bytes
        // from byte 14 of a 16-byte record give (first 14, bytes 2) and, in the next record,
        // (first 0, bytes 1).
        m_parts.clear();
        std::size_t k = 0;
        int j = i;
        m_parts.push_back(part(0, i));
        for (const std::uint8_t want : m_needle) {
            if (j == m_window[k].record.count) {
                if (!extend(k))
                    return false;
                ++k;
                j = 0;
                m_parts.push_back(part(k, 0));
            }
            if (m_window[k].bytes[size_t(j)] != want)
                return false;
            ++m_parts.back().bytes;
            ++j;
        }
        return true;
    }

    DataFinder::Hit::Part part(std::size_t k, int first) {
        const WindowRecord& r = m_window[k];
        return {r.line.start, r.record, first, 0, r.bytes.data()};
    }

    std::string_view m_text;
    const std::vector<std::uint8_t>& m_needle;
    std::deque<WindowRecord> m_window;
    std::vector<DataFinder::Hit::Part> m_parts;
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// Blanks may stand anywhere between bytes, but a byte's digits must be adjacent: "3F FF" gives two
// bytes, while "3 FFF" or an odd digit count gives nothing.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size();) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || !isHexDigit(text[i]) || !isHexDigit(text[i + 1]))
            return std::nullopt;
        bytes.push_back(
            static_cast<std::uint8_t>(hexDigitValue(text[i]) * 16 + hexDigitValue(text[i + 1])));
        i += 2;
    }
    return bytes;
}

std::string DataReplaceProblem(std::string_view needle, std::string_view replacement) {
    const auto looked = ParseHexBytes(needle);
    if (!looked || looked->empty())
        return std::string(DataFindText::kNotBytes);
    const auto written = ParseHexBytes(replacement);
    if (!written)
        return std::string(DataFindText::kReplacementNotBytes);
    if (written->size() != looked->size()) {
        std::string text(DataFindText::kOtherLength);
        text.replace(text.find("%1"), 2, std::to_string(looked->size()));
        text.replace(text.find("%2"), 2, std::to_string(written->size()));
        return text;
    }
    return {};
}

DataFinder::DataFinder(std::vector<std::uint8_t> needle) : m_needle(std::move(needle)) {}

void DataFinder::scan(std::string_view text, std::size_t begin, std::size_t end, bool overlapping,
                      const std::function<bool(const Hit&)>& f) const {
    end = std::min(end, text.size());
    if (m_needle.empty() || begin >= end)
        return;
    Scan(text, m_needle).run(begin, end, overlapping, f);
}

std::optional<DataMatch> DataFinder::find(std::string_view text, std::size_t from,
                                          std::size_t limit) const {
    std::optional<DataMatch> found;
    scan(text, from, limit, false, [&](const Hit& hit) {
        found = hit.match;
        return false;
    });
    return found;
}

// The second try takes starts before from, so its match may reach past from; it is marked wrapped.
std::optional<DataMatch> DataFinder::next(std::string_view text, std::size_t from) const {
    if (auto m = find(text, from, text.size()))
        return m;
    if (auto m = find(text, 0, std::min(from, text.size()))) {
        m->wrapped = true;
        return m;
    }
    return std::nullopt;
}

std::optional<DataMatch> DataFinder::previous(std::string_view text, std::size_t before) const {
    if (m_needle.empty())
        return std::nullopt;
    before = std::min(before, text.size());
    // Walks back in blocks of starts; a block's last match that ends in time is the nearest.
    constexpr std::size_t kBlock = 1 << 16;
    // Scans blocks of 65536 starts downward with overlap, so every start is tried, keeping the
    // last match that ends by endLimit; the first block with one holds the latest start, and
    // blocks below it are never scanned.
    auto lastDown = [&](std::size_t hi, std::size_t endLimit) -> std::optional<DataMatch> {
        while (hi > 0) {
            const std::size_t lo = hi - std::min(kBlock, hi);
            std::optional<DataMatch> last;
            scan(text, lo, hi, true, [&](const Hit& hit) {
                if (hit.match.end <= endLimit)
                    last = hit.match;
                return true;
            });
            if (last)
                return last;
            hi = lo;
        }
        return std::nullopt;
    };
    if (auto m = lastDown(before, before))
        return m;
    // Nothing ends before `before`: the last match of the text, found by going round.
    if (auto m = lastDown(text.size(), text.size()); m && m->end > before) {
        m->wrapped = true;
        return m;
    }
    return std::nullopt;
}

std::size_t DataFinder::count(std::string_view text, std::size_t begin, std::size_t end) const {
    std::size_t total = 0;
    scan(text, begin, end, false, [&](const Hit&) {
        ++total;
        return true;
    });
    return total;
}

void DataFinder::forEach(std::string_view text, std::size_t begin, std::size_t end,
                         const std::function<void(const DataMatch&)>& f) const {
    scan(text, begin, end, false, [&](const Hit& hit) {
        f(hit.match);
        return true;
    });
}

// With end at start + 1 only a match starting exactly at start can come, and the first hit stops
// the scan; a start that is not a byte's first digit gives nothing.
std::vector<DataPiece> DataFinder::pieces(std::string_view text, std::size_t start) const {
    std::vector<DataPiece> result;
    scan(text, start, start + 1, false, [&](const Hit& hit) {
        if (hit.match.start == start) {
            for (const Hit::Part& p : hit.parts) {
                const std::size_t at = p.lineStart + p.record.dataOffset() + 2 * size_t(p.first);
                result.push_back({at, at + 2 * size_t(p.bytes)});
            }
        }
        return false;
    });
    return result;
}

DataReplacement DataFinder::replace(std::string_view text,
                                    std::span<const std::uint8_t> replacement, std::size_t begin,
                                    std::size_t end) const {
    DataReplacement result;
    if (replacement.size() != m_needle.size())
        return result;
    // The record being rewritten: its sum follows the bytes written so far.
    struct Open {
        std::size_t lineStart = 0;
        RecordText record;
        bool changed = false;
    };
    std::optional<Open> open;
    // A record with any changed data byte counts in lines; its checksum is edited only when the
    // digits differ.
    auto close = [&] {
        if (!open || !open->changed)
            return;
        const std::size_t at = open->lineStart + open->record.checksumOffset();
        const auto digits = HexPair(open->record.rightChecksum());
        if (text[at] != digits[0] || text[at + 1] != digits[1])
            result.edits.push_back({at, digits});
        ++result.lines;
    };
    scan(text, begin, end, false, [&](const Hit& hit) {
        std::size_t m = 0;
        for (const Hit::Part& p : hit.parts) {
            // Matches come ascending without overlap, so a record touched by consecutive matches
            // stays open and is closed once a later record is reached.
            if (!open || open->lineStart != p.lineStart) {
                close();
                open = Open{p.lineStart, p.record, false};
            }
            for (int b = p.first; b < p.first + p.bytes; ++b) {
                const std::uint8_t value = replacement[m++];
                const std::size_t at = p.lineStart + p.record.dataOffset() + 2 * size_t(b);
                const auto digits = HexPair(value);
                if (text[at] == digits[0] && text[at + 1] == digits[1])
                    continue;
                result.edits.push_back({at, digits});
                // The sum moves by new minus old modulo 256: 0x10 with 3F rewritten as 40 becomes
                // 0x11.
                open->record.fieldSum =
                    static_cast<std::uint8_t>(open->record.fieldSum - p.data[b] + value);
                open->changed = true;
            }
        }
        ++result.matches;
        return true;
    });
    // The last open record is closed here; closing after a record's data edits keeps its checksum
    // edit after them, so edits stay ascending.
    close();
    return result;
}

} // namespace kalvo
