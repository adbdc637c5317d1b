// The configuration words of a device header: settings, masks and decoding.
#include "pic/deviceconfig.h"

#include "pic/datatext.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace kalvo {
namespace {

// "_FOSC_HS  EQU  H'3FFE'    ; HS oscillator": the name (without the underscore), the value and
// the comment.
struct Equate {
    std::string name;
    std::uint32_t value;
    std::string comment;
};

std::optional<Equate> readEquate(std::string_view line) {
    line = TrimText(line);
    if (line.size() < 2 || line[0] != '_')
        return std::nullopt;
    std::size_t k = 1;
    while (k < line.size() && IsNameChar(line[k]))
        ++k;
    Equate e;
    e.name.assign(line.substr(1, k - 1));
    std::string_view rest = TrimText(line.substr(k));
    // The assembler takes the directive in any case.
    if (rest.size() < 4 || !std::isspace(static_cast<unsigned char>(rest[3])) ||
        std::toupper(static_cast<unsigned char>(rest[0])) != 'E' ||
        std::toupper(static_cast<unsigned char>(rest[1])) != 'Q' ||
        std::toupper(static_cast<unsigned char>(rest[2])) != 'U')
        return std::nullopt;
    rest = TrimText(rest.substr(3));
    if (rest.size() < 3 || (rest[0] != 'H' && rest[0] != 'h') || rest[1] != '\'')
        return std::nullopt;
    const std::size_t close = rest.find('\'', 2);
    if (close == std::string_view::npos)
        return std::nullopt;
    const auto value = HexNumber(rest.substr(2, close - 2));
    if (!value || e.name.empty())
        return std::nullopt;
    e.value = *value;
    rest = TrimText(rest.substr(close + 1));
    if (!rest.empty() && rest[0] == ';')
        e.comment.assign(TrimText(rest.substr(1)));
    return e;
}

// ";----- CONFIG1H Options -----": the register's name.
std::optional<std::string> optionsSection(std::string_view line) {
    line = TrimText(line);
    if (!line.starts_with(";-----"))
        return std::nullopt;
    line = TrimText(line.substr(6));
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || !TrimText(line.substr(blank)).starts_with("Options"))
        return std::nullopt;
    return std::string(line.substr(0, blank));
}

// ";   CONFIG1L        300000h" in the table under "Configuration Bits".
bool readTableRow(std::string_view line, std::string& name, std::uint32_t& address) {
    line = TrimText(line);
    if (line.empty() || line[0] != ';')
        return false;
    line = TrimText(line.substr(1));
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || !line.starts_with("CONFIG"))
        return false;
    std::string_view value = TrimText(line.substr(blank));
    if (value.size() < 2 || (value.back() != 'h' && value.back() != 'H'))
        return false;
    const auto a = HexNumber(value.substr(0, value.size() - 1));
    if (!a)
        return false;
    name.assign(line.substr(0, blank));
    address = *a;
    return true;
}

struct Named {
    std::string name; // the register suffix taken off
    std::uint32_t value;
    std::string comment;
};

std::vector<std::string_view> words(std::string_view name) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t bar = name.find('_', at);
        out.push_back(name.substr(at, bar - at));
        if (bar == std::string_view::npos)
            return out;
        at = bar + 1;
    }
}

std::vector<ConfigSetting> groupSettings(const std::vector<Named>& named, std::uint32_t wordMask) {
    std::map<std::string, std::set<std::uint32_t>> byFirst;
    for (const Named& n : named)
        byFirst[std::string(words(n.name).front())].insert(n.value);
    // Last words among names whose first word names only one value.
    std::map<std::string, std::set<std::uint32_t>> byLast;
    for (const Named& n : named) {
        const auto w = words(n.name);
        if (w.size() >= 2 && byFirst[std::string(w.front())].size() < 2)
            byLast[std::string(w.back())].insert(n.value);
    }
    std::vector<ConfigSetting> groups;
    std::map<std::string, std::size_t> index;
    for (const Named& n : named) {
        const auto w = words(n.name);
        std::string setting(w.front());
        std::string option = w.size() >= 2 ? n.name.substr(w.front().size() + 1) : n.name;
        if (byFirst[setting].size() < 2 && w.size() >= 2 &&
            byLast[std::string(w.back())].size() >= 2) {
            setting.assign(w.back());
            option = n.name.substr(0, n.name.size() - w.back().size() - 1);
        }
        auto [it, added] = index.try_emplace(setting, groups.size());
        if (added)
            groups.push_back(ConfigSetting{setting, 0, {}});
        ConfigSetting& g = groups[it->second];
        // An option with the value of one listed before it is another spelling of that one
        // (BORV_19 after BORV_LO, CP_ALL after CP_ON): the first is the directive's.
        const bool known =
            std::any_of(g.options.begin(), g.options.end(), [&](const ConfigOption& o) {
                return o.name == option || o.value == n.value;
            });
        if (!known)
            g.options.push_back(ConfigOption{option, n.value, n.comment});
    }
    const auto valuesOf = [](const ConfigSetting& g) {
        std::set<std::uint32_t> v;
        for (const ConfigOption& o : g.options)
            v.insert(o.value);
        return v;
    };
    std::vector<std::set<std::uint32_t>> values;
    for (ConfigSetting& g : groups) {
        for (const ConfigOption& o : g.options)
            g.mask |= o.value ^ g.options.front().value;
        if (g.mask == 0)
            g.mask = ~g.options.front().value & wordMask;
        values.push_back(valuesOf(g));
    }
    // Alias spellings name options of a real setting: each of their values is one of its
    // values, and they vary none of the bits it does not. Real settings never do that to each
    // other, as their bits are apart.
    const auto within = [&](std::size_t a, std::size_t b) {
        return (groups[a].mask & ~groups[b].mask) == 0 &&
               std::includes(values[b].begin(), values[b].end(), values[a].begin(),
                             values[a].end());
    };
    std::vector<ConfigSetting> kept;
    for (std::size_t a = 0; a < groups.size(); ++a) {
        bool alias = false;
        for (std::size_t b = 0; b < groups.size() && !alias; ++b)
            alias = b != a && within(a, b) && (!within(b, a) || b < a);
        if (!alias)
            kept.push_back(std::move(groups[a]));
    }
    return kept;
}

// Gives each setting, and each option, the name the CONFIG directive takes where the header
// lists the directive's names and they differ from those of its option equates.
void nameAsDirective(std::vector<ConfigWord>& words,
                     const std::vector<DirectiveSetting>& directive) {
    std::set<std::string> claimed;
    for (const ConfigWord& w : words)
        for (const ConfigSetting& s : w.settings)
            claimed.insert(s.name);
    // The option of `setting` a directive option stands for: the same name, else the same
    // comment.
    const auto optionFor = [](const ConfigSetting& setting,
                              const DirectiveOption& d) -> const ConfigOption* {
        for (const ConfigOption& o : setting.options)
            if (o.name == d.name)
                return &o;
        const ConfigOption* found = nullptr;
        for (const ConfigOption& o : setting.options) {
            if (d.comment.empty() || o.comment != d.comment)
                continue;
            if (found && found->value != o.value)
                return nullptr;
            found = found ? found : &o;
        }
        return found;
    };
    const auto covers = [&](const ConfigSetting& setting, const DirectiveSetting& d) {
        return std::all_of(d.options.begin(), d.options.end(),
                           [&](const DirectiveOption& o) { return optionFor(setting, o); });
    };
    for (ConfigWord& w : words) {
        for (ConfigSetting& s : w.settings) {
            const DirectiveSetting* match = nullptr;
            for (const DirectiveSetting& d : directive)
                if (d.name == s.name)
                    match = &d;
            if (!match) {
                // Another spelling of the setting's name: the one unclaimed directive setting
                // whose every option is one of its options.
                for (const DirectiveSetting& d : directive) {
                    if (claimed.contains(d.name) || !covers(s, d))
                        continue;
                    if (match) {
                        match = nullptr;
                        break;
                    }
                    match = &d;
                }
                if (!match)
                    continue;
                claimed.insert(match->name);
            }
            std::vector<ConfigOption> options;
            std::set<std::uint32_t> named;
            for (const DirectiveOption& d : match->options) {
                const ConfigOption* o = optionFor(s, d);
                if (!o || named.contains(o->value))
                    continue;
                named.insert(o->value);
                options.push_back(ConfigOption{d.name, o->value, o->comment});
            }
            // Values the directive names no option for stay under the header's names.
            for (const ConfigOption& o : s.options)
                if (named.insert(o.value).second)
                    options.push_back(o);
            s.name = match->name;
            s.options = std::move(options);
        }
    }
}

} // namespace

std::vector<DirectiveSetting> ParseDirectiveSettings(std::string_view text) {
    std::vector<DirectiveSetting> settings;
    const std::size_t start = text.find("The following settings");
    if (start == std::string_view::npos)
        return settings;
    const std::size_t eol = text.find('\n', start);
    TextLines lines(eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1));
    std::string_view line;
    while (lines.next(line)) {
        if (line.empty() || line[0] != ';' || line.starts_with(";===="))
            break;
        // ";     WDTPS = 1024         1:1024"
        line = TrimText(line.substr(1));
        const std::size_t eq = line.find(" = ");
        if (eq == std::string_view::npos)
            continue;
        const std::string_view name = TrimText(line.substr(0, eq));
        std::string_view rest = TrimText(line.substr(eq + 3));
        const std::size_t blank = std::min(rest.find_first_of(" \t"), rest.size());
        const std::string_view option = rest.substr(0, blank);
        if (!IsName(name) || !IsName(option))
            continue;
        if (settings.empty() || settings.back().name != name)
            settings.push_back(DirectiveSetting{std::string(name), {}});
        settings.back().options.push_back(
            DirectiveOption{std::string(option), std::string(TrimText(rest.substr(blank)))});
    }
    return settings;
}

HeaderConfig ParseHeaderConfig(std::string_view text, std::uint32_t wordMask) {
    std::map<std::string, std::uint32_t> table;   // from the comment table
    std::map<std::string, std::uint32_t> equates; // from "_CONFIG1 EQU H'8007'"
    std::vector<std::pair<std::string, std::vector<Named>>> sections;
    bool inBits = false;
    std::optional<std::string> section;
    TextLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (line.find("Configuration Bits") != std::string_view::npos) {
            inBits = true;
            continue;
        }
        if (const auto name = optionsSection(line)) {
            section = *name;
            sections.emplace_back(*name, std::vector<Named>{});
            continue;
        }
        if (TrimText(line).starts_with(";-----")) {
            section.reset();
            continue;
        }
        std::string rowName;
        std::uint32_t rowAddress = 0;
        if (inBits && !section && readTableRow(line, rowName, rowAddress)) {
            table.emplace(rowName, rowAddress);
            continue;
        }
        const auto e = readEquate(line);
        if (!e)
            continue;
        if (!section) {
            if (e->name.starts_with("CONFIG"))
                equates.emplace(e->name, e->value);
            continue;
        }
        // PIC18 headers spell options of CONFIG1H as _FOSC_HS_1H.
        std::string name = e->name;
        const std::string& reg = *section;
        if (reg.size() >= 8 && reg.starts_with("CONFIG") &&
            (reg.back() == 'L' || reg.back() == 'H')) {
            const std::string suffix = "_" + reg.substr(6);
            if (name.size() > suffix.size() && name.ends_with(suffix))
                name.resize(name.size() - suffix.size());
        }
        sections.back().second.push_back(Named{name, e->value, e->comment});
    }

    HeaderConfig config;
    for (auto& [reg, named] : sections) {
        if (named.empty())
            continue;
        std::optional<std::uint32_t> address;
        if (const auto t = table.find(reg); t != table.end())
            address = t->second;
        else if (const auto q = equates.find(reg); q != equates.end())
            address = q->second;
        else if (table.size() == 1 && sections.size() == 1)
            address = table.begin()->second;
        if (!address) {
            config.addressed = false;
            continue;
        }
        config.words.push_back(ConfigWord{reg, *address, groupSettings(named, wordMask)});
    }
    nameAsDirective(config.words, ParseDirectiveSettings(text));
    std::stable_sort(
        config.words.begin(), config.words.end(),
        [](const ConfigWord& a, const ConfigWord& b) { return a.address < b.address; });
    return config;
}

std::vector<DecodedSetting> DecodeConfigWord(const ConfigWord& word, std::uint32_t value) {
    std::vector<DecodedSetting> out;
    out.reserve(word.settings.size());
    for (const ConfigSetting& s : word.settings) {
        const ConfigOption* match = nullptr;
        for (const ConfigOption& o : s.options) {
            if ((o.value & s.mask) == (value & s.mask)) {
                match = &o;
                break;
            }
        }
        out.push_back(DecodedSetting{&s, match});
    }
    return out;
}

} // namespace kalvo
