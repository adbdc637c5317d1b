// Lines, records and in-place digit edits of a document's text.
#include "hex/recordtext.h"

#include "hex/hexline.h"

#include <cstring>

namespace kalvo {

namespace {

inline int pairValue(const char* p) {
    if (!isHexDigit(p[0]) || !isHexDigit(p[1]))
        return -1;
    return hexDigitValue(p[0]) * 16 + hexDigitValue(p[1]);
}

} // namespace

TextLine LineAt(std::string_view text, std::size_t start) {
    TextLine line{start, text.size(), text.size()};
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            line.end = i;
            line.next = (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? i + 2 : i + 1;
            break;
        }
    }
    return line;
}

std::size_t LineStartOf(std::string_view text, std::size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && text[pos - 1] != '\n' && text[pos - 1] != '\r')
        --pos;
    return pos;
}

std::optional<RecordText> ReadRecordText(std::string_view line, std::uint8_t* bytes) {
    std::size_t colon = 0;
    while (colon < line.size() && line[colon] == ' ')
        ++colon;
    if (line.size() < colon + 11 || line[colon] != ':')
        return std::nullopt;
    const char* p = line.data() + colon + 1;
    const int count = pairValue(p);
    const int hi = pairValue(p + 2);
    const int lo = pairValue(p + 4);
    const int type = pairValue(p + 6);
    if (count < 0 || hi < 0 || lo < 0 || type < 0)
        return std::nullopt;
    const std::size_t checksumAt = colon + 9 + 2 * static_cast<std::size_t>(count);
    if (line.size() < checksumAt + 2)
        return std::nullopt;
    for (std::size_t i = checksumAt + 2; i < line.size(); ++i)
        if (line[i] != ' ')
            return std::nullopt;
    RecordText r;
    r.colon = colon;
    r.count = count;
    r.address = static_cast<std::uint16_t>(hi * 256 + lo);
    r.type = type;
    unsigned sum = unsigned(count + hi + lo + type);
    const char* data = line.data() + colon + 9;
    for (int i = 0; i < count; ++i) {
        const int v = pairValue(data + 2 * i);
        if (v < 0)
            return std::nullopt;
        sum += unsigned(v);
        if (bytes)
            bytes[i] = static_cast<std::uint8_t>(v);
    }
    r.fieldSum = static_cast<std::uint8_t>(sum);
    if (const int c = pairValue(line.data() + checksumAt); c >= 0)
        r.checksum = static_cast<std::uint8_t>(c);
    return r;
}

std::optional<RecordBase> RecordBaseOf(const RecordText& record, const std::uint8_t* bytes) {
    if (record.count != 2 || (record.type != 2 && record.type != 4))
        return std::nullopt;
    const std::uint32_t value = std::uint32_t(bytes[0]) * 256 + bytes[1];
    if (record.type == 4)
        return RecordBase{value << 16, false};
    return RecordBase{value << 4, true};
}

RecordBase RecordBaseAbove(std::string_view text, std::size_t lineStart) {
    std::size_t end = lineStart;
    while (end > 0) {
        // Step over the line end of the line above, then to its start.
        std::size_t stop = end - 1;
        if (text[stop] == '\n' && stop > 0 && text[stop - 1] == '\r')
            --stop;
        const std::size_t start = LineStartOf(text, stop);
        const std::string_view line = text.substr(start, stop - start);
        // Cheap rejection: only 02 and 04 records are read.
        std::size_t colon = 0;
        while (colon < line.size() && line[colon] == ' ')
            ++colon;
        if (line.size() >= colon + 15 && line[colon] == ':' && line[colon + 7] == '0' &&
            (line[colon + 8] == '2' || line[colon + 8] == '4')) {
            std::uint8_t bytes[255];
            if (const auto record = ReadRecordText(line, bytes))
                if (const auto base = RecordBaseOf(*record, bytes))
                    return *base;
        }
        end = start;
    }
    return {};
}

std::array<char, 2> HexPair(std::uint8_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[value >> 4], kDigits[value & 15]};
}

SpanReplacement PairEditsAsSpan(std::string_view text, std::span<const PairEdit> edits) {
    SpanReplacement r;
    if (edits.empty())
        return r;
    r.start = edits.front().at;
    r.end = edits.back().at + 2;
    r.text.assign(text.substr(r.start, r.end - r.start));
    for (const PairEdit& e : edits)
        std::memcpy(r.text.data() + (e.at - r.start), e.digits.data(), 2);
    return r;
}

} // namespace kalvo
