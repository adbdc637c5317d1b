// Device profiles from the installed gputils data: names, regions against the linker scripts,
// configuration words of gpasm-built files decoded against the headers' names, and device data
// that is missing or damaged.
#include "pic/devicedata.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

namespace fs = std::filesystem;

TEST(NormalizeDeviceName, AcceptsTheUsualSpellings) {
    const std::pair<const char*, const char*> cases[] = {
        {"16F877A", "16f877a"},      {"pic16f877a", "16f877a"}, {"p16f877a", "16f877a"},
        {"PIC18F45K22", "18f45k22"}, {" P18F452 ", "18f452"},   {"rf509af", "rf509af"},
        {"ps500", "ps500"}, // a "p" before a letter is part of the name
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizeDeviceName(in), out) << in;
    EXPECT_EQ(DeviceDisplayName("16f1827"), "PIC16F1827");
    EXPECT_EQ(DeviceDisplayName("rf509af"), "RF509AF");
}

class InstalledDevices : public ::testing::Test {
protected:
    static DeviceLibrary& library() {
        static DeviceLibrary lib; // the Debian gputils folder
        return lib;
    }
    std::shared_ptr<const DeviceProfile> load(const char* name) {
        std::string error;
        auto p = library().load(name, error);
        EXPECT_TRUE(p) << error;
        return p;
    }
};

TEST_F(InstalledDevices, DataIsThere) {
    std::string message;
    ASSERT_TRUE(library().available(&message)) << message << " (scripts/install-deps installs it)";
}

// HEX byte addresses: word × 2 for the 14-bit families, bytes as they are for PIC18.
TEST_F(InstalledDevices, RegionsFollowTheLinkerScripts) {
    struct Case {
        const char* device;
        PicFamily family;
        DeviceRegionKind kind;
        std::uint64_t hexFirst;
        std::uint64_t hexEnd;
    };
    using K = DeviceRegionKind;
    const Case cases[] = {
        {"16F877A", PicFamily::MidRange, K::Program, 0x0000, 0x1000},
        {"16F877A", PicFamily::MidRange, K::Program, 0x3000, 0x4000},
        {"16F877A", PicFamily::MidRange, K::IdLocations, 0x4000, 0x4008},
        {"16F877A", PicFamily::MidRange, K::Configuration, 0x400E, 0x4010},
        {"16F877A", PicFamily::MidRange, K::Eeprom, 0x4200, 0x4400},
        {"16F84A", PicFamily::MidRange, K::Eeprom, 0x4200, 0x4280},
        {"16F1827", PicFamily::EnhancedMidRange, K::Program, 0x1000, 0x2000},
        {"16F1827", PicFamily::EnhancedMidRange, K::Configuration, 0x1000E, 0x10012},
        {"16F1827", PicFamily::EnhancedMidRange, K::Eeprom, 0x1E000, 0x1E200},
        {"18F452", PicFamily::Pic18, K::Program, 0x0000, 0x8000},
        {"18F452", PicFamily::Pic18, K::IdLocations, 0x200000, 0x200008},
        {"18F452", PicFamily::Pic18, K::Configuration, 0x300000, 0x30000E},
        {"18F452", PicFamily::Pic18, K::Eeprom, 0xF00000, 0xF00100},
        // J parts keep their configuration at the end of program memory.
        {"18F45J10", PicFamily::Pic18, K::Configuration, 0x7FF8, 0x7FFE},
    };
    for (const Case& c : cases) {
        const auto p = load(c.device);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->family, c.family) << c.device;
        const DeviceRegion* r = p->regionAt(c.hexFirst);
        ASSERT_TRUE(r) << c.device << " " << std::hex << c.hexFirst;
        EXPECT_EQ(r->kind, c.kind) << c.device << " " << r->name;
        EXPECT_EQ(r->hexFirst, c.hexFirst) << c.device << " " << r->name;
        EXPECT_EQ(r->hexEnd, c.hexEnd) << c.device << " " << r->name;
    }
    EXPECT_EQ(load("16F877A")->programHexEnd(), 0x4000u);
    EXPECT_EQ(load("16F877A")->regionAt(0x4010), nullptr); // devid ends at 0x400D, config at 0x4010
    EXPECT_EQ(load("18F452")->regionAt(0x8000), nullptr);
}

// The bytes of a HEX file by absolute address.
std::map<std::uint32_t, std::uint8_t> readHex(const fs::path& path) {
    std::map<std::uint32_t, std::uint8_t> bytes;
    std::ifstream in(path);
    std::string line;
    std::uint32_t base = 0;
    while (std::getline(in, line)) {
        if (line.size() < 11 || line[0] != ':')
            continue;
        const auto byte = [&](std::size_t k) {
            return static_cast<std::uint8_t>(std::stoi(line.substr(1 + 2 * k, 2), nullptr, 16));
        };
        const int count = byte(0);
        const std::uint32_t offset = (byte(1) << 8) | byte(2);
        const int type = byte(3);
        if (type == 4)
            base = static_cast<std::uint32_t>((byte(4) << 8) | byte(5)) << 16;
        if (type == 0)
            for (int k = 0; k < count; ++k)
                bytes[base + offset + static_cast<std::uint32_t>(k)] =
                    byte(4 + static_cast<std::size_t>(k));
    }
    return bytes;
}

// gpasm turns the header's option names (or, for PIC18, its own CONFIG names) into the words;
// decoding them must give the same names back.
TEST_F(InstalledDevices, DecodesConfigurationWordsThatGpasmBuilt) {
    struct Case {
        const char* device;
        const char* config; // source lines
        std::vector<std::pair<std::uint32_t, std::map<std::string, std::string>>> expected;
    };
    const Case cases[] = {
        {"16F877A",
         " include <p16f877a.inc>\n __config _FOSC_HS & _WDTE_OFF & _LVP_OFF & _CP_ALL\n",
         {{0x2007,
           {{"FOSC", "HS"},
            {"WDTE", "OFF"},
            {"PWRTE", "OFF"},
            {"BOREN", "ON"},
            {"LVP", "OFF"},
            {"CPD", "OFF"},
            {"WRT", "OFF"},
            {"DEBUG", "OFF"},
            {"CP", "ON"}}}}},
        {"16F1827",
         " include <p16f1827.inc>\n __config _CONFIG1, _FOSC_INTOSC & _WDTE_NSLEEP & "
         "_BOREN_SBODEN & _MCLRE_OFF\n __config _CONFIG2, _PLLEN_OFF & _LVP_OFF & _WRT_HALF\n",
         {{0x8007,
           {{"FOSC", "INTOSC"},
            {"WDTE", "NSLEEP"},
            {"BOREN", "SBODEN"},
            {"MCLRE", "OFF"},
            {"CP", "OFF"},
            {"CLKOUTEN", "OFF"}}},
          {0x8008, {{"WRT", "HALF"}, {"PLLEN", "OFF"}, {"LVP", "OFF"}, {"STVREN", "ON"}}}}},
        {"18F452",
         " config OSC = HS, WDT = OFF, WDTPS = 32, BORV = 27, LVP = OFF, CP0 = ON\n",
         {{0x300001, {{"OSC", "HS"}, {"OSCS", "OFF"}}},
          {0x300002, {{"PWRT", "OFF"}, {"BOR", "ON"}, {"BORV", "27"}}},
          {0x300003, {{"WDT", "OFF"}, {"WDTPS", "32"}}},
          {0x300006, {{"LVP", "OFF"}, {"STVR", "ON"}, {"DEBUG", "OFF"}}},
          {0x300008, {{"CP0", "ON"}, {"CP1", "OFF"}}}}},
        {"18F45K22",
         " config FOSC = INTIO67, WDTEN = OFF, PBADEN = OFF, LVP = OFF, BORV = 250\n",
         {{0x300001, {{"FOSC", "INTIO67"}, {"PLLCFG", "OFF"}}},
          {0x300002, {{"BOREN", "SBORDIS"}, {"BORV", "250"}}},
          {0x300003, {{"WDTEN", "OFF"}}},
          {0x300005, {{"PBADEN", "OFF"}}},
          {0x300006, {{"LVP", "OFF"}}}}},
    };
    const fs::path dir =
        fs::temp_directory_path() / ("kalvo-devicedata-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        const fs::path source = dir / "config.asm";
        const fs::path hex = dir / "config.hex";
        std::ofstream(source) << " processor " << c.device << "\n"
                              << c.config << " org 0\n nop\n end\n";
        const std::string command = "gpasm -q -o '" + hex.string() + "' '" + source.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.device << ": gpasm failed";
        const auto bytes = readHex(hex);
        const auto p = load(c.device);
        ASSERT_TRUE(p);
        for (const auto& [address, settings] : c.expected) {
            const ConfigWord* word = nullptr;
            for (const ConfigWord& w : p->config)
                if (w.address == address)
                    word = &w;
            ASSERT_TRUE(word) << c.device << " " << std::hex << address;
            const std::uint64_t at = p->hexAddress(address);
            std::uint32_t value = bytes.at(static_cast<std::uint32_t>(at));
            if (p->configBytes() == 2)
                value |= static_cast<std::uint32_t>(bytes.at(static_cast<std::uint32_t>(at + 1)))
                         << 8;
            std::map<std::string, std::string> decoded;
            for (const DecodedSetting& d : DecodeConfigWord(*word, value))
                decoded[d.setting->name] = d.option ? d.option->name : "?";
            for (const auto& [setting, option] : settings)
                EXPECT_EQ(decoded[setting], option) << c.device << " " << word->name << " = "
                                                    << std::hex << value << " " << setting;
        }
    }
    fs::remove_all(dir);
}

TEST_F(InstalledDevices, EveryMidRangeAndPic18DeviceLoads) {
    int loaded = 0;
    for (const std::string& key : library().keys()) {
        std::string error;
        const auto p = library().load(key, error);
        if (p) {
            ++loaded;
            EXPECT_FALSE(p->regions.empty()) << key;
            EXPECT_GT(p->programHexEnd(), 0u) << key;
            for (const ConfigWord& w : p->config)
                for (const ConfigSetting& s : w.settings)
                    EXPECT_FALSE(s.options.empty()) << key << " " << s.name;
        } else {
            // Only the 12-bit parts and PIC17 are left out.
            EXPECT_NE(error.find(DeviceText::kTwelveBit), std::string::npos)
                << key << ": " << error;
            EXPECT_FALSE(key.starts_with("16f8") || key.starts_with("18f")) << key << ": " << error;
        }
    }
    EXPECT_GT(loaded, 0);
}

TEST_F(InstalledDevices, UnknownNamesComeWithTheNearestKnownOnes) {
    std::string error;
    EXPECT_FALSE(library().load("pic16f877b", error));
    EXPECT_NE(error.find("Неизвестное устройство: pic16f877b; похожие: PIC16F877"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("PIC16F877A"), std::string::npos) << error;
    EXPECT_TRUE(library().known("P18F452"));
}

// A header of two settings with alias spellings, grouped by first and by last word.
TEST(ParseHeaderConfig, GroupsOptionsDropsAliasesAndSaysWhenNoOptionMatches) {
    const std::string header = ";       Configuration Bits\n"
                               ";   CONFIG            2007h\n"
                               "_CONFIG          EQU  H'2007'\n"
                               ";----- CONFIG Options ----------\n"
                               "_FOSC_LP     EQU  H'3FFC'    ; LP oscillator\n"
                               "_LP_OSC      EQU  H'3FFC'    ; LP oscillator\n"
                               "_FOSC_HS     EQU  H'3FFE'    ; HS oscillator\n"
                               "_HS_OSC      EQU  H'3FFE'    ; HS oscillator\n"
                               "_FOSC_RC     EQU  H'3FFF'    ; RC oscillator\n"
                               "_RC_OSC      EQU  H'3FFF'    ; RC oscillator\n"
                               "\n"
                               "_WDTE_OFF    EQU  H'3FFB'    ; WDT disabled\n"
                               "_WDT_OFF     EQU  H'3FFB'    ; WDT disabled\n"
                               "_WDTE_ON     EQU  H'3FFF'    ; WDT enabled\n"
                               "_WDT_ON      EQU  H'3FFF'    ; WDT enabled\n"
                               "_DEBUG_ON    EQU  H'37FF'    ; debugger on\n"
                               ";----- DEVID Equates ----------\n"
                               "_DEVID1          EQU  H'2006'\n";
    const HeaderConfig config = ParseHeaderConfig(header, 0x3FFF);
    ASSERT_EQ(config.words.size(), 1u);
    const ConfigWord& w = config.words[0];
    EXPECT_EQ(w.address, 0x2007u);
    ASSERT_EQ(w.settings.size(), 3u);
    EXPECT_EQ(w.settings[0].name, "FOSC");
    EXPECT_EQ(w.settings[0].mask, 0x3u);
    EXPECT_EQ(w.settings[0].options.size(), 3u);
    EXPECT_EQ(w.settings[1].name, "WDTE");
    EXPECT_EQ(w.settings[1].mask, 0x4u);
    EXPECT_EQ(w.settings[2].name, "DEBUG");
    EXPECT_EQ(w.settings[2].mask, 0x800u); // a lone option: the bits it clears

    const auto decoded = DecodeConfigWord(w, 0x37FD); // FOSC 01: no option has it
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0].option, nullptr);
    ASSERT_TRUE(decoded[1].option);
    EXPECT_EQ(decoded[1].option->name, "ON");
    ASSERT_TRUE(decoded[2].option);
    EXPECT_EQ(decoded[2].option->comment, "debugger on");
    EXPECT_EQ(DecodeConfigWord(w, 0x3FFF)[2].option, nullptr);
}

// A folder laid out like the package's, with damaged files.
class DamagedData : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kalvo-damaged-" + std::to_string(getpid()));
        fs::create_directories(m_dir / "header");
        fs::create_directories(m_dir / "lkr");
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void put(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    fs::path m_dir;
};

TEST_F(DamagedData, AMissingFolderSaysWhereToGetTheData) {
    const DeviceLibrary lib((m_dir / "nothing").string());
    std::string message;
    EXPECT_FALSE(lib.available(&message));
    EXPECT_NE(message.find((m_dir / "nothing").string()), std::string::npos) << message;
    EXPECT_NE(message.find("пакет Debian gputils"), std::string::npos) << message;
    std::string error;
    EXPECT_FALSE(lib.load("16F877A", error));
    EXPECT_EQ(error, message);
}

TEST_F(DamagedData, ADeviceWithUnreadableOrBrokenFilesIsUnavailableAndOthersStillLoad) {
    const std::string script = "CODEPAGE NAME=page START=0x0 END=0x3FF\n"
                               "CODEPAGE NAME=.config START=0x2007 END=0x2007 PROTECTED\n";
    put("header/p16f84a.inc", std::string("\0\xff garbage\n_FOSC EQU H'zz'\n", 27));
    put("lkr/16f84a_g.lkr", script);
    // A FIFO in place of the header: reading it must not wait for a writer.
    ASSERT_EQ(::mkfifo((m_dir / "header/p16f628a.inc").c_str(), 0600), 0);
    put("lkr/16f628a_g.lkr", script);
    put("header/p16f88.inc", "");
    put("lkr/16f88_g.lkr", "CODEPAGE NAME=page START=_CODESTART END=0x3FF\n");
    put("header/p10f200.inc", "");
    put("lkr/10f200_g.lkr", "CODEPAGE NAME=page START=0x0 END=0xFF\n"
                            "CODEPAGE NAME=.config START=0xFFF END=0xFFF PROTECTED\n");
    const DeviceLibrary lib(m_dir.string());
    ASSERT_EQ(lib.keys(), (std::vector<std::string>{"10f200", "16f628a", "16f84a", "16f88"}));

    std::string error;
    const auto garbled = lib.load("16F84A", error);
    ASSERT_TRUE(garbled) << error; // regions are there; the header gives no settings
    EXPECT_TRUE(garbled->configIncomplete);
    EXPECT_EQ(garbled->programHexEnd(), 0x800u);

    const std::pair<const char*, std::string_view> failures[] = {
        {"16F628A", DeviceText::kNotRegular},
        {"16F88", DeviceText::kNoRegions},
        {"10F200", DeviceText::kTwelveBit},
    };
    for (const auto& [name, why] : failures) {
        error.clear();
        EXPECT_FALSE(lib.load(name, error)) << name;
        EXPECT_NE(error.find("Данные устройства недоступны: PIC" + std::string(name)),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(why), std::string::npos) << error;
        std::string again;
        EXPECT_FALSE(lib.load(name, again)); // kept, not read again
        EXPECT_EQ(again, error);
    }
}

} // namespace
} // namespace kalvo
