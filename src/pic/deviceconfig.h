// The configuration words of a PIC device as its header file lists them: settings, their
// options, and a word's value decoded into one option per setting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvo {

namespace DeviceConfigText {
inline constexpr std::string_view kNoSuchValue = "нет такого значения";
} // namespace DeviceConfigText

struct ConfigOption {
    std::string name;    // "HS"
    std::uint32_t value; // the word with this option and every other bit set, as the header has it
    std::string comment; // the header's comment: "HS oscillator"
};

struct ConfigSetting {
    std::string name; // "FOSC"
    // The bits in which the options differ; for a lone option, the bits it clears.
    std::uint32_t mask = 0;
    std::vector<ConfigOption> options;
};

struct ConfigWord {
    std::string name;          // "CONFIG1", "CONFIG2L"
    std::uint32_t address = 0; // as the device counts: the word address (14-bit), the byte (PIC18)
    std::vector<ConfigSetting> settings;
};

// The CONFIG directive's vocabulary as a PIC18 header lists it in its comments ("WDTPS = 1024
// 1:1024"): settings and options by the names the directive takes, without their bits.
struct DirectiveOption {
    std::string name;
    std::string comment;
};
struct DirectiveSetting {
    std::string name;
    std::vector<DirectiveOption> options;
};
std::vector<DirectiveSetting> ParseDirectiveSettings(std::string_view header);

// What the header says about configuration words. `words` are in address order; `addressed`
// false when the header lists options for a register it gives no address for (they are left
// out).
struct HeaderConfig {
    std::vector<ConfigWord> words;
    bool addressed = true;
};

// Reads the "Configuration Bits" part of a device header: the address table, then each
// "CONFIGx Options" section. Option names are grouped into settings by their shared first word
// (FOSC_HS, FOSC_XT) or, where that word is an option of its own, by their shared last word
// (HS_OSC, XT_OSC). A group whose values are all values of another group, within that group's
// bits, is made of old alias spellings of its options (WDT_OFF beside WDTE_OFF, LP_OSC and
// INTRC_OSC_NOCLKOUT beside FOSC_LP and FOSC_INTRCIO) and is dropped; of two groups alike, the
// first listed stays. Where the header lists the CONFIG directive's own names (PIC18), settings
// and options take those names (CCP2MUX for CCP2MX, WDTPS 1024 for 1K), matched by name or by
// the option's comment. `wordMask` is 0x3FFF or 0xFF: the bits a lone option's mask is taken
// from.
HeaderConfig ParseHeaderConfig(std::string_view text, std::uint32_t wordMask);

// One option per setting: the first whose value agrees with `value` in the setting's mask, or
// null when none does ("нет такого значения").
struct DecodedSetting {
    const ConfigSetting* setting;
    const ConfigOption* option;
};
std::vector<DecodedSetting> DecodeConfigWord(const ConfigWord& word, std::uint32_t value);

} // namespace kalvo
