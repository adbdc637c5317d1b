// The checks of a whole-file error search, run one after the other over a host's document.
#include "search/core/errorsearch.h"

#include "hex/hexdiagnostics.h"
#include "hex/largearray.h"
#include "search/core/plainrecord.h"

#include <charconv>
#include <cstring>
#include <new>

namespace kalvo {
namespace {

namespace T = SearchTexts;

std::string_view trimBlanks(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return s.substr(b, e - b);
}

constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (asciiLower(a[k]) != asciiLower(b[k]))
            return false;
    }
    return true;
}

// Record type "00" at characters 8 and 9 of the trimmed line; case does not matter for digits.
bool isDataRecord(std::string_view trimmed) {
    return trimmed.size() >= 9 && trimmed[7] == '0' && trimmed[8] == '0';
}

void appendNumber(std::string& out, std::int64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

// The report: every append goes straight to the host, built in one reused buffer.
class Report {
public:
    explicit Report(SearchHost& host) : m_host(host) {}
    Report& operator<<(std::string_view s) {
        m_line += s;
        return *this;
    }
    Report& operator<<(std::int64_t n) {
        appendNumber(m_line, n);
        return *this;
    }
    void flush() {
        m_host.appendReport(m_line);
        m_line.clear();
    }
    void write(std::string_view s) { *this << s, flush(); }

private:
    SearchHost& m_host;
    std::string m_line;
};

void writeTotal(Report& report, std::int64_t count, std::string_view none, std::string_view tail) {
    if (count < 1)
        report.write(none);
    else
        report << T::FoundHead << count << tail, report.flush();
}

// Returns the number of data-record lines, which sizes the repeated-lines check's table.
std::size_t EndRecordCheck(SearchHost& host, int last, Report& report, SearchSummary& summary) {
    std::string scratch;
    std::size_t dataLines = 0;
    int found = -1;
    for (int i = 0; i <= last; ++i) {
        const std::string_view text = host.lineView(i, scratch);
        const std::string_view t = trimBlanks(text);
        dataLines += isDataRecord(t) ? 1 : 0;
        if (found < 0) {
            if (equalsIgnoringCase(t, T::EndRecord))
                found = i;
        } else if (!text.empty()) {
            ++summary.linesAfterEnd;
            report << T::AfterEndHead << std::int64_t{i + 1} << T::AfterEndTail, report.flush();
            host.noteFinding({SearchFinding::Kind::AfterEnd, i});
        }
    }
    if (found < 0) {
        summary.endRecordMissing = true;
        report.write(T::NoEndRecord);
        host.noteFinding({SearchFinding::Kind::NoEndRecord});
    }
    return dataLines;
}

// Each returns true when the user cancelled it.
bool LineByLineCheck(SearchHost& host, int last, HexDataFormat format, Report& report,
                     SearchSummary& summary) {
    host.setCurrentAction(std::string(T::LineByLineTitle));
    report.write(T::LineByLineHeader);
    const bool live = host.interactive();
    std::string scratch;
    std::int64_t count = 0;
    for (int i = 0; i <= last; ++i) {
        const std::string_view text = host.lineView(i, scratch);
        if (text.empty()) {
            if (live && host.hasMarkers(i))
                host.clearMarkers(i);
        } else if (IsPlainGoodRecord(text, format)) {
            if (live && host.hasMarkers(i))
                host.clearMarkers(i);
        } else {
            const HexLineCheck check = CheckHexLine(text, format);
            if (check.Flags != 0) {
                host.addErrorMarkers(i);
                report << T::BadLineHead << std::int64_t{i + 1} << T::BadLineMiddle
                       << DescribeHexLine(check) << T::BadLineTail;
                report.flush();
                host.noteFinding({SearchFinding::Kind::BadLine, i});
                ++count;
            } else if (live && host.hasMarkers(i)) {
                host.clearMarkers(i);
            }
        }
        if (!live)
            continue;
        host.setProgress(i);
        if (host.pollCancel()) {
            summary.badLines = count;
            report.write(T::Cancelled);
            return true;
        }
    }
    summary.badLines = count;
    host.setCurrentAction(std::string());
    writeTotal(report, count, T::LineByLineNone, T::FoundErrorsTail);
    return false;
}

// The load address of a line that can take part in an address comparison (longer than ten
// characters once trimmed, a data record, a hexadecimal address field), or -1.
int comparableAddress(std::string_view text) {
    const std::string_view t = trimBlanks(text);
    if (t.size() <= 10 || !isDataRecord(t))
        return -1;
    int value = 0;
    for (std::size_t k = 3; k < 7; ++k) {
        const char c = asciiLower(t[k]);
        if (c >= '0' && c <= '9')
            value = value * 16 + (c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + (c - 'a' + 10);
        else
            return -1;
    }
    return value;
}

bool MissingLinesCheck(SearchHost& host, int last, Report& report, SearchSummary& summary) {
    host.setCurrentAction(std::string(T::MissingLinesTitle));
    report.write(T::MissingLinesHeader);
    const bool live = host.interactive();
    std::string scratch;
    std::int64_t count = 0;
    int previous = comparableAddress(host.lineView(0, scratch));
    for (int a = 1; a <= last; ++a) {
        const int current = comparableAddress(host.lineView(a, scratch));
        // A pair with a non-hexadecimal address in either line is skipped, whichever comes first.
        if (previous >= 0 && current >= 0) {
            if (current > previous + 16) {
                report << T::GapHead << std::int64_t{a} << ", " << std::int64_t{a} + 1 << "\n";
                report.flush();
                host.noteFinding({SearchFinding::Kind::AddressGap, a - 1, a});
                ++count;
            } else if (current < previous) {
                report << T::BackwardHead << std::int64_t{a} << T::BackwardMiddle
                       << std::int64_t{a} + 1 << "\n";
                report.flush();
                host.noteFinding({SearchFinding::Kind::AddressBackward, a - 1, a});
                ++count;
            }
        }
        previous = current;
        if (!live)
            continue;
        host.setProgress(a);
        if (host.pollCancel()) {
            summary.addressFindings = count;
            report.write(T::Cancelled);
            return true;
        }
    }
    summary.addressFindings = count;
    host.setCurrentAction(std::string());
    writeTotal(report, count, T::OtherNone, T::FoundPossibleTail);
    return false;
}

// ASCII upper case to lower case in eight bytes at once.
inline std::uint64_t lower8(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const std::uint64_t heptets = x & ~highs;
    const std::uint64_t geA = heptets + (0x80 - 'A') * ones;
    const std::uint64_t gtZ = heptets + (0x80 - 'Z' - 1) * ones;
    const std::uint64_t upper = (geA ^ gtZ) & ~x & highs;
    return x | (upper >> 2);
}

inline std::uint64_t load8(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Both halves of a 64 x 64 bit product folded into one.
inline std::uint64_t foldedProduct(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
#else
    const std::uint64_t h = (a ^ (a >> 29)) * (b | 1);
    return h ^ (h >> 32);
#endif
}

// Hash of the normalised line (blanks trimmed, ASCII lower-cased), 16 bytes per product; the
// products are independent, so a record's three take the time of about one.
std::uint64_t normalisedHash(std::string_view trimmed) {
    constexpr std::uint64_t keys[4] = {0xA0761D6478BD642FULL, 0xE7037ED1A0B428DBULL,
                                       0x8EBC6AF09C88C6E3ULL, 0x589965CC75374CC3ULL};
    const char* p = trimmed.data();
    const std::size_t n = trimmed.size();
    std::uint64_t h = 0x243F6A8885A308D3ULL ^ n;
    if (n >= 16) {
        std::size_t k = 0;
        for (unsigned round = 0; k + 16 <= n; k += 16, ++round)
            h ^= foldedProduct(lower8(load8(p + k)) ^ keys[round % 4],
                               lower8(load8(p + k + 8)) ^ keys[(round + 1) % 4]);
        // The rest as the last 16 bytes, some of them hashed twice.
        if (k < n)
            h ^= foldedProduct(lower8(load8(p + n - 16)) ^ keys[2],
                               lower8(load8(p + n - 8)) ^ keys[3]);
    } else {
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        if (n >= 8) {
            a = load8(p);
            b = load8(p + n - 8);
        } else {
            std::memcpy(&a, p, n);
        }
        h ^= foldedProduct(lower8(a) ^ keys[0], lower8(b) ^ keys[1]);
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 31);
}

inline void prefetch([[maybe_unused]] const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#endif
}

constexpr int kNotData = -2;
constexpr int kNoLater = -1;

// For every line: the next later line with the same normalised data record, kNoLater when it
// is the last of its kind, kNotData for lines that are no data records. Equal lines are found
// by hash and confirmed by comparing their texts, so a hash collision never joins two lines.
// The table is sized for `dataLines` data records; should it fill up regardless, the result is
// invalid and the caller sizes it for every line.
LargeArray<int> laterTwins(SearchHost& host, int last, std::size_t dataLines) {
    const std::size_t lines = static_cast<std::size_t>(last) + 1;
    LargeArray<int> next(lines);
    std::size_t capacity = 16;
    while (capacity < 2 * dataLines)
        capacity *= 2;
    // A zero slot is free, so a fresh block needs no filling pass.
    struct Slot {
        std::uint32_t tag;
        std::uint32_t headPlusOne; // 1 + the earliest line of its kind seen so far
    };
    LargeArray<Slot> slots(capacity, LargeArray<Slot>::Fill::Zero);
    if (!next.valid() || !slots.valid())
        throw std::bad_alloc();
    next.prepareAllPages();
    slots.prepareAllPages();
    const std::size_t mask = capacity - 1;
    const std::size_t fullAt = capacity - capacity / 4;
    std::size_t used = 0;

    // Lines are hashed as the pass reaches them, a few lines ahead of their lookup: the table
    // outgrows the caches on large files, and fetching a slot early hides most of the wait.
    constexpr std::size_t kAhead = 16;
    struct Hashed {
        std::uint64_t hash;
        bool data;
    };
    std::string scratch;
    auto hashLine = [&](std::size_t i) {
        const std::string_view t = trimBlanks(host.lineView(static_cast<int>(i), scratch));
        return isDataRecord(t) ? Hashed{normalisedHash(t), true} : Hashed{0, false};
    };
    Hashed ring[kAhead];
    for (std::size_t k = 1; k <= kAhead && k <= lines; ++k)
        ring[(lines - k) % kAhead] = hashLine(lines - k);

    std::string other;
    // Backwards, so that putting each line at the head of its chain keeps chains ascending.
    const bool live = host.interactive();
    for (std::size_t i = lines; i-- > 0;) {
        if (live)
            host.keepAlive();
        const Hashed current = ring[i % kAhead];
        if (i >= kAhead) {
            const Hashed ahead = hashLine(i - kAhead);
            ring[i % kAhead] = ahead; // line i - kAhead takes the place line i leaves
            if (ahead.data)
                prefetch(slots.data() + (ahead.hash & mask));
        }
        if (!current.data) {
            next[i] = kNotData;
            continue;
        }
        const auto tag = static_cast<std::uint32_t>(current.hash >> 32);
        for (std::size_t s = current.hash & mask;; s = (s + 1) & mask) {
            Slot& slot = slots[s];
            if (slot.headPlusOne == 0) {
                if (++used > fullAt)
                    return {};
                slot = Slot{tag, static_cast<std::uint32_t>(i + 1)};
                next[i] = kNoLater;
                break;
            }
            if (slot.tag != tag)
                continue;
            const int head = static_cast<int>(slot.headPlusOne - 1);
            const std::string_view t = trimBlanks(host.lineView(static_cast<int>(i), scratch));
            if (equalsIgnoringCase(t, trimBlanks(host.lineView(head, other)))) {
                next[i] = head;
                slot.headPlusOne = static_cast<std::uint32_t>(i + 1);
                break;
            }
        }
    }
    return next;
}

// Reports exactly the pairs, in exactly the order, of comparing every data line with every
// other one (first number ascending, then the second), in time linear in the lines plus pairs.
// It polls once per data line, where the full comparison polls at least once too, and after each
// pair, so a cancelled run leaves a report the full comparison could also have left.
bool RepeatedLinesCheck(SearchHost& host, int last, std::size_t dataLines, Report& report,
                        SearchSummary& summary) {
    host.setCurrentAction(std::string(T::RepeatedLinesTitle));
    report.write(T::RepeatedLinesHeader);
    LargeArray<int> next = laterTwins(host, last, dataLines);
    if (!next.valid())
        next = laterTwins(host, last, static_cast<std::size_t>(last) + 1);
    const bool live = host.interactive();
    std::int64_t count = 0;
    bool cancelled = false;
    for (int i = 0; i <= last && !cancelled; ++i) {
        if (live)
            host.setProgress(i);
        if (next[static_cast<std::size_t>(i)] == kNotData)
            continue;
        cancelled = live && host.pollCancel();
        for (int j = next[static_cast<std::size_t>(i)]; j >= 0 && !cancelled;
             j = next[static_cast<std::size_t>(j)]) {
            report << T::RepeatHead << std::int64_t{i} + 1 << T::RepeatMiddle << std::int64_t{j} + 1
                   << T::RepeatTail;
            report.flush();
            host.noteFinding({SearchFinding::Kind::Repeat, i, j});
            ++count;
            cancelled = live && host.pollCancel();
        }
    }
    summary.repeatedPairs = count;
    if (cancelled)
        report.write(T::Cancelled);
    else
        writeTotal(report, count, T::OtherNone, T::FoundErrorsTail);
    return cancelled;
}

} // namespace

SearchSummary ErrorSearch::run(const SearchOptions& options, SearchHost& host) {
    SearchSummary summary;
    if (!host.documentAvailable()) {
        host.warn(std::string(T::WarnTitle), std::string(T::WarnNoDocument));
        return summary;
    }
    host.clearReport();
    const int last = host.lineCount() - 1;
    if (last <= 0)
        return summary;
    summary.ran = true;

    Report report(host);
    host.setProgressMaximum(last);
    host.setProgress(0);
    host.setCancelEnabled(true);
    const std::size_t dataLines = EndRecordCheck(host, last, report, summary);
    report.write("\n");

    bool cancelled =
        options.lineByLine && LineByLineCheck(host, last, options.dataFormat, report, summary);
    if (!cancelled) {
        host.setProgress(0);
        cancelled =
            options.missingLines && last >= 2 && MissingLinesCheck(host, last, report, summary);
    }
    if (!cancelled) {
        host.setProgress(0);
        cancelled =
            options.repeatedLines && RepeatedLinesCheck(host, last, dataLines, report, summary);
    }
    summary.cancelled = cancelled;
    if (!cancelled)
        host.beforeClosingLines();

    host.setProgress(0);
    host.setCancelEnabled(false);
    host.setCurrentAction(std::string());
    report.write(T::ClosingRule);
    report.write(T::Finished);
    return summary;
}

} // namespace kalvo
