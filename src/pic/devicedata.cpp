// Device profiles from an assembler's header files and linker scripts, read lazily and cached.
#include "pic/devicedata.h"

#include "files/fdio.h"
#include "pic/datatext.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace kalvo {
namespace {

// The largest header in the package is under 200 KiB.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A header's or a linker script's bytes; `stamp` gets its size and time.
bool readFile(const std::string& path, std::string& text, std::string& error,
              std::string* stamp = nullptr) {
    int errorNumber = 0;
    switch (ReadSmallFile(path, kMaxFileSize, text, errorNumber, stamp)) {
    case SmallFileRead::Done:
        return true;
    case SmallFileRead::NotRegular:
        error = path + ": " + std::string(DeviceText::kNotRegular);
        return false;
    case SmallFileRead::TooLarge:
        error = path + ": " + std::string(DeviceText::kTooLarge);
        return false;
    case SmallFileRead::Failed:
        break;
    }
    error = path + ": " + std::strerror(errorNumber);
    return false;
}

std::optional<std::uint32_t> parseNumber(std::string_view s) {
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        int d = -1;
        if (std::isdigit(static_cast<unsigned char>(c)))
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (d < 0 || d >= base)
            return std::nullopt;
        v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return v;
}

DeviceRegionKind kindOf(std::string_view name) {
    std::string n = lower(name);
    if (n.starts_with("."))
        n.erase(0, 1);
    // The OSCCAL word some parts keep at the end of program memory is program memory too.
    if (n.starts_with("page") || n == "oscval")
        return DeviceRegionKind::Program;
    if (n == "idlocs" || n == "userid" || n == "usrlocs")
        return DeviceRegionKind::IdLocations;
    if (n == "config" || n == "cfgmem")
        return DeviceRegionKind::Configuration;
    if (n == "devid" || n == "device_id")
        return DeviceRegionKind::DeviceId;
    if (n == "eedata" || n == "flashdata")
        return DeviceRegionKind::Eeprom;
    return DeviceRegionKind::Other;
}

// "CODEPAGE NAME=page0 START=0x0 END=0x7FF": the code regions. Lines of conditional parts with
// symbolic bounds are skipped.
std::vector<DeviceRegion> parseScript(std::string_view text) {
    std::vector<DeviceRegion> regions;
    TextLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (const std::size_t c = line.find("//"); c != std::string_view::npos)
            line = line.substr(0, c);
        std::size_t k = line.find_first_not_of(" \t");
        if (k == std::string_view::npos || line.substr(k, 8) != "CODEPAGE")
            continue;
        std::string name;
        std::optional<std::uint32_t> first, last;
        line.remove_prefix(k + 8);
        while (!line.empty()) {
            k = line.find_first_not_of(" \t\r");
            if (k == std::string_view::npos)
                break;
            line.remove_prefix(k);
            const std::size_t stop = std::min(line.find_first_of(" \t\r"), line.size());
            const std::string_view field = line.substr(0, stop);
            line.remove_prefix(stop);
            const std::size_t eq = field.find('=');
            if (eq == std::string_view::npos)
                continue;
            const std::string key = lower(field.substr(0, eq));
            const std::string_view value = field.substr(eq + 1);
            if (key == "name")
                name.assign(value);
            else if (key == "start")
                first = parseNumber(value);
            else if (key == "end")
                last = parseNumber(value);
        }
        if (name.empty() || !first || !last || *last < *first)
            continue;
        regions.push_back(DeviceRegion{name, kindOf(name), *first, *last, 0, 0});
    }
    return regions;
}

std::optional<PicFamily> familyOf(const std::vector<DeviceRegion>& regions) {
    bool pic18 = false, enhanced = false, classic = false;
    for (const DeviceRegion& r : regions) {
        if (r.kind == DeviceRegionKind::Program)
            continue;
        pic18 |= r.first >= 0x200000;
        enhanced |= r.first >= 0x8000 && r.first < 0x8100 && r.kind != DeviceRegionKind::Eeprom;
        classic |= r.first >= 0x2000 && r.first < 0x2100 && r.kind != DeviceRegionKind::Eeprom;
    }
    if (pic18)
        return PicFamily::Pic18;
    if (enhanced)
        return PicFamily::EnhancedMidRange;
    if (classic)
        return PicFamily::MidRange;
    return std::nullopt;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

} // namespace

const DeviceRegion* DeviceProfile::regionAt(std::uint64_t hexByte) const {
    for (const DeviceRegion& r : regions)
        if (hexByte >= r.hexFirst && hexByte < r.hexEnd)
            return &r;
    return nullptr;
}

std::uint64_t DeviceProfile::programHexEnd() const {
    std::uint64_t end = 0;
    for (const DeviceRegion& r : regions)
        if (r.kind == DeviceRegionKind::Program)
            end = std::max(end, r.hexEnd);
    return end;
}

std::string NormalizeDeviceName(std::string_view name) {
    std::string n = lower(name);
    while (!n.empty() && std::isspace(static_cast<unsigned char>(n.back())))
        n.pop_back();
    n.erase(0, std::min(n.find_first_not_of(" \t"), n.size()));
    if (n.starts_with("pic"))
        n.erase(0, 3);
    else if (n.size() > 1 && n[0] == 'p' && std::isdigit(static_cast<unsigned char>(n[1])))
        n.erase(0, 1);
    return n;
}

std::string DeviceDisplayName(std::string_view key) {
    std::string n(key);
    for (char& c : n)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!n.empty() && std::isdigit(static_cast<unsigned char>(n[0])))
        n.insert(0, "PIC");
    return n;
}

std::optional<DeviceProfile> ParseDeviceProfile(std::string_view key, std::string_view header,
                                                std::string_view script, std::string& error) {
    DeviceProfile p;
    p.key = std::string(key);
    p.name = DeviceDisplayName(key);
    p.regions = parseScript(script);
    if (p.regions.empty()) {
        error = std::string(DeviceText::kNoRegions);
        return std::nullopt;
    }
    const auto family = familyOf(p.regions);
    if (!family) {
        error = std::string(DeviceText::kTwelveBit);
        return std::nullopt;
    }
    p.family = *family;
    for (DeviceRegion& r : p.regions) {
        r.hexFirst = p.hexAddress(r.first);
        r.hexEnd = p.hexAddress(r.last) + (p.family == PicFamily::Pic18 ? 1 : 2);
    }
    std::sort(p.regions.begin(), p.regions.end(),
              [](const DeviceRegion& a, const DeviceRegion& b) { return a.hexFirst < b.hexFirst; });
    HeaderConfig config = ParseHeaderConfig(header, p.family == PicFamily::Pic18 ? 0xFF : 0x3FFF);
    p.config = std::move(config.words);
    p.configIncomplete = !config.addressed || p.config.empty();
    if (p.family == PicFamily::Pic18 && p.config.empty()) {
        // The bytes of the configuration region are the words, CONFIG1L first, as the data
        // sheets name them; their settings wait for gpasm.
        for (const DeviceRegion& r : p.regions) {
            if (r.kind != DeviceRegionKind::Configuration)
                continue;
            for (std::uint32_t a = r.first; a <= r.last && a - r.first < 256; ++a) {
                const std::uint32_t index = a - r.first;
                p.config.push_back(ConfigWord{
                    "CONFIG" + std::to_string(index / 2 + 1) + (index % 2 ? "H" : "L"), a, {}});
            }
        }
        p.configToLearn = !p.config.empty() && !ParseDirectiveSettings(header).empty();
    }
    return p;
}

std::string DeviceNamedInComment(const DeviceLibrary& library, std::string_view line) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos || line[b] != ';')
        return {};
    std::size_t at = b + 1;
    while (at < line.size()) {
        while (at < line.size() && !std::isalnum(static_cast<unsigned char>(line[at])))
            ++at;
        std::size_t end = at;
        while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end])))
            ++end;
        const std::string_view word = line.substr(at, end - at);
        at = end;
        if (word.size() >= 5 && word.size() <= 16 &&
            word.find_first_of("0123456789") != std::string_view::npos && library.known(word))
            return NormalizeDeviceName(word);
    }
    return {};
}

DeviceLibrary::DeviceLibrary(std::string folder, std::shared_ptr<const ConfigLearning> learning)
    : m_folder(std::move(folder)), m_learning(std::move(learning)) {}

const std::vector<std::string>& DeviceLibrary::keys() const {
    std::lock_guard lock(m_mutex);
    if (m_keys)
        return *m_keys;
    namespace fs = std::filesystem;
    std::set<std::string> headers, scripts;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(m_folder) / "header", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.ends_with(".inc"))
            headers.insert(NormalizeDeviceName(file.substr(0, file.size() - 4)));
    }
    for (fs::directory_iterator it(fs::path(m_folder) / "lkr", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string file = it->path().filename().string();
        if (!file.ends_with(".lkr"))
            continue;
        file.resize(file.size() - 4);
        if (file.ends_with("_g"))
            file.resize(file.size() - 2);
        scripts.insert(lower(file));
    }
    m_keys.emplace();
    std::set_intersection(headers.begin(), headers.end(), scripts.begin(), scripts.end(),
                          std::back_inserter(*m_keys));
    return *m_keys;
}

bool DeviceLibrary::available(std::string* message) const {
    if (!keys().empty())
        return true;
    if (message)
        *message =
            std::string(DeviceText::kNoDataHead) + m_folder + std::string(DeviceText::kNoDataTail);
    return false;
}

bool DeviceLibrary::known(std::string_view name) const {
    const auto& k = keys();
    return std::binary_search(k.begin(), k.end(), NormalizeDeviceName(name));
}

std::vector<std::string> DeviceLibrary::nearest(std::string_view name, std::size_t count) const {
    const std::string wanted = NormalizeDeviceName(name);
    std::vector<std::pair<std::size_t, const std::string*>> ranked;
    for (const std::string& k : keys())
        ranked.emplace_back(editDistance(wanted, k), &k);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i)
        out.push_back(*ranked[i].second);
    return out;
}

std::shared_ptr<const DeviceProfile> DeviceLibrary::load(std::string_view name,
                                                         std::string& error) const {
    const std::string key = NormalizeDeviceName(name);
    if (!known(key)) {
        std::string message;
        if (!available(&message)) {
            error = message;
            return nullptr;
        }
        error = std::string(DeviceText::kUnknownDevice) + std::string(name);
        const auto near = nearest(key);
        for (std::size_t i = 0; i < near.size(); ++i)
            error += (i == 0 ? std::string(DeviceText::kNearest) : std::string(", ")) +
                     DeviceDisplayName(near[i]);
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    if (const auto it = m_profiles.find(key); it != m_profiles.end())
        return it->second;
    if (const auto it = m_errors.find(key); it != m_errors.end()) {
        error = it->second;
        return nullptr;
    }
    const auto fail = [&](const std::string& why) {
        error = std::string(DeviceText::kUnavailable) + DeviceDisplayName(key) + ": " + why;
        m_errors.emplace(key, error);
        return nullptr;
    };
    std::string header, script, why, stamp;
    if (!readFile(headerPath(key), header, why, &stamp) ||
        !readFile(scriptPath(key), script, why))
        return fail(why);
    auto profile = ParseDeviceProfile(key, header, script, why);
    if (!profile)
        return fail(why);
    profile->headerStamp = stamp;
    // Settings gpasm taught before, from the same data.
    if (profile->configToLearn && m_learning && m_learning->cache &&
        !m_learning->gpasm.stamp().empty())
        if (const auto kept = m_learning->cache->find(key, cacheStamp(*profile)))
            takeLearnt(*profile, kept->words, kept->failure);
    auto shared = std::make_shared<const DeviceProfile>(std::move(*profile));
    m_profiles.emplace(key, shared);
    return shared;
}

std::string DeviceLibrary::headerPath(const std::string& key) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder(m_folder);
    const fs::path path = folder / "header" / ("p" + key + ".inc");
    return fs::exists(path, ec) ? path.string() : (folder / "header" / (key + ".inc")).string();
}

std::string DeviceLibrary::scriptPath(const std::string& key) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder(m_folder);
    const fs::path path = folder / "lkr" / (key + "_g.lkr");
    return fs::exists(path, ec) ? path.string() : (folder / "lkr" / (key + ".lkr")).string();
}

std::string DeviceLibrary::cacheStamp(const DeviceProfile& profile) const {
    return profile.headerStamp + " " + (m_learning ? m_learning->gpasm.stamp() : std::string());
}

void DeviceLibrary::takeLearnt(DeviceProfile& profile, const std::vector<ConfigWord>& words,
                               const std::string& failure) {
    profile.configToLearn = false;
    if (words.empty()) {
        profile.configProblem = failure;
        return;
    }
    // The taught words replace the region's; any the region has and gpasm not stay bare.
    for (ConfigWord& bare : profile.config)
        for (const ConfigWord& w : words)
            if (w.address == bare.address)
                bare.settings = w.settings;
    profile.configIncomplete = false;
}

std::shared_ptr<const DeviceProfile> DeviceLibrary::learnConfig(std::string_view name,
                                                                std::string& error) const {
    auto profile = load(name, error);
    if (!profile || !profile->configToLearn)
        return profile;
    DeviceProfile learnt = *profile;
    std::string header, why;
    std::uint32_t first = 0, last = 0;
    for (const DeviceRegion& r : profile->regions)
        if (r.kind == DeviceRegionKind::Configuration && (first == 0 || r.first < first))
            first = r.first, last = r.last;
    bool lasting = false;
    std::optional<std::vector<ConfigWord>> words;
    if (!m_learning)
        why = std::string(GpasmText::kNotFound);
    else if (readFile(headerPath(profile->key), header, why))
        words = LearnConfigFromGpasm(m_learning->gpasm, profile->key, header, first, last, why,
                                     lasting);
    if (words)
        takeLearnt(learnt, *words, {});
    else
        takeLearnt(learnt, {}, why);
    if (m_learning && m_learning->cache && !m_learning->gpasm.stamp().empty() &&
        (words || lasting))
        m_learning->cache->put(profile->key,
                               LearnedConfigCache::Entry{cacheStamp(learnt),
                                                         words ? *words : std::vector<ConfigWord>{},
                                                         words ? std::string() : why});
    auto shared = std::make_shared<const DeviceProfile>(std::move(learnt));
    std::lock_guard lock(m_mutex);
    m_profiles[profile->key] = shared;
    ++m_revision;
    return shared;
}

unsigned DeviceLibrary::revision() const {
    std::lock_guard lock(m_mutex);
    return m_revision;
}

} // namespace kalvo
