// kalvo-check's report of one file: the engine's report through a host that adds to it.
#include "cli/filecheck.h"

#include "cli/addressscan.h"
#include "cli/devicecheck.h"
#include "hex/hexline.h"
#include "pic/picmemory.h"
#include "search/core/buffersearchhost.h"
#include "search/core/errorsearch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace kalvo {
namespace {

namespace C = CheckTexts;
using Json = nlohmann::json;
using Sink = std::function<void(std::string_view)>;

std::string number(std::int64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

std::string hexAddress(std::uint64_t a, int digits = 6) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(a));
    return buf;
}

// Invalid UTF-8 (a file name, a line's bytes) is replaced rather than refused.
std::string dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string_view regionKey(PicRegion r) {
    switch (r) {
    case PicRegion::Program:
        return "program";
    case PicRegion::IdLocations:
        return "id";
    case PicRegion::Configuration:
        return "configuration";
    case PicRegion::DeviceId:
        return "deviceId";
    case PicRegion::Eeprom:
        return "eeprom";
    case PicRegion::Outside:
        break;
    }
    return "unknown";
}

// The region's name as the report prints it: whole words, where the status bar abbreviates.
std::string_view regionText(PicRegion r) {
    switch (r) {
    case PicRegion::Program:
        return "память программ";
    case PicRegion::IdLocations:
        return "ID";
    case PicRegion::Configuration:
        return "конфигурация";
    case PicRegion::DeviceId:
        return "ID устройства";
    case PicRegion::Eeprom:
        return "EEPROM";
    case PicRegion::Outside:
        break;
    }
    return "вне известных областей";
}

// The load address the missing-lines check compared: characters 4 to 7 of the trimmed line.
std::optional<std::uint16_t> loadAddress(std::string_view line) {
    const std::size_t b = line.find_first_not_of(' ');
    if (b == std::string_view::npos || line.size() - b < 7)
        return std::nullopt;
    int v = 0;
    for (std::size_t k = b + 3; k < b + 7; ++k) {
        if (!isHexDigit(line[k]))
            return std::nullopt;
        v = v * 16 + hexDigitValue(line[k]);
    }
    return static_cast<std::uint16_t>(v);
}

// The byte count of a record line (characters 2 and 3 once trimmed), 0 when unreadable.
std::uint64_t byteCount(std::string_view line) {
    const std::size_t b = line.find_first_not_of(' ');
    if (b == std::string_view::npos || line.size() - b < 3 || !isHexDigit(line[b + 1]) ||
        !isHexDigit(line[b + 2]))
        return 0;
    return static_cast<std::uint64_t>(hexDigitValue(line[b + 1]) * 16 + hexDigitValue(line[b + 2]));
}

// A finding's text as the report has it, without the indent and the line end.
std::string_view findingText(std::string_view chunk) {
    while (!chunk.empty() && (chunk.front() == ' ' || chunk.front() == '\n'))
        chunk.remove_prefix(1);
    while (!chunk.empty() && chunk.back() == '\n')
        chunk.remove_suffix(1);
    return chunk;
}

// One JSON object per file, written as it grows: findings can outnumber what memory holds as
// objects.
class JsonFindings {
public:
    explicit JsonFindings(const Sink& out) : m_out(out) {}
    void add(const Json& finding) {
        m_out((m_first ? "" : ",") + dump(finding));
        m_first = false;
    }

private:
    const Sink& m_out;
    bool m_first = true;
};

// The note of a comment line after the end record: the line, the comment as written.
std::string commentNote(int line, std::string_view text) {
    constexpr std::size_t kShown = 80;
    const std::size_t b = text.find_first_not_of(' ');
    text.remove_prefix(b == std::string_view::npos ? text.size() : b);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::string shown(text);
    if (shown.size() > kShown) {
        std::size_t cut = kShown;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;
        shown.resize(cut);
        shown += "…";
    }
    return std::string(CheckTexts::CommentHead) + number(line + 1) + ": " + shown + "\n";
}

// Everything the engine asks of a host, over the file's lines; the report goes to the output,
// findings gain addresses, the address check runs before the closing lines. Lines in `hidden`
// (comments after the end record) read as empty: the engine then neither counts them as lines
// after the end nor checks them as records.
class CheckHost final : public SearchHost {
public:
    CheckHost(const BufferSearchHost& doc, const AddressScan& scan, const CheckOptions& options,
              PicFamily family, const std::vector<int>& hidden, bool hintWide, const Sink& out,
              JsonFindings& json, DeviceReport* device)
        : m_doc(doc), m_scan(scan), m_options(options), m_family(family), m_hidden(hidden),
          m_hintWide(hintWide), m_out(out), m_json(json), m_device(device) {}

    std::int64_t addressErrors() const { return m_addressErrors; }
    std::int64_t strictErrors() const { return m_strictErrors; }
    // Every line the line check failed reads well as 16-bit words.
    bool onlyWideWords() const { return m_wideGood > 0 && m_wideBad == 0; }

    bool documentAvailable() const override { return m_doc.documentAvailable(); }
    int lineCount() const override { return m_doc.lineCount(); }
    void lineText(int line, std::string& text) const override { text.assign(visible(line)); }
    std::string_view lineView(int line, std::string&) const override { return visible(line); }
    // Nobody sees markers here.
    bool hasMarkers(int) const override { return false; }
    void addErrorMarkers(int) override {}
    void clearMarkers(int) override {}
    void clearReport() override {}
    void appendReport(const std::string& text) override {
        if (m_options.json)
            m_last = text;
        else
            m_out(text);
    }
    void setProgressMaximum(int) override {}
    void setProgress(int) override {}
    void setCurrentAction(const std::string&) override {}
    void setCancelEnabled(bool) override {}
    bool pollCancel() override { return false; }
    bool interactive() const override { return false; }
    void warn(const std::string&, const std::string&) override {}

    void noteFinding(const SearchFinding& f) override {
        using K = SearchFinding::Kind;
        if (f.kind == K::BadLine && m_hintWide) {
            if (CheckHexLine(m_doc.line(f.line), HexDataFormat::WordsFFFF).Flags == 0)
                ++m_wideGood;
            else
                ++m_wideBad;
        }
        const bool possible =
            f.kind == K::AddressGap || f.kind == K::AddressBackward || f.kind == K::Repeat;
        // In the order of SearchFinding::Kind.
        static constexpr const char* kinds[] = {"no-end-record", "after-end", "bad-line",
                                                "gap",           "backward",  "repeat"};
        static_assert(std::size(kinds) == static_cast<std::size_t>(K::Repeat) + 1);
        Json j;
        if (m_options.json) {
            j["kind"] = kinds[static_cast<int>(f.kind)];
            j["severity"] = possible ? "possible" : "error";
            j["lines"] = Json::array();
            if (f.line >= 0)
                j["lines"].push_back(f.line + 1);
            if (f.otherLine >= 0)
                j["lines"].push_back(f.otherLine + 1);
            j["text"] = findingText(m_last);
            // Where the data records of a bad line or a repeated pair would go.
            if (f.kind == K::BadLine || f.kind == K::Repeat) {
                Json addresses = Json::array();
                for (int line : {f.line, f.otherLine}) {
                    RecordHeader h;
                    if (line >= 0 && ReadRecordHeader(m_doc.line(line), h) && h.type == 0)
                        addresses.push_back(m_scan.absolute(line, h.offset));
                }
                if (!addresses.empty())
                    j["addresses"] = addresses;
            }
        }
        if ((f.kind == K::AddressGap || f.kind == K::AddressBackward) && m_options.addresses)
            describeJump(f.line, f.otherLine, j);
        if (m_options.json)
            m_json.add(j);
    }

    void beforeClosingLines() override {
        addressCheck();
        if (m_device) {
            const DeviceCheckCounts d =
                m_device->report(m_out, [&](const Json& j) { m_json.add(j); });
            m_deviceErrors = d.errors;
            m_deviceNotes = d.notes;
        }
    }

    std::int64_t deviceErrors() const { return m_deviceErrors; }
    std::int64_t deviceNotes() const { return m_deviceNotes; }

private:
    void addressCheck() {
        if (!m_options.addresses)
            return;
        const std::vector<RecordOverlap> found = m_scan.overlaps();
        if (!m_options.json)
            m_out(C::AddressesHeader);
        std::string line;
        std::vector<int> overlapLines;
        overlapLines.reserve(found.size());
        for (const RecordOverlap& o : found) {
            overlapLines.push_back(o.secondLine);
            line.assign(C::OverlapHead)
                .append(number(o.firstLine + 1))
                .append(C::OverlapMiddle)
                .append(number(o.secondLine + 1))
                .append(C::OverlapAddress)
                .append(hexAddress(o.address))
                .append(o.sameData ? C::OverlapSame : C::OverlapDifferent);
            if (m_options.json) {
                m_json.add(Json{{"kind", "overlap"},
                                {"severity", "error"},
                                {"lines", {o.firstLine + 1, o.secondLine + 1}},
                                {"addresses", {o.address}},
                                {"sameData", o.sameData},
                                {"text", findingText(line)}});
            } else {
                m_out(line);
            }
        }
        m_addressErrors = static_cast<std::int64_t>(found.size());
        std::sort(overlapLines.begin(), overlapLines.end());
        m_scan.layout(m_family, overlapLines, [&](const LayoutFinding& f) { reportLayout(f); });
        if (m_options.json)
            return;
        if (m_addressErrors == 0 && m_strictErrors == 0)
            m_out(SearchTexts::OtherNone);
        else if (m_strictErrors == 0)
            m_out(std::string(SearchTexts::FoundHead) + number(m_addressErrors) +
                  std::string(SearchTexts::FoundErrorsTail));
        else if (m_addressErrors == 0)
            m_out(std::string(SearchTexts::FoundHead) + number(m_strictErrors) +
                  std::string(SearchTexts::FoundPossibleTail));
        else
            m_out(std::string(SearchTexts::FoundHead) + number(m_addressErrors) +
                  std::string(C::FoundErrorsAnd) + number(m_strictErrors) +
                  std::string(SearchTexts::FoundPossibleTail));
    }

    std::string_view visible(int line) const {
        if (!m_hidden.empty() && std::binary_search(m_hidden.begin(), m_hidden.end(), line))
            return {};
        return m_doc.line(line);
    }

    // " (слово 0x2800)" for the word-addressed families.
    std::string wordOf(std::uint64_t byteAddress) const {
        if (m_family == PicFamily::Pic18)
            return {};
        return std::string(C::JumpWord) + hexAddress(byteAddress / 2, 4) + ")";
    }

    void reportLayout(const LayoutFinding& f) {
        using K = LayoutFinding::Kind;
        std::string text;
        if (f.kind == K::Outside) {
            ++m_addressErrors;
            text.assign(C::OutsideHead)
                .append(number(f.line + 1))
                .append(C::OutsideMiddle)
                .append(hexAddress(f.from))
                .append(wordOf(f.from))
                .append(C::OutsideTail);
        } else {
            ++m_strictErrors;
            text.assign(f.kind == K::Hole ? C::HoleHead : C::StepBackHead);
            if (f.kind == K::Hole)
                text.append(number(f.previousLine + 1))
                    .append(C::OverlapMiddle)
                    .append(number(f.line + 1))
                    .append(C::HoleTail);
            else
                text.append(number(f.line + 1))
                    .append(C::StepBackMiddle)
                    .append(number(f.previousLine + 1))
                    .append(C::StepBackTail);
            text.append(hexAddress(f.from))
                .append(C::JumpArrow)
                .append(hexAddress(f.to))
                .append(wordOf(f.to))
                .append(C::JumpRegion)
                .append(regionText(f.region))
                .append("\n");
        }
        if (!m_options.json) {
            m_out(text);
            return;
        }
        static constexpr const char* kinds[] = {"outside", "hole", "step-back"};
        Json j{{"kind", kinds[static_cast<int>(f.kind)]},
               {"severity", f.kind == K::Outside ? "error" : "strict"},
               {"lines", Json::array()},
               {"addresses", {f.from, f.to}},
               {"region", regionKey(f.region)},
               {"regionText", regionText(f.region)},
               {"text", findingText(text)}};
        if (f.previousLine >= 0)
            j["lines"].push_back(f.previousLine + 1);
        j["lines"].push_back(f.line + 1);
        m_json.add(j);
    }

    // Where a break in the address sequence leads: from the end of the data before it to the
    // start of the next record, and the region of the second, so that a jump to the
    // configuration word reads as layout.
    void describeJump(int from, int to, Json& j) {
        const auto a = loadAddress(m_doc.line(from));
        const auto b = loadAddress(m_doc.line(to));
        if (!a || !b)
            return;
        const std::uint64_t absFrom = m_scan.absolute(from, *a) + byteCount(m_doc.line(from));
        const std::uint64_t absTo = m_scan.absolute(to, *b);
        const PicRegion region = PicRegionOf(m_family, static_cast<std::uint32_t>(absTo));
        if (m_options.json) {
            j["addresses"] = {absFrom, absTo};
            j["region"] = regionKey(region);
            j["regionText"] = regionText(region);
            return;
        }
        std::string note(C::JumpHead);
        note.append(hexAddress(absFrom)).append(C::JumpArrow).append(hexAddress(absTo));
        note.append(wordOf(absTo));
        note.append(C::JumpRegion).append(regionText(region)).append("\n");
        m_out(note);
    }

    const BufferSearchHost& m_doc;
    const AddressScan& m_scan;
    const CheckOptions& m_options;
    PicFamily m_family;
    const std::vector<int>& m_hidden;
    bool m_hintWide;
    const Sink& m_out;
    JsonFindings& m_json;
    std::string m_last;
    std::int64_t m_addressErrors = 0;
    std::int64_t m_strictErrors = 0;
    std::int64_t m_wideGood = 0;
    std::int64_t m_wideBad = 0;
    DeviceReport* m_device;
    std::int64_t m_deviceErrors = 0;
    std::int64_t m_deviceNotes = 0;
};

} // namespace

bool ParseFormatChoice(std::string_view name, FormatChoice& format) {
    std::string lower(name);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "auto")
        format = FormatChoice::Auto;
    else if (lower == "3fff")
        format = FormatChoice::Words3FFF;
    else if (lower == "ffff")
        format = FormatChoice::WordsFFFF;
    else
        return false;
    return true;
}

HexDataFormat ChosenFormat(FormatChoice choice, bool wantsWideWords) {
    if (choice == FormatChoice::WordsFFFF || (choice == FormatChoice::Auto && wantsWideWords))
        return HexDataFormat::WordsFFFF;
    return HexDataFormat::Words3FFF;
}

std::string UnreadableJson(const std::string& name, const std::string& reason) {
    return dump(Json{{"file", name}, {"unreadable", reason}}) + "\n";
}

CheckCounts CheckFile(std::string_view bytes, const std::string& name, const CheckOptions& options,
                      const Sink& out, std::string& plainNote) {
    CheckCounts counts;
    const bool windowReport = options.windowReport();
    // The search passes over a document of one line; the same line with a line end after it
    // is searched in full, and its findings keep their numbers.
    std::string padded;
    const BufferSearchHost doc = BufferSearchHost::overView(bytes);
    if (!doc.documentAvailable()) {
        counts.unchecked = true;
        plainNote = "the file is too large to check";
        return counts;
    }
    const bool oneLine = !bytes.empty() && doc.lineCount() == 1;
    if (oneLine && !windowReport)
        padded.assign(bytes).push_back('\n');
    const BufferSearchHost paddedDoc = BufferSearchHost::overView(padded);
    const BufferSearchHost& lines = padded.empty() ? doc : paddedDoc;
    if (!lines.documentAvailable()) { // the line end tipped it over the size limit
        counts.unchecked = true;
        plainNote = "the file is too large to check";
        return counts;
    }
    const AddressScan scan(lines, options.addresses);

    HexDataFormat format = ChosenFormat(options.format, scan.wantsWideWords());
    const bool byDevice = options.format == FormatChoice::Auto && options.device && !windowReport;
    if (byDevice)
        format = options.device->family == PicFamily::Pic18 ? HexDataFormat::WordsFFFF
                                                            : HexDataFormat::Words3FFF;
    const PicFamily family = options.device && !windowReport
                                 ? options.device->family
                                 : PicFamilyFor(format, scan.reachesEnhancedWords());
    std::optional<DeviceReport> device;
    if (!windowReport)
        device.emplace(lines, scan, options, family);
    const char* formatName = format == HexDataFormat::Words3FFF ? "3FFF" : "FFFF";

    // Files the search would pass without a word.
    std::vector<std::pair<const char*, std::string_view>> nothing;
    if (bytes.empty())
        nothing = {{"empty-file", C::EmptyFile}};
    else if (scan.records() == 0)
        nothing = {{"no-record", C::NoRecord}};
    else if (scan.dataRecords() == 0)
        nothing = {{"no-data", C::NoDataRecord}};
    counts.errors += static_cast<std::int64_t>(nothing.size());

    if (windowReport) {
        if (bytes.empty())
            plainNote = "the file is empty";
        else if (oneLine)
            plainNote = "the file is a single line, which the search does not check";
        else if (!nothing.empty())
            plainNote =
                scan.records() == 0 ? "the file holds no record" : "the file holds no data record";
        if (oneLine && nothing.empty())
            ++counts.errors;
    }

    // Some compilers sign every build with comment lines after the end record: a note here,
    // where the window's report (kept as it is) calls them lines after the end.
    std::vector<int> comments;
    if (!windowReport && scan.endRecordLine() >= 0) {
        for (int k = scan.endRecordLine() + 1; k < lines.lineCount(); ++k) {
            const std::string_view text = lines.line(k);
            const std::size_t b = text.find_first_not_of(' ');
            if (b != std::string_view::npos && text[b] == ';')
                comments.push_back(k);
        }
    }
    counts.notes += static_cast<std::int64_t>(comments.size());

    JsonFindings json(out);
    if (options.json) {
        Json head{{"file", name},
                  {"format", formatName},
                  {"formatChosen", byDevice                               ? "device"
                                   : options.format == FormatChoice::Auto ? "auto"
                                                                          : "option"}};
        std::string text = dump(head);
        text.pop_back(); // the closing brace: the findings and totals follow
        out(text + ",\"findings\":[");
    } else if (!windowReport) {
        out(std::string(C::FormatHead) + formatName +
            std::string(byDevice                               ? C::FormatDeviceTail
                        : options.format == FormatChoice::Auto ? C::FormatAutoTail
                                                               : "\n") +
            device->head());
    }
    for (const auto& [kind, text] : nothing) {
        if (options.json)
            json.add(Json{{"kind", kind},
                          {"severity", "error"},
                          {"lines", Json::array()},
                          {"text", findingText(text)}});
        else if (!windowReport)
            out(text);
    }
    for (const int k : comments) {
        const std::string note = commentNote(k, lines.line(k));
        if (options.json)
            json.add(Json{{"kind", "comment-after-end"},
                          {"severity", "note"},
                          {"lines", {k + 1}},
                          {"text", findingText(note)}});
        else
            out(note);
    }

    SearchOptions search;
    search.lineByLine = options.lines;
    search.missingLines = options.gaps;
    search.repeatedLines = options.repeats;
    search.dataFormat = format;
    CheckHost host(lines, scan, options, family, comments,
                   !windowReport && format == HexDataFormat::Words3FFF, out, json,
                   device ? &*device : nullptr);
    if (!bytes.empty()) {
        const SearchSummary s = ErrorSearch::run(search, host);
        counts.errors += (s.endRecordMissing ? 1 : 0) + s.linesAfterEnd + s.badLines +
                         host.addressErrors() + host.deviceErrors();
        counts.notes += host.deviceNotes();
        counts.possibleErrors += s.addressFindings + s.repeatedPairs + host.strictErrors();
        counts.strictErrors += host.strictErrors();
    }
    // Words above 0x3FFF and nothing else wrong with the lines: a PIC18 file read as 14-bit.
    if (host.onlyWideWords()) {
        ++counts.notes;
        if (options.json)
            json.add(Json{{"kind", "wide-words"},
                          {"severity", "note"},
                          {"lines", Json::array()},
                          {"suggest", "--format=ffff"},
                          {"text", findingText(C::WideWords)}});
        else
            out(C::WideWords);
    }

    if (options.json) {
        out("]" + (device ? device->jsonMembers() : std::string()) + ",\"errors\":" +
            number(counts.errors) + ",\"possibleErrors\":" + number(counts.possibleErrors) +
            ",\"strictErrors\":" + number(counts.strictErrors) +
            ",\"notes\":" + number(counts.notes) +
            ",\"passed\":" + (counts.failed(options) ? "false" : "true") + "}\n");
    } else if (!windowReport) {
        if (bytes.empty())
            out("\n");
        out(std::string(C::TotalErrors) + number(counts.errors) + std::string(C::TotalPossible) +
            number(counts.possibleErrors) + "\n");
    }
    return counts;
}

} // namespace kalvo
