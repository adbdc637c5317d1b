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
// (HS_OSC, XT_OSC); a group with the same bits and values as an earlier one is an alias spelling
// (WDT_OFF beside WDTE_OFF) and is dropped. `wordMask` is 0x3FFF or 0xFF: the bits a lone
// option's mask is taken from.
HeaderConfig ParseHeaderConfig(std::string_view text, std::uint32_t wordMask);

// One option per setting: the first whose value agrees with `value` in the setting's mask, or
// null when none does ("нет такого значения").
struct DecodedSetting {
    const ConfigSetting* setting;
    const ConfigOption* option;
};
std::vector<DecodedSetting> DecodeConfigWord(const ConfigWord& word, std::uint32_t value);

} // namespace kalvo
