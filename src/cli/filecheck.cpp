// kalvo-check's report of one file: the engine's report through a host that adds to it.
#include "cli/filecheck.h"

#include "cli/addressscan.h"
#include "hex/hexline.h"
#include "pic/picmemory.h"
#include "search/buffersearchhost.h"
#include "search/errorsearch.h"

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

// Everything the engine asks of a host, over the file's lines; the report goes to the output,
// findings gain addresses, the address check runs before the closing lines.
class CheckHost final : public SearchHost {
public:
    CheckHost(const BufferSearchHost& doc, const AddressScan& scan, const CheckOptions& options,
              PicFamily family, const Sink& out, JsonFindings& json)
        : m_doc(doc), m_scan(scan), m_options(options), m_family(family), m_out(out), m_json(json) {
    }

    std::int64_t overlaps() const { return m_overlaps; }

    bool documentAvailable() const override { return m_doc.documentAvailable(); }
    int lineCount() const override { return m_doc.lineCount(); }
    void lineText(int line, std::string& text) const override { text.assign(m_doc.line(line)); }
    std::string_view lineView(int line, std::string&) const override { return m_doc.line(line); }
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
        if (!m_options.addresses)
            return;
        const std::vector<RecordOverlap> found = m_scan.overlaps();
        m_overlaps = static_cast<std::int64_t>(found.size());
        if (!m_options.json)
            m_out(C::AddressesHeader);
        std::string line;
        for (const RecordOverlap& o : found) {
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
        if (m_options.json)
            return;
        if (found.empty())
            m_out(SearchTexts::OtherNone);
        else
            m_out(std::string(SearchTexts::FoundHead) + number(m_overlaps) +
                  std::string(SearchTexts::FoundErrorsTail));
    }

private:
    // Where a break in the address sequence leads: both absolute addresses and the region of
    // the second, so that a jump to the configuration word reads as layout.
    void describeJump(int from, int to, Json& j) {
        const auto a = loadAddress(m_doc.line(from));
        const auto b = loadAddress(m_doc.line(to));
        if (!a || !b)
            return;
        const std::uint64_t absFrom = m_scan.absolute(from, *a);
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
        if (m_family != PicFamily::Pic18)
            note.append(C::JumpWord).append(hexAddress(absTo / 2, 4)).append(")");
        note.append(C::JumpRegion).append(regionText(region)).append("\n");
        m_out(note);
    }

    const BufferSearchHost& m_doc;
    const AddressScan& m_scan;
    const CheckOptions& m_options;
    PicFamily m_family;
    const Sink& m_out;
    JsonFindings& m_json;
    std::string m_last;
    std::int64_t m_overlaps = 0;
};

} // namespace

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

    HexDataFormat format = HexDataFormat::Words3FFF;
    if (options.format == FormatChoice::WordsFFFF ||
        (options.format == FormatChoice::Auto && scan.wantsWideWords()))
        format = HexDataFormat::WordsFFFF;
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

    JsonFindings json(out);
    if (options.json) {
        Json head{{"file", name},
                  {"format", formatName},
                  {"formatChosen", options.format == FormatChoice::Auto ? "auto" : "option"}};
        std::string text = dump(head);
        text.pop_back(); // the closing brace: the findings and totals follow
        out(text + ",\"findings\":[");
    } else if (!windowReport) {
        out(std::string(C::FormatHead) + formatName +
            std::string(options.format == FormatChoice::Auto ? C::FormatAutoTail : "\n"));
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

    SearchOptions search;
    search.lineByLine = options.lines;
    search.missingLines = options.gaps;
    search.repeatedLines = options.repeats;
    search.dataFormat = format;
    CheckHost host(lines, scan, options,
                   PicFamilyFor(format, scan.reachesEnhancedWords()), out, json);
    if (!bytes.empty()) {
        const SearchSummary s = ErrorSearch::run(search, host);
        counts.errors +=
            (s.endRecordMissing ? 1 : 0) + s.linesAfterEnd + s.badLines + host.overlaps();
        counts.possibleErrors += s.addressFindings + s.repeatedPairs;
    }

    if (options.json) {
        out("],\"errors\":" + number(counts.errors) +
            ",\"possibleErrors\":" + number(counts.possibleErrors) +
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
