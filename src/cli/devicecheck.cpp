// kalvo-check against one PIC device.
#include "cli/devicecheck.h"

#include "hex/hexline.h"
#include "pic/picmemory.h"
#include "search/core/errorsearch.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace kalvo {
namespace {

namespace T = DeviceCheckTexts;
using Json = nlohmann::json;

std::string number(std::int64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

std::string hexText(std::uint64_t a, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(a));
    return buf;
}

// The device's own address of a HEX byte, as its data sheet and linker script count:
// " (слово 0x2100)" for the word-addressed families.
std::string wordNote(const DeviceProfile& d, std::uint64_t hexByte) {
    if (d.family == PicFamily::Pic18)
        return {};
    return " (слово " + hexText(hexByte / 2, 4) + ")";
}

int addressDigits(const DeviceProfile& d) {
    return d.family == PicFamily::Pic18 ? 6 : 4;
}

} // namespace

std::optional<CommentDevice> DeviceFromComments(const BufferSearchHost& lines,
                                                const DeviceLibrary& library) {
    if (library.keys().empty())
        return std::nullopt;
    const int count = lines.lineCount();
    for (int i = 0; i < count; ++i) {
        std::string key = DeviceNamedInComment(library, lines.line(i));
        if (!key.empty())
            return CommentDevice{std::move(key), i};
    }
    return std::nullopt;
}

std::string_view FamilyGuessName(PicFamily family) {
    switch (family) {
    case PicFamily::MidRange:
        return "PIC10/12/16 mid-range (14-битные слова)";
    case PicFamily::EnhancedMidRange:
        return "PIC12/16 enhanced mid-range (14-битные слова)";
    case PicFamily::Pic18:
        return "PIC18 (16-битные слова)";
    }
    return "";
}

DeviceCheck::DeviceCheck(const BufferSearchHost& lines, const AddressScan& scan,
                         const DeviceProfile& device, PicFamily family)
    : m_device(device) {
    for (const ConfigWord& w : device.config)
        m_config.push_back(Found{&w, 0, 0});
    const int count = lines.lineCount();
    for (int i = 0; i < count; ++i) {
        const std::string_view line = lines.line(i);
        RecordHeader h;
        if (!ReadRecordHeader(line, h) || h.type != 0 || h.count == 0)
            continue;
        const std::uint64_t start = scan.absolute(i, h.offset);
        const std::uint64_t end = start + h.count;
        // Configuration words at the end of program memory (PIC18 J parts) are no program.
        const DeviceRegion* in = device.regionAt(start);
        if (PicRegionOf(family, static_cast<std::uint32_t>(start)) == PicRegion::Program &&
            (!in || in->kind == DeviceRegionKind::Program))
            m_programEnd = std::max(m_programEnd, end);
        // The family check reports bytes outside the family's memory; the rest is ours.
        if (!PicFirstOutside(family, start, end)) {
            std::uint64_t at = start;
            while (at < end) {
                const DeviceRegion* r = device.regionAt(at);
                if (!r) {
                    m_outside.push_back(Outside{i, at});
                    break;
                }
                at = r->hexEnd;
            }
        }
        {
            for (Found& f : m_config) {
                const std::uint64_t first = device.hexAddress(f.word->address);
                for (unsigned k = 0; k < device.configBytes(); ++k) {
                    const std::uint64_t a = first + k;
                    if (a < start || a >= end)
                        continue;
                    const std::size_t p = static_cast<std::size_t>(h.colon) + 9 + 2 * (a - start);
                    if (!isHexDigit(line[p]) || !isHexDigit(line[p + 1]))
                        continue;
                    const auto v = static_cast<std::uint32_t>(hexDigitValue(line[p]) * 16 +
                                                              hexDigitValue(line[p + 1]));
                    f.value = (f.value & ~(0xFFu << (8 * k))) | (v << (8 * k));
                    ++f.bytes;
                }
            }
        }
        if (!m_anyConfigByte) {
            for (const DeviceRegion& r : device.regions)
                if (r.kind == DeviceRegionKind::Configuration && start < r.hexEnd &&
                    end > r.hexFirst)
                    m_anyConfigByte = true;
        }
    }
}

DeviceCheckCounts DeviceCheck::report(bool json, const std::function<void(std::string_view)>& out,
                                      const std::function<void(const Json&)>& add) const {
    DeviceCheckCounts counts;
    if (!json)
        out(std::string(T::SectionHead) + m_device.name + std::string(T::SectionTail));
    std::string text;
    for (const Outside& o : m_outside) {
        ++counts.errors;
        text.assign(T::OutsideHead)
            .append(number(o.line + 1))
            .append(T::OutsideMiddle)
            .append(hexText(o.address, 6))
            .append(wordNote(m_device, o.address))
            .append(T::OutsideTail);
        if (json)
            add(Json{{"kind", "device-outside"},
                     {"severity", "error"},
                     {"lines", {o.line + 1}},
                     {"addresses", {o.address}},
                     {"text", text.substr(4, text.size() - 5)}});
        else
            out(text);
    }
    const std::uint64_t programEnd = m_device.programHexEnd();
    if (m_programEnd > programEnd) {
        ++counts.errors;
        text.assign(T::TooLargeHead)
            .append(hexText(m_programEnd - 1, 6))
            .append(wordNote(m_device, m_programEnd - 1))
            .append(T::TooLargeMiddle)
            .append(hexText(programEnd - 1, 6))
            .append(wordNote(m_device, programEnd - 1))
            .append("\n");
        if (json)
            add(Json{{"kind", "program-too-large"},
                     {"severity", "error"},
                     {"lines", Json::array()},
                     {"addresses", {m_programEnd - 1, programEnd - 1}},
                     {"text", text.substr(4, text.size() - 5)}});
        else
            out(text);
    }
    std::string missing;
    Json missingWords = Json::array();
    for (const Found& f : m_config) {
        if (f.bytes != 0)
            continue;
        missing += (missing.empty() ? "" : ", ") + f.word->name + " (" +
                   hexText(f.word->address, addressDigits(m_device)) + ")";
        missingWords.push_back(f.word->name);
    }
    if (!missing.empty() || (m_config.empty() && !m_anyConfigByte)) {
        ++counts.notes;
        if (missing.empty())
            text.assign(T::ConfigNone);
        else
            text.assign(T::ConfigMissing).append(missing).append("\n");
        if (json)
            add(Json{{"kind", "config-missing"},
                     {"severity", "note"},
                     {"lines", Json::array()},
                     {"words", missingWords},
                     {"text", text.substr(4, text.size() - 5)}});
        else
            out(text);
    }
    if (!json)
        out(counts.errors == 0 ? std::string(SearchTexts::OtherNone)
                               : std::string(SearchTexts::FoundHead) + number(counts.errors) +
                                     std::string(SearchTexts::FoundErrorsTail));
    return counts;
}

std::string DeviceCheck::configText() const {
    std::string text(T::ConfigHead);
    text.append(m_device.name).append(T::SectionTail);
    bool any = false;
    const int valueDigits = m_device.family == PicFamily::Pic18 ? 2 : 4;
    for (const Found& f : m_config) {
        if (f.bytes == 0)
            continue;
        any = true;
        text.append(f.word->name)
            .append(" ")
            .append(hexText(f.word->address, addressDigits(m_device)))
            .append(" = ")
            .append(hexText(f.value, valueDigits))
            .append("\n");
        if (f.word->settings.empty() && !m_device.configProblem.empty())
            text.append(T::ConfigNotTaught).append(m_device.configProblem).append(")\n");
        else if (f.word->settings.empty())
            text.append(T::ConfigNoSettings);
        for (const DecodedSetting& d : DecodeConfigWord(*f.word, f.value)) {
            text.append("    ").append(d.setting->name).append(" = ");
            if (d.option)
                text.append(d.option->name).append("  ; ").append(d.option->comment);
            else
                text.append(DeviceConfigText::kNoSuchValue);
            text.append("\n");
        }
    }
    if (!any)
        text.append(T::ConfigNone);
    return text.append(T::SectionEnd);
}

Json DeviceCheck::configJson() const {
    Json words = Json::array();
    for (const Found& f : m_config) {
        if (f.bytes == 0)
            continue;
        Json settings = Json::array();
        for (const DecodedSetting& d : DecodeConfigWord(*f.word, f.value)) {
            if (d.option)
                settings.push_back(Json{{"name", d.setting->name},
                                        {"option", d.option->name},
                                        {"comment", d.option->comment}});
            else
                settings.push_back(Json{{"name", d.setting->name},
                                        {"option", nullptr},
                                        {"comment", DeviceConfigText::kNoSuchValue}});
        }
        words.push_back(Json{{"name", f.word->name},
                             {"address", f.word->address},
                             {"hexAddress", m_device.hexAddress(f.word->address)},
                             {"value", f.value},
                             {"settings", settings}});
    }
    return words;
}

DeviceReport::DeviceReport(const BufferSearchHost& lines, const AddressScan& scan,
                           const CheckOptions& options, PicFamily family)
    : m_options(options), m_family(family), m_device(options.device) {
    if (!m_device && options.devices) {
        m_guess = DeviceFromComments(lines, *options.devices);
        if (m_guess)
            m_device = options.config ? options.devices->learnConfig(m_guess->key, m_guessError)
                                      : options.devices->load(m_guess->key, m_guessError);
    }
    if (m_device)
        m_check.emplace(lines, scan, *m_device, family);
}

std::string DeviceReport::head() const {
    if (m_options.device)
        return std::string(T::DeviceHead) + m_options.device->name + "\n";
    if (m_guess)
        return std::string(T::DeviceHead) + DeviceDisplayName(m_guess->key) +
               std::string(T::GuessComment) + number(m_guess->line + 1) + ")\n" +
               (m_guessError.empty() ? "" : "    " + m_guessError + "\n");
    // The format line already tells the family; it is named only where a device is wanted.
    if (!m_options.config)
        return {};
    return std::string(T::GuessFamilyHead) + std::string(FamilyGuessName(m_family)) +
           std::string(T::GuessFamilyTail);
}

DeviceCheckCounts DeviceReport::report(const std::function<void(std::string_view)>& out,
                                       const std::function<void(const Json&)>& add) {
    DeviceCheckCounts counts;
    // A guessed device only names the configuration: its memory fails no file.
    if (m_options.device && m_check)
        counts = m_check->report(m_options.json, out, add);
    if (m_options.config && !m_options.json)
        out(m_check ? m_check->configText() : std::string(T::ConfigNoDevice));
    return counts;
}

std::string DeviceReport::jsonMembers() const {
    Json j;
    if (m_device) {
        j["device"] = m_device->name;
        j["deviceGuessed"] = !m_options.device;
        if (m_guess)
            j["deviceGuessLine"] = m_guess->line + 1;
    } else {
        j["device"] = nullptr;
        j["familyGuess"] = FamilyGuessName(m_family);
    }
    if (m_options.config)
        j["config"] = m_check ? m_check->configJson() : Json::array();
    std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The members alone, to go inside the file's object.
    return "," + text.substr(1, text.size() - 2);
}

} // namespace kalvo
