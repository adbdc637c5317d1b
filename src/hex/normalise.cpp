// A document brought to one standard form without changing the memory it describes.
#include "hex/normalise.h"

#include "hex/recordtext.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kalvo {

namespace {

std::string withNumbers(std::string_view pattern, std::size_t a, std::size_t b = 0) {
    std::string text(pattern);
    if (const auto at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, std::to_string(a));
    if (const auto at = text.find("%2"); at != std::string::npos)
        text.replace(at, 2, std::to_string(b));
    return text;
}

std::string upper(std::string_view line) {
    std::string s(line);
    for (char& c : s)
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void appendPair(std::string& out, std::uint8_t value) {
    const auto p = HexPair(value);
    out.append(p.data(), 2);
}

struct RunLine {
    std::string_view full;    // with its line end
    std::string_view content; // without it
    bool hasEnd = false;
    std::uint16_t address = 0;
    int count = 0;
};

class Normaliser {
public:
    Normaliser(std::string_view text, const NormaliseOptions& options)
        : m_text(text), m_options(options),
          m_eol(options.lineEnd == LineEndStyle::CrLf ? "\r\n" : "\n") {
        m_out.text.reserve(text.size() + text.size() / 16);
    }

    NormaliseResult run() {
        std::uint8_t bytes[255];
        for (std::size_t pos = 0; pos < m_text.size();) {
            const TextLine line = LineAt(m_text, pos);
            pos = line.next;
            const std::string_view content = m_text.substr(line.start, line.end - line.start);
            const std::string_view full = m_text.substr(line.start, line.next - line.start);
            const bool hasEnd = line.next > line.end;
            if (hasEnd)
                ++m_out.linesBefore;
            const auto record = ReadRecordText(content, bytes);
            const bool sound = record && record->sound();
            // A record running past 0xFFFF is left alone: its bytes wrap or cross a page.
            if (m_options.recordBytes > 0 && sound && record->type == 0 && record->count > 0 &&
                unsigned(record->address) + unsigned(record->count) <= 0x10000) {
                const bool follows = !m_run.empty() && unsigned(m_run.back().address) +
                                                               unsigned(m_run.back().count) ==
                                                           unsigned(record->address);
                if (!follows)
                    flushRun();
                m_run.push_back({full, content, hasEnd, record->address, record->count});
                m_runBytes.insert(m_runBytes.end(), bytes, bytes + record->count);
                continue;
            }
            flushRun();
            if (!sound && !content.empty())
                ++m_out.left;
            emit(sound ? upper(content) : std::string(content), hasEnd, full);
        }
        flushRun();
        ++m_out.linesBefore;
        // Every line end written is the chosen one, and each holds one LF.
        m_out.linesAfter =
            1 + static_cast<std::size_t>(std::count(m_out.text.begin(), m_out.text.end(), '\n'));
        return std::move(m_out);
    }

private:
    void emit(const std::string& content, bool hasEnd, std::string_view old) {
        const std::size_t from = m_out.text.size();
        m_out.text += content;
        if (hasEnd)
            m_out.text += m_eol;
        if (std::string_view(m_out.text).substr(from) != old)
            ++m_out.changed;
    }

    // The run's bytes in groups that start on multiples of the group size.
    void flushRun() {
        if (m_run.empty())
            return;
        const unsigned size = unsigned(m_options.recordBytes);
        std::vector<std::pair<unsigned, unsigned>> groups; // address, count
        const unsigned first = m_run.front().address;
        const unsigned last = first + unsigned(m_runBytes.size());
        for (unsigned a = first; a < last;) {
            const unsigned next = std::min(last, (a / size + 1) * size);
            groups.emplace_back(a, next - a);
            a = next;
        }
        bool same = groups.size() == m_run.size();
        for (std::size_t i = 0; same && i < groups.size(); ++i)
            same = groups[i].first == m_run[i].address && int(groups[i].second) == m_run[i].count;
        if (same) {
            for (const RunLine& line : m_run)
                emit(upper(line.content), line.hasEnd, line.full);
        } else {
            for (std::size_t i = 0; i < groups.size(); ++i) {
                const auto [address, count] = groups[i];
                std::string record = ":";
                unsigned sum = count + (address >> 8) + (address & 0xFF);
                appendPair(record, std::uint8_t(count));
                appendPair(record, std::uint8_t(address >> 8));
                appendPair(record, std::uint8_t(address & 0xFF));
                record += "00";
                for (unsigned b = 0; b < count; ++b) {
                    const std::uint8_t v = m_runBytes[address - first + b];
                    appendPair(record, v);
                    sum += v;
                }
                appendPair(record, std::uint8_t(0x100 - (sum & 0xFF)));
                m_out.text += record;
                if (i + 1 < groups.size() || m_run.back().hasEnd)
                    m_out.text += m_eol;
            }
            m_out.changed += m_run.size();
        }
        m_run.clear();
        m_runBytes.clear();
    }

    std::string_view m_text;
    NormaliseOptions m_options;
    std::string_view m_eol;
    NormaliseResult m_out;
    std::vector<RunLine> m_run;
    std::vector<std::uint8_t> m_runBytes;
};

} // namespace

NormaliseResult Normalise(std::string_view text, const NormaliseOptions& options) {
    NormaliseOptions o = options;
    o.recordBytes = std::clamp(o.recordBytes, 0, 255);
    return Normaliser(text, o).run();
}

LineEndStyle FirstLineEndStyle(std::string_view text) {
    const auto at = text.find_first_of("\r\n");
    if (at != std::string_view::npos && text[at] == '\n')
        return LineEndStyle::Lf;
    return LineEndStyle::CrLf;
}

std::string NormaliseMessage(const NormaliseResult& result) {
    std::string text = result.changed == 0 ? std::string(NormaliseText::kNothingChanged)
                                           : withNumbers(NormaliseText::kChanged, result.changed,
                                                         result.linesBefore);
    if (result.linesAfter != result.linesBefore)
        text += "\n" + withNumbers(NormaliseText::kLineCount, result.linesAfter);
    if (result.left > 0)
        text += "\n" + withNumbers(NormaliseText::kLeft, result.left);
    return text;
}

} // namespace kalvo
