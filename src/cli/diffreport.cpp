// The text and JSON reports of kalvo-diff.
#include "cli/diffreport.h"

#include "pic/picmemory.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace kalvo {
namespace {

using Json = nlohmann::json;
namespace T = DiffTexts;

std::string number(std::uint64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

std::string hexAddress(std::uint32_t a, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, a);
    return buf;
}

// Invalid UTF-8 in a file name is replaced rather than refused.
std::string dump(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const char* kindKey(DiffRange::Kind kind) {
    switch (kind) {
    case DiffRange::Kind::Changed:
        return "changed";
    case DiffRange::Kind::OnlyA:
        return "onlyA";
    case DiffRange::Kind::OnlyB:
        break;
    }
    return "onlyB";
}

class Report {
public:
    Report(const CompareOptions& compare, const std::function<void(std::string_view)>& out)
        : m_compare(compare), m_out(out),
          m_wideAddresses(compare.unit == CompareUnit::Bytes ||
                          compare.format == HexDataFormat::WordsFFFF) {}

    // "0x000011-0x000012  A: 02 03 (строка 5)  B: 09 09 (строка 7)"
    void line(const DiffRange& r) {
        std::string text = address(r.first);
        if (r.last != r.first)
            text.append("-").append(address(r.last));
        using K = DiffRange::Kind;
        if (r.kind != K::OnlyB)
            side(text, r.kind == K::OnlyA ? T::OnlyA : T::SideA, r.a, r.lineA);
        if (r.kind != K::OnlyA)
            side(text, r.kind == K::OnlyB ? T::OnlyB : T::SideB, r.b, r.lineB);
        text += "\n";
        m_out(text);
    }

    void json(const DiffRange& r) {
        Json j{{"kind", kindKey(r.kind)},
               {"first", r.first},
               {"last", r.last},
               {"firstByte", r.firstByte},
               {"endByte", r.endByte},
               {"a", contents(r.a, r.kind != DiffRange::Kind::OnlyB)},
               {"b", contents(r.b, r.kind != DiffRange::Kind::OnlyA)}};
        if (r.lineA >= 0)
            j["lineA"] = r.lineA + 1;
        if (r.lineB >= 0)
            j["lineB"] = r.lineB + 1;
        m_out((m_first ? "" : ",") + dump(j));
        m_first = false;
    }

private:
    std::string address(std::uint32_t a) const {
        // 14-bit parts are addressed by word: the prefix keeps them apart from byte addresses.
        if (!m_wideAddresses)
            return std::string(T::WordPrefix) + hexAddress(a, 4);
        return hexAddress(a, 6);
    }

    void side(std::string& text, std::string_view head, const std::vector<UnitValue>& units,
              int line) const {
        text.append("  ").append(head);
        const std::size_t shown = std::min(units.size(), kShownUnits);
        for (std::size_t k = 0; k < shown; ++k)
            text.append(k ? " " : "").append(UnitText(units[k], m_compare.unit));
        if (shown < units.size())
            text += " …";
        if (line >= 0)
            text.append(T::LineHead)
                .append(number(static_cast<std::uint64_t>(line) + 1))
                .append(")");
    }

    Json contents(const std::vector<UnitValue>& units, bool held) const {
        if (!held)
            return nullptr;
        Json list = Json::array();
        for (const UnitValue& u : units)
            list.push_back(UnitText(u, m_compare.unit));
        return list;
    }

    const CompareOptions& m_compare;
    const std::function<void(std::string_view)>& m_out;
    bool m_wideAddresses;
    bool m_first = true;
};

} // namespace

CompareOptions ResolveDiffOptions(const DiffOptions& options, const MemoryImage& a,
                                  const MemoryImage& b) {
    CompareOptions compare;
    compare.unit = options.unit;
    compare.format = ChosenFormat(options.format, a.wantsWideWords() || b.wantsWideWords());
    compare.enhancedPart = a.reachesEnhancedWords() || b.reachesEnhancedWords();
    compare.ignoreBlank = options.ignoreBlank;
    return compare;
}

CompareSummary WriteDiffReport(const MemoryImage& a, const std::string& nameA, const MemoryImage& b,
                               const std::string& nameB, const DiffOptions& options,
                               const std::function<void(std::string_view)>& out) {
    const CompareOptions compare = ResolveDiffOptions(options, a, b);
    Report report(compare, out);
    const bool words = compare.unit == CompareUnit::Words;
    if (options.json) {
        Json head{{"fileA", nameA},
                  {"fileB", nameB},
                  {"unit", words ? "word" : "byte"},
                  {"format", compare.format == HexDataFormat::WordsFFFF ? "FFFF" : "3FFF"},
                  {"formatChosen", options.format == FormatChoice::Auto ? "auto" : "option"},
                  {"ignoreBlank", options.ignoreBlank}};
        std::string text = dump(head);
        text.pop_back(); // the closing brace: the ranges and the summary follow
        out(text + ",\"ranges\":[");
    }
    const CompareSummary s = CompareImages(a, b, compare, [&](const DiffRange& r) {
        if (options.json)
            report.json(r);
        else
            report.line(r);
    });
    if (options.json) {
        out("],\"summary\":" +
            dump(Json{{"same", s.same()},
                      {"ranges", s.ranges},
                      {"changed", s.changed},
                      {"onlyA", s.onlyA},
                      {"onlyB", s.onlyB}}) +
            "}\n");
    } else if (s.same()) {
        out(T::Same);
    } else {
        out(std::string(T::Differences) + number(s.ranges) +
            std::string(words ? T::ChangedWords : T::ChangedBytes) + number(s.changed) +
            std::string(T::OnlyACount) + number(s.onlyA) + std::string(T::OnlyBCount) +
            number(s.onlyB) + ")\n");
    }
    return s;
}

std::string DiffTroubleJson(const std::string& nameA, const std::string& nameB,
                            const std::vector<DiffTrouble>& troubles) {
    Json list = Json::array();
    for (const DiffTrouble& t : troubles) {
        Json j{{"file", t.file}, {"reason", t.reason}};
        if (t.line > 0)
            j["line"] = t.line;
        list.push_back(j);
    }
    return dump(Json{{"fileA", nameA}, {"fileB", nameB}, {"errors", list}}) + "\n";
}

} // namespace kalvo
