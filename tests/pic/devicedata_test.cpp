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

// gpasm's own configuration data for every device ("gpasm -s"), by device key.
std::map<std::string, std::vector<GpasmConfigWord>> gpasmListings() {
    const GpasmTool gpasm;
    std::map<std::string, std::vector<GpasmConfigWord>> devices;
    if (gpasm.path().empty())
        return devices;
    const ProgramRun run =
        RunProgram(gpasm.path(), {"-s"}, fs::temp_directory_path().string(), gpasm.limit());
    EXPECT_EQ(run.status, 0) << run.err;
    // Each device's block starts with "Names          : pic16f877a, p16f877a, 16f877a".
    std::size_t at = run.out.find("Names");
    while (at != std::string::npos) {
        const std::size_t next = run.out.find("\nNames", at + 1);
        const std::string block = run.out.substr(at, next == std::string::npos ? next : next - at);
        const std::size_t eol = block.find('\n');
        const std::string names = block.substr(0, eol);
        devices[names.substr(names.rfind(' ') + 1)] = ParseGpasmConfigListing(block);
        at = next == std::string::npos ? next : next + 1;
    }
    return devices;
}

// Every setting and option printed is one gpasm's CONFIG directive takes, on the same word with
// the same bits: the headers' old alias spellings (LP_OSC, INTRC_OSC_NOCLKOUT beside FOSC) and
// other spellings of PIC18 names (CCP2MX, WDTPS 1K) never reach the user.
TEST_F(InstalledDevices, EverySettingIsNamedAsGpasmsConfigDirectiveTakesIt) {
    const auto listings = gpasmListings();
    if (listings.empty())
        GTEST_SKIP() << "gpasm (Debian gputils) is not installed: scripts/install-deps";
    int settings = 0;
    for (const std::string& key : library().keys()) {
        std::string error;
        const auto p = library().load(key, error);
        const auto listed = listings.find(key);
        if (!p || listed == listings.end())
            continue;
        for (const ConfigWord& w : p->config) {
            const GpasmConfigWord* word = nullptr;
            for (const GpasmConfigWord& g : listed->second)
                if (g.address == w.address)
                    word = &g;
            if (w.settings.empty()) // a J part's word before gpasm taught its settings
                continue;
            if (!word) {
                ADD_FAILURE() << key << " " << w.name << ": gpasm has no word there";
                continue;
            }
            for (const ConfigSetting& s : w.settings) {
                ++settings;
                const GpasmConfigWord::Setting* directive = nullptr;
                for (const GpasmConfigWord::Setting& d : word->settings)
                    if (d.name == s.name)
                        directive = &d;
                // A few headers name bits gpasm's data leaves out (DEBUG of the 16F1459):
                // those are the header's to name.
                if (!directive && (s.mask & word->mask) == 0)
                    continue;
                if (!directive) {
                    ADD_FAILURE() << key << " " << w.name << ": gpasm takes no " << s.name;
                    continue;
                }
                std::uint32_t mask = 0;
                for (const auto& [name, bits] : directive->options)
                    mask |= bits ^ directive->options.front().second;
                if (s.options.size() > 1) {
                    EXPECT_EQ(s.mask, mask) << key << " " << s.name;
                }
                for (const ConfigOption& o : s.options) {
                    const auto option = std::find_if(
                        directive->options.begin(), directive->options.end(),
                        [&](const auto& d) { return d.first == o.name; });
                    if (option == directive->options.end())
                        ADD_FAILURE() << key << " " << s.name << ": gpasm takes no " << o.name;
                    else
                        EXPECT_EQ(o.value & s.mask, option->second & s.mask)
                            << key << " " << s.name << " = " << o.name;
                }
            }
        }
    }
    EXPECT_GT(settings, 5000);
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

// The settings of a word by name, each with its options' names.
std::vector<std::pair<std::string, std::vector<std::string>>> named(const ConfigWord& w) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const ConfigSetting& s : w.settings) {
        out.emplace_back(s.name, std::vector<std::string>{});
        for (const ConfigOption& o : s.options)
            out.back().second.push_back(o.name);
    }
    return out;
}

// A mid-range header (as the 12F675's) with the old alias spellings beside each option: grouped
// by first and by last word, they would make settings of their own (OSC, INTRC, EXTRC) that
// contradict FOSC. An assembler takes "equ" in any case.
TEST(ParseHeaderConfig, GroupsOptionsDropsAliasesAndSaysWhenNoOptionMatches) {
    const std::string header = ";       Configuration Bits\n"
                               ";   CONFIG            2007h\n"
                               "_CONFIG          EQU  H'2007'\n"
                               ";----- CONFIG Options ----------\n"
                               "_FOSC_LP             EQU  H'3FF8'    ; LP oscillator\n"
                               "_LP_OSC              EQU  H'3FF8'    ; LP oscillator\n"
                               "_FOSC_HS             EQU  H'3FFA'    ; HS oscillator\n"
                               "_HS_OSC              EQU  H'3FFA'    ; HS oscillator\n"
                               "_FOSC_INTRCIO        equ  H'3FFC'    ; INTOSC, I/O\n"
                               "_INTRC_OSC_NOCLKOUT  equ  H'3FFC'    ; INTOSC, I/O\n"
                               "_FOSC_INTRCCLK       equ  H'3FFD'    ; INTOSC, CLKOUT\n"
                               "_INTRC_OSC_CLKOUT    equ  H'3FFD'    ; INTOSC, CLKOUT\n"
                               "_FOSC_EXTRCIO        EQU  H'3FFE'    ; RC, I/O\n"
                               "_EXTRC_OSC_NOCLKOUT  EQU  H'3FFE'    ; RC, I/O\n"
                               "_FOSC_EXTRCCLK       EQU  H'3FFF'    ; RC, CLKOUT\n"
                               "_EXTRC_OSC_CLKOUT    EQU  H'3FFF'    ; RC, CLKOUT\n"
                               "\n"
                               "_WDTE_OFF    EQU  H'3FF7'    ; WDT disabled\n"
                               "_WDT_OFF     EQU  H'3FF7'    ; WDT disabled\n"
                               "_WDTE_ON     EQU  H'3FFF'    ; WDT enabled\n"
                               "_WDT_ON      EQU  H'3FFF'    ; WDT enabled\n"
                               "_BORV_HI     Equ  H'3BFF'    ; high trip point\n"
                               "_BORV_LO     EQU  H'3FFF'    ; low trip point\n"
                               "_BORV_19     EQU  H'3FFF'    ; low trip point\n"
                               "_DEBUG_ON    EQU  H'37FF'    ; debugger on\n"
                               ";----- DEVID Equates ----------\n"
                               "_DEVID1          EQU  H'2006'\n";
    const HeaderConfig config = ParseHeaderConfig(header, 0x3FFF);
    ASSERT_EQ(config.words.size(), 1u);
    const ConfigWord& w = config.words[0];
    EXPECT_EQ(w.address, 0x2007u);
    using Names = std::vector<std::string>;
    EXPECT_EQ(named(w), (std::vector<std::pair<std::string, Names>>{
                            {"FOSC", {"LP", "HS", "INTRCIO", "INTRCCLK", "EXTRCIO", "EXTRCCLK"}},
                            {"WDTE", {"OFF", "ON"}},
                            {"BORV", {"HI", "LO"}},
                            {"DEBUG", {"ON"}}}));
    EXPECT_EQ(w.settings[0].mask, 0x7u);
    EXPECT_EQ(w.settings[1].mask, 0x8u);
    EXPECT_EQ(w.settings[3].mask, 0x800u); // a lone option: the bits it clears

    // __CONFIG _INTRC_OSC_NOCLKOUT & _WDT_OFF: one setting each, under the directive's names.
    const auto decoded = DecodeConfigWord(w, 0x3FF4);
    ASSERT_EQ(decoded.size(), 4u);
    ASSERT_TRUE(decoded[0].option);
    EXPECT_EQ(decoded[0].option->name, "INTRCIO");
    ASSERT_TRUE(decoded[1].option);
    EXPECT_EQ(decoded[1].option->name, "OFF");
    EXPECT_EQ(DecodeConfigWord(w, 0x3FF9)[0].option, nullptr); // FOSC 001: no option has it
    ASSERT_TRUE(DecodeConfigWord(w, 0x37FF)[3].option);
    EXPECT_EQ(DecodeConfigWord(w, 0x37FF)[3].option->comment, "debugger on");
    EXPECT_EQ(DecodeConfigWord(w, 0x3FFF)[3].option, nullptr);
}

// PIC18 headers list the CONFIG directive's own names in a comment; where the option equates
// spell a setting or an option otherwise (CCP2MX, WDTPS_1K, the bare _1K aliases), the
// directive's name is the one printed, found by the name or by the option's comment.
TEST(ParseHeaderConfig, Pic18SettingsTakeTheNamesTheConfigDirectiveTakes) {
    const std::string header = ";   IMPORTANT: For the PIC18 devices, the __CONFIG directive has been\n"
                               ";              superseded by the CONFIG directive.  The following "
                               "settings\n"
                               ";              are available for this device.\n"
                               ";\n"
                               ";   Watchdog Timer Postscale Select bits:\n"
                               ";     WDTPS = 512          1:512\n"
                               ";     WDTPS = 1024         1:1024\n"
                               ";     WDTPS = 32768        1:32768\n"
                               ";\n"
                               ";   CCP2 Mux bit:\n"
                               ";     CCP2MUX = OFF        CCP2 on RB3\n"
                               ";     CCP2MUX = ON         CCP2 on RC1\n"
                               ";\n"
                               ";==========================================================\n"
                               ";       Configuration Bits\n"
                               ";   CONFIG2H        300003h\n"
                               ";   CONFIG3H        300005h\n"
                               ";----- CONFIG2H Options ----------\n"
                               "_WDTPS_512_2H        EQU  H'E3'    ; 1:512\n"
                               "_1K                  EQU  H'E5'    ; 1:1024\n"
                               "_WDTPS_1K_2H         EQU  H'E5'    ; 1:1024\n"
                               "_32K                 EQU  H'FF'    ; 1:32768\n"
                               "_WDTPS_32K_2H        EQU  H'FF'    ; 1:32768\n"
                               "\n"
                               ";----- CONFIG3H Options ----------\n"
                               "_CCP2MX_OFF          EQU  H'FE'    ; CCP2 on RB3\n"
                               "_CCP2MX_OFF_3H       EQU  H'FE'    ; CCP2 on RB3\n"
                               "_CCP2MX_B3           EQU  H'FE'    ; CCP2 on RB3\n"
                               "_CCP2MX_ON           EQU  H'FF'    ; CCP2 on RC1\n";
    const HeaderConfig config = ParseHeaderConfig(header, 0xFF);
    ASSERT_EQ(config.words.size(), 2u);
    using Names = std::vector<std::string>;
    EXPECT_EQ(named(config.words[0]), (std::vector<std::pair<std::string, Names>>{
                                          {"WDTPS", {"512", "1024", "32768"}}}));
    EXPECT_EQ(named(config.words[1]),
              (std::vector<std::pair<std::string, Names>>{{"CCP2MUX", {"OFF", "ON"}}}));
    const auto wdtps = DecodeConfigWord(config.words[0], 0xE5);
    ASSERT_EQ(wdtps.size(), 1u);
    ASSERT_TRUE(wdtps[0].option);
    EXPECT_EQ(wdtps[0].option->name, "1024");
    EXPECT_EQ(wdtps[0].option->comment, "1:1024");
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
