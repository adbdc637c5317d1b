// The device data's readers on any bytes, as a hand-edited data folder or cache file may hold
// them: a header and a linker script (split at the first NUL) read into a profile, the CONFIG
// directive's vocabulary, gpasm's listing, and the cache of learnt bits, which reads back what
// it writes.
#include "fuzzcheck.h"
#include "pic/devicedata.h"
#include "pic/gpasmconfig.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvo {
namespace {

void checkProfile(const DeviceProfile& p) {
    for (const DeviceRegion& r : p.regions)
        FUZZ_CHECK(r.first <= r.last && r.hexFirst < r.hexEnd);
    for (const ConfigWord& w : p.config)
        for (const ConfigSetting& s : w.settings) {
            FUZZ_CHECK(!s.options.empty());
            // Decoding never reads past the setting's options.
            for (const DecodedSetting& d : DecodeConfigWord(w, 0))
                FUZZ_CHECK(!d.option || (d.option >= &d.setting->options.front() &&
                                         d.option <= &d.setting->options.back()));
        }
}

} // namespace
} // namespace kalvo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kalvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t split = text.find('\0');
    const std::string_view header = text.substr(0, split);
    const std::string_view script =
        split == std::string_view::npos ? text : text.substr(split + 1);
    std::string error;
    if (const auto p = ParseDeviceProfile("18f46j50", header, script, error))
        checkProfile(*p);
    ParseDirectiveSettings(text);
    ParseGpasmConfigListing(text);
    const auto entries = LearnedConfigCache::parse(text);
    const std::string written = LearnedConfigCache::format(entries);
    FUZZ_CHECK(LearnedConfigCache::format(LearnedConfigCache::parse(written)) == written);
    return 0;
}
