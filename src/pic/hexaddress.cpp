// Where the bytes of Intel HEX records land.
#include "pic/hexaddress.h"

#include "hex/hexline.h"

#include <algorithm>

namespace kalvo {

namespace {

int pairAt(std::string_view s, size_t at) {
    if (at + 1 >= s.size() || !isHexDigit(s[at]) || !isHexDigit(s[at + 1]))
        return -1;
    return hexDigitValue(s[at]) * 16 + hexDigitValue(s[at + 1]);
}

} // namespace

std::optional<HexRecordFields> ReadHexRecordFields(std::string_view line) {
    size_t colon = 0;
    while (colon < line.size() && line[colon] == ' ')
        ++colon;
    if (colon >= line.size() || line[colon] != ':')
        return std::nullopt;
    const int count = pairAt(line, colon + 1);
    const int hi = pairAt(line, colon + 3);
    const int lo = pairAt(line, colon + 5);
    const int type = pairAt(line, colon + 7);
    if (count < 0 || hi < 0 || lo < 0 || type < 0)
        return std::nullopt;
    HexRecordFields f;
    f.colon = static_cast<int>(colon);
    f.count = count;
    f.address = static_cast<std::uint16_t>(hi * 256 + lo);
    f.type = type;
    for (int i = 0; i < count; ++i) {
        const size_t at = colon + 9 + 2 * static_cast<size_t>(i);
        if (at + 1 >= line.size())
            break;
        f.data.push_back(pairAt(line, at));
    }
    return f;
}

std::optional<ExtendedAddress> ExtendedAddressOf(std::string_view line) {
    // Cheap rejection first: this runs for every line a document loads.
    size_t colon = 0;
    while (colon < line.size() && line[colon] == ' ')
        ++colon;
    if (colon + 12 >= line.size() || line[colon] != ':' || line[colon + 7] != '0' ||
        (line[colon + 8] != '2' && line[colon + 8] != '4'))
        return std::nullopt;
    const auto f = ReadHexRecordFields(line);
    if (!f || f->count != 2 || f->data.size() != 2 || f->data[0] < 0 || f->data[1] < 0)
        return std::nullopt;
    const auto value = static_cast<std::uint32_t>(f->data[0] * 256 + f->data[1]);
    if (f->type == 4)
        return ExtendedAddress{value << 16, false};
    return ExtendedAddress{value << 4, true};
}

std::optional<std::uint32_t> DataByteAddressAt(std::string_view line, int column,
                                               const ExtendedAddress& ext) {
    const auto f = ReadHexRecordFields(line);
    if (!f || f->type != 0 || column < f->colon + 9)
        return std::nullopt;
    const int index = (column - f->colon - 9) / 2;
    if (index >= static_cast<int>(f->data.size()) || f->data[static_cast<size_t>(index)] < 0)
        return std::nullopt;
    return AbsoluteAddress(ext, f->address, index);
}

void ExtendedAddressIndex::clear() {
    if (!m_entries.empty())
        ++m_generation;
    m_entries.clear();
}

void ExtendedAddressIndex::linesInsertedAfter(int after, int count) {
    if (count <= 0)
        return;
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), after,
                               [](int line, const Entry& e) { return line < e.line; });
    if (it != m_entries.end())
        ++m_generation;
    for (; it != m_entries.end(); ++it)
        it->line += count;
}

void ExtendedAddressIndex::linesRemovedAfter(int after, int count) {
    if (count <= 0)
        return;
    auto first = std::upper_bound(m_entries.begin(), m_entries.end(), after,
                                  [](int line, const Entry& e) { return line < e.line; });
    auto last = std::upper_bound(first, m_entries.end(), after + count,
                                 [](int line, const Entry& e) { return line < e.line; });
    if (first != m_entries.end())
        ++m_generation;
    for (auto it = last; it != m_entries.end(); ++it)
        it->line -= count;
    m_entries.erase(first, last);
}

void ExtendedAddressIndex::setLine(int line, std::optional<ExtendedAddress> address) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), line,
                               [](const Entry& e, int l) { return e.line < l; });
    const bool present = it != m_entries.end() && it->line == line;
    if (!address) {
        if (present) {
            m_entries.erase(it);
            ++m_generation;
        }
        return;
    }
    if (present) {
        if (it->address == *address)
            return;
        it->address = *address;
    } else {
        m_entries.insert(it, Entry{line, *address});
    }
    ++m_generation;
}

const ExtendedAddressIndex::Entry* ExtendedAddressIndex::entryAbove(int line) const {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), line,
                               [](const Entry& e, int l) { return e.line < l; });
    return it == m_entries.begin() ? nullptr : &*(it - 1);
}

ExtendedAddress ExtendedAddressIndex::addressAt(int line) const {
    const Entry* e = entryAbove(line);
    return e ? e->address : ExtendedAddress{};
}

} // namespace kalvo
