// kalvo-check --device and --config on files that gpasm builds: configuration words by name,
// gpasm as the judge of every setting printed, the J parts' words learnt from gpasm and cached,
// data outside the device, a program too large, missing configuration, the guessed device, and
// device data that is missing or damaged.
#include "checkrun.h"
#include "../support/memoryimageoracle.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>

namespace {

using namespace kalvo::testing;
using Json = nlohmann::json;

class DeviceRun : public CheckRun {
protected:
    void SetUp() override {
        CheckRun::SetUp();
        if (run({"--version"}, "gpasm").exitCode != 0)
            GTEST_FAIL() << "gpasm (Debian gputils) is not installed: scripts/install-deps";
    }
    // The HEX file gpasm makes of `body` for `device`.
    fs::path assemble(const std::string& device, const std::string& body,
                      const std::string& name = "prog") {
        const fs::path source =
            write(name + ".asm", " processor " + device + "\n" + body + " end\n");
        const fs::path hex = m_dir / (name + ".hex");
        const Outcome o = run({"-q", "-o", hex.string(), source.string()}, "gpasm");
        EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
        return hex;
    }
};

struct ConfigCase {
    const char* device;
    const char* body;
    std::vector<std::string> lines;             // in the text report
    std::vector<std::pair<int, Json>> settings; // word address, one decoded setting
};

TEST_F(DeviceRun, ConfigurationWordsAreNamedSettingBySetting) {
    const ConfigCase cases[] = {
        {"16F877A",
         " include <p16f877a.inc>\n __config _FOSC_HS & _WDTE_OFF & _LVP_OFF\n org 0\n nop\n"
         " org 0x2100\n de 1, 2\n",
         {"Устройство: PIC16F877A\n", "CONFIG 0x2007 = 0x3F7A\n",
          "    FOSC = HS  ; HS oscillator\n", "    WDTE = OFF  ; WDT disabled\n",
          "    CP = OFF  ; Code protection off\n"},
         {{0x2007, {{"name", "FOSC"}, {"option", "HS"}, {"comment", "HS oscillator"}}},
          {0x2007, {{"name", "WDTE"}, {"option", "OFF"}, {"comment", "WDT disabled"}}}}},
        {"16F1827",
         // The header's values have the two bits above the word set: kept to 14 bits here.
         " include <p16f1827.inc>\n"
         " __config _CONFIG1, _FOSC_INTOSC & _WDTE_OFF & _MCLRE_OFF & 0x3FFF\n"
         " __config _CONFIG2, _LVP_OFF & _PLLEN_OFF & 0x3FFF\n org 0\n nop\n org 0xF000\n de 7\n",
         {"Устройство: PIC16F1827\n", "CONFIG1 0x8007 = 0x3FA4\n", "CONFIG2 0x8008 = 0x1EFF\n",
          "    FOSC = INTOSC  ; INTOSC oscillator: I/O function on CLKIN pin\n",
          "    LVP = OFF  ; High-voltage on MCLR/VPP must be used for programming\n"},
         {{0x8007,
           {{"name", "MCLRE"},
            {"option", "OFF"},
            {"comment", "MCLR/VPP pin function is digital input"}}},
          {0x8008, {{"name", "PLLEN"}, {"option", "OFF"}, {"comment", "4x PLL disabled"}}}}},
        {"18F452",
         " config OSC = HS, WDT = OFF, WDTPS = 32, LVP = OFF\n org 0\n nop\n org 0xF00000\n de 1\n",
         {"Устройство: PIC18F452\n", "CONFIG1H 0x300001 = 0x22\n",
          "    OSC = HS  ; HS oscillator\n", "    WDTPS = 32  ; 1:32\n",
          "    LVP = OFF  ; Low Voltage ICSP disabled\n"},
         {{0x300003,
           {{"name", "WDT"},
            {"option", "OFF"},
            {"comment", "WDT disabled (control is placed on the SWDTEN bit)"}}}}},
    };
    for (const ConfigCase& c : cases) {
        const fs::path hex = assemble(c.device, c.body);
        const Outcome text = run({"--device=" + std::string(c.device), "--config", hex.string()});
        EXPECT_EQ(text.exitCode, 0) << c.device << "\n" << text.out << text.err;
        EXPECT_NE(text.out.find("**** Проверка по устройству PIC" + std::string(c.device) +
                                " ****\n\nОшибок не обнаружено\n"),
                  std::string::npos)
            << text.out;
        for (const std::string& line : c.lines)
            EXPECT_NE(text.out.find(line), std::string::npos)
                << c.device << ": " << line << text.out;

        const Outcome json =
            run({"--device=" + std::string(c.device), "--config", "--json", hex.string()});
        EXPECT_EQ(json.exitCode, 0) << json.out;
        const Json j = Json::parse(json.out);
        EXPECT_EQ(j["device"], "PIC" + std::string(c.device));
        EXPECT_EQ(j["deviceGuessed"], false);
        for (const auto& [address, setting] : c.settings) {
            bool found = false;
            for (const Json& word : j["config"])
                if (word["address"] == address)
                    for (const Json& s : word["settings"])
                        found |= s == setting;
            EXPECT_TRUE(found) << c.device << " " << setting.dump() << "\n" << j["config"].dump(1);
        }
    }
}

// gpasm's own vocabulary for a device ("gpasm -s -p"), read here on its own: each setting's
// options in the order gpasm lists them.
std::vector<std::pair<std::string, std::vector<std::string>>> gpasmSettings(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> settings;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head, name;
        words >> head >> name;
        if (head == "Directive:")
            settings.emplace_back(name, std::vector<std::string>{});
        else if (head == "Option:" && !settings.empty())
            settings.back().second.push_back(name);
    }
    return settings;
}

// gpasm is the judge: a file built with every setting at an option other than its default is
// checked from disk, and the settings printed, assembled again with the CONFIG directive, give
// back the very words of the file. Each setting is printed once, under a name gpasm takes. For
// every family: classic and enhanced mid-range, PIC18 with and without J (whose settings gpasm
// itself teaches).
TEST_F(DeviceRun, EveryPrintedSettingAssembledAgainGivesBackTheSameWords) {
    const char* devices[] = {"16F84A",  "16F877A", "12F675",   "16F628A",  "16F690",
                             "16F1827", "16F1939", "12F1840",  "18F452",   "18F2220",
                             "18F4550", "18F45K22", "18F46J50", "18F45J10", "18F67J60",
                             "18F27J53"};
    for (const char* device : devices) {
        const Outcome listed = run({"-s", "-p", device}, "gpasm");
        ASSERT_EQ(listed.exitCode, 0) << device << listed.err;
        const auto settings = gpasmSettings(listed.out);
        ASSERT_FALSE(settings.empty()) << device;
        // The first and the last option of each setting: between them every bit is set once
        // to what it is not by default.
        for (const bool last : {false, true}) {
            std::string body;
            for (const auto& [name, options] : settings)
                body += " config " + name + " = " + (last ? options.back() : options.front()) + "\n";
            const fs::path built = assemble(device, body + " org 0\n nop\n");
            const Outcome check =
                run({"--device=" + std::string(device), "--config", "--json", built.string()});
            // Checked, whatever the line check says of words above 0x3FFF.
            ASSERT_NE(check.exitCode, 2) << device << check.out << check.err;
            const Json j = Json::parse(check.out);
            ASSERT_FALSE(j["config"].empty()) << device;
            std::string again;
            for (const Json& word : j["config"]) {
                std::set<std::string> names;
                ASSERT_FALSE(word["settings"].empty()) << device << " " << word["name"];
                for (const Json& s : word["settings"]) {
                    EXPECT_TRUE(names.insert(s["name"].get<std::string>()).second)
                        << device << ": " << s["name"] << " printed twice";
                    ASSERT_TRUE(s["option"].is_string()) << device << " " << s.dump();
                    again += " config " + s["name"].get<std::string>() + " = " +
                             s["option"].get<std::string>() + "\n";
                }
            }
            const fs::path rebuilt = assemble(device, again + " org 0\n nop\n", "again");
            const auto a = kalvo::test::ImageOfHex(readFile(built)).bytes;
            const auto b = kalvo::test::ImageOfHex(readFile(rebuilt)).bytes;
            for (const Json& word : j["config"])
                for (unsigned k = 0; k < (std::string(device).starts_with("18") ? 1u : 2u); ++k) {
                    const std::uint32_t at = word["hexAddress"].get<std::uint32_t>() + k;
                    EXPECT_EQ(a.at(at), b.count(at) ? b.at(at) : -1)
                        << device << " " << word["name"] << " byte " << std::hex << at << "\n"
                        << again;
                }
        }
    }
}

// The header's old alias spellings of a 12F675's options (_INTRC_OSC_NOCLKOUT beside
// _FOSC_INTRCIO, _LP_OSC beside _FOSC_LP) name no settings of their own.
TEST_F(DeviceRun, AliasSymbolsOfTheHeaderAreNoSettingsOfTheirOwn) {
    const fs::path hex =
        assemble("12F675", " include <p12f675.inc>\n"
                           " __CONFIG _INTRC_OSC_NOCLKOUT & _WDT_OFF & _MCLRE_OFF\n org 0\n nop\n");
    const Outcome text = run({"--device=12F675", "--config", hex.string()});
    EXPECT_EQ(text.exitCode, 0) << text.out;
    const std::size_t at = text.out.find("CONFIG 0x2007 = 0x3FD4\n");
    ASSERT_NE(at, std::string::npos) << text.out;
    EXPECT_NE(text.out.find("    FOSC = INTRCIO  ; INTOSC oscillator: I/O function on "
                            "GP4/OSC2/CLKOUT pin, I/O function on GP5/OSC1/CLKIN\n"),
              std::string::npos)
        << text.out;
    for (const char* alias : {"    OSC = ", "    INTRC = ", "    EXTRC = ", "    WDT = ",
                              "    BODEN = "})
        EXPECT_EQ(text.out.find(alias), std::string::npos) << alias << "\n" << text.out;
    const Json j = Json::parse(run({"--device=12F675", "--config", "--json", hex.string()}).out);
    std::vector<std::string> names;
    for (const Json& s : j["config"][0]["settings"])
        names.push_back(s["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"FOSC", "WDTE", "PWRTE", "MCLRE", "BOREN", "CP",
                                               "CPD"}));
}

// PIC18 options as the CONFIG directive names them: WDTPS = 1024 on a 18F2220 (its header's
// equates say 1K and have bare _1K aliases), CCP2MUX on a 18F452 (CCP2MX in the equates).
TEST_F(DeviceRun, Pic18OptionsAreNamedAsTheConfigDirectiveNamesThem) {
    struct Case {
        const char* device;
        const char* config;
        const char* line;
    };
    const Case cases[] = {
        {"18F2220", " config WDTPS = 1024, OSC = HS\n", "    WDTPS = 1024  ; 1:1024\n"},
        {"18F452", " config CCP2MUX = OFF, OSC = HS\n",
         "    CCP2MUX = OFF  ; CCP2 input/output is multiplexed with RB3\n"},
    };
    for (const Case& c : cases) {
        const fs::path hex = assemble(c.device, std::string(c.config) + " org 0\n nop\n");
        const Outcome o = run({"--device=" + std::string(c.device), "--config", hex.string()});
        EXPECT_EQ(o.exitCode, 0) << o.out;
        EXPECT_NE(o.out.find(c.line), std::string::npos) << c.device << "\n" << o.out;
        EXPECT_EQ(o.out.find("K = "), std::string::npos) << o.out;
        EXPECT_EQ(o.out.find(c.device == std::string("18F452") ? "CCP2MX" : "CCP2MUX"),
                  std::string::npos)
            << o.out;
        EXPECT_EQ(o.out.find("нет такого значения"), std::string::npos) << o.out;
    }
}

// A J part keeps its configuration words at the end of program memory (0xFFF8-0xFFFF on a
// 18F46J50): they are configuration, not program, and decoded with what gpasm teaches, which
// is asked once and then kept; a garbled cache costs only learning again.
TEST_F(DeviceRun, AJPartsConfigurationWordsAreDecodedWithWhatGpasmTeachesOnce) {
    const fs::path hex = assemble("18F46J50", " config WDTEN = OFF, PLLDIV = 5, OSC = HSPLL\n"
                                              " config WPFP = PAGE_12, DSWDTPS = K131\n"
                                              " org 0\n nop\n");
    // gpasm through a wrapper that counts its runs.
    const fs::path bin = m_dir / "bin";
    fs::create_directories(bin);
    const fs::path log = m_dir / "gpasm-runs";
    const std::string real = run({"-c", "command -v gpasm"}, "/bin/sh").out;
    ASSERT_FALSE(real.empty());
    write("bin/gpasm", "#!/bin/sh\necho run >> '" + log.string() + "'\nexec " +
                           real.substr(0, real.find('\n')) + " \"$@\"\n");
    fs::permissions(bin / "gpasm", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    const auto runs = [&] {
        const std::string lines = readFile(log);
        return std::count(lines.begin(), lines.end(), '\n');
    };
    const std::vector<std::string> args = {"--device=18F46J50", "--config", hex.string()};
    const Outcome first = run(args);
    const long learnt = runs();
    const Outcome second = run(args);
    const long kept = runs();
    write("config/kalvo/gpasm-config.ini", "[18f46j50]\nstamp=x\nword=garbled\n");
    const Outcome third = run(args);
    ::setenv("PATH", path.c_str(), 1);

    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(first.out.find("Программа доходит"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("**** Проверка по устройству PIC18F46J50 ****\n\nОшибок не "
                             "обнаружено\n"),
              std::string::npos)
        << first.out;
    for (const char* line : {"CONFIG1L 0x00FFF8 = 0xE6\n",
                             "    WDTEN = OFF  ; Disabled - Controlled by SWDTEN bit\n",
                             "    PLLDIV = 5  ; Divide by 5 (20 MHz oscillator input)\n",
                             "CONFIG2L 0x00FFFA = 0xDD\n", "    OSC = HSPLL  ; HS+PLL, USB-HS+PLL\n",
                             "    DSWDTPS = K131  ; 1:131,072 (135 seconds)\n",
                             "CONFIG4L 0x00FFFE = 0xCC\n",
                             "    WPFP = PAGE_12  ; Write Protect Program Flash Page 12\n"})
        EXPECT_NE(first.out.find(line), std::string::npos) << line << first.out;
    EXPECT_GT(learnt, 0);
    EXPECT_EQ(kept, learnt) << "the second check asked gpasm again";
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(third.out, first.out);
    EXPECT_GT(runs(), kept) << "a garbled cache is learnt again";
    EXPECT_NE(readFile(m_dir / "config/kalvo/gpasm-config.ini").find("word=CONFIG1L FFF8"),
              std::string::npos);
}

// Without gpasm a J part's words are still configuration, shown with their values and why
// their settings are missing; the file passes.
TEST_F(DeviceRun, WithoutGpasmAJPartsWordsAreShownWithTheirValues) {
    const fs::path hex = assemble("18F46J50", " config WDTEN = OFF\n org 0\n nop\n");
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (m_dir / "nothing").c_str(), 1);
    const Outcome o = run({"--device=18F46J50", "--config", hex.string()});
    const Outcome json = run({"--device=18F46J50", "--config", "--json", hex.string()});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("CONFIG1L 0x00FFF8 = 0xEE\n        (значения настроек этого устройства "
                         "знает только gpasm: gpasm не найден"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("CONFIG4H 0x00FFFF = 0xF1\n"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("В файле нет слов конфигурации"), std::string::npos) << o.out;
    const Json j = Json::parse(json.out);
    ASSERT_EQ(j["config"].size(), 8u) << json.out;
    EXPECT_EQ(j["config"][0]["hexAddress"], 0xFFF8);
    EXPECT_EQ(j["config"][0]["value"], 0xEE);
    EXPECT_TRUE(j["config"][0]["settings"].empty());
}

// A 12F675 keeps its oscillator calibration in the last word of program memory: that word is
// program memory, and the program ends at word 0x3FF.
TEST_F(DeviceRun, The12F675sProgramMemoryEndsWithItsCalibrationWord) {
    const fs::path calibrated =
        assemble("12F675", " __config 0x31C4\n org 0\n nop\n org 0x3FF\n retlw 0x80\n");
    const Outcome o = run({"--device=12F675", calibrated.string()});
    EXPECT_EQ(o.exitCode, 0) << o.out;
    const fs::path large = assemble("12F675", " __config 0x31C4\n org 0x400\n nop\n", "large");
    const Outcome tooLarge = run({"--device=12F675", large.string()});
    EXPECT_EQ(tooLarge.exitCode, 1) << tooLarge.out;
    EXPECT_NE(tooLarge.out.find("    Программа доходит до адреса 0x000801 (слово 0x0400), а память "
                                "программ устройства кончается на 0x0007FF (слово 0x03FF)\n"),
              std::string::npos)
        << tooLarge.out;
}

TEST_F(DeviceRun, NamesAreAcceptedInEverySpellingAndUnknownOnesNameTheNearest) {
    const fs::path hex = assemble("16F877A", " __config 0x3F72\n org 0\n nop\n");
    for (const char* name : {"16F877A", "pic16f877a", "p16f877a", "PIC16F877A"}) {
        const Outcome o = run({std::string("--device=") + name, hex.string()});
        EXPECT_EQ(o.exitCode, 0) << name << o.err;
        EXPECT_NE(o.out.find("Устройство: PIC16F877A\n"), std::string::npos) << name;
    }
    for (const char* empty : {"--device=", "--device= "}) {
        const Outcome none = run({empty, hex.string()});
        EXPECT_EQ(none.exitCode, 2) << empty;
        EXPECT_EQ(none.out, "");
        EXPECT_NE(none.err.find("Try 'kalvo-check --help'"), std::string::npos) << none.err;
    }
    const Outcome unknown = run({"--device=16F877B", hex.string()});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("Неизвестное устройство: 16F877B; похожие: PIC16F877, PIC16F877A"),
              std::string::npos)
        << unknown.err;
}

// Code past the 1K words of a 16F84A lies in the family's program memory but not the device's.
TEST_F(DeviceRun, DataOutsideTheDeviceAndATooLargeProgramFailTheFile) {
    const fs::path hex =
        assemble("16F84A", " __config 0x3FF1\n org 0\n nop\n org 0x500\n nop\n nop\n");
    const Outcome family = run({hex.string()});
    EXPECT_EQ(family.exitCode, 0) << family.out;

    const Outcome o = run({"--device=16F84A", hex.string()});
    EXPECT_EQ(o.exitCode, 1) << o.out;
    EXPECT_NE(o.out.find("    Строка 3 пишет по адресу 0x000A00 (слово 0x0500), вне памяти "
                         "устройства\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("    Программа доходит до адреса 0x000A03 (слово 0x0501), а память "
                         "программ устройства кончается на 0x0007FF (слово 0x03FF)\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("При проверке найдено 2 ошибок"), std::string::npos) << o.out;

    const Outcome json = run({"--device=16F84A", "--json", hex.string()});
    EXPECT_EQ(json.exitCode, 1);
    const Json j = Json::parse(json.out);
    std::vector<Json> errors;
    for (const Json& f : j["findings"])
        if (f["severity"] == "error")
            errors.push_back(f);
    ASSERT_EQ(errors.size(), 2u) << json.out;
    EXPECT_EQ(errors[0]["kind"], "device-outside");
    EXPECT_EQ(errors[0]["lines"], Json::array({3}));
    EXPECT_EQ(errors[0]["addresses"], Json::array({0xA00}));
    EXPECT_EQ(errors[1]["kind"], "program-too-large");
    EXPECT_EQ(j["errors"], 2);
}

TEST_F(DeviceRun, MissingConfigurationWordsAreANote) {
    const fs::path hex =
        assemble("16F1827", " include <p16f1827.inc>\n"
                            " __config _CONFIG1, _FOSC_INTOSC & 0x3FFF\n org 0\n nop\n");
    const Outcome o = run({"--device=16F1827", hex.string()});
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(o.out.find("    В файле нет слов конфигурации: CONFIG2 (0x8008)\n"),
              std::string::npos)
        << o.out;
    const Json j = Json::parse(run({"--device=16F1827", "--json", hex.string()}).out);
    EXPECT_EQ(j["notes"], 1);
    EXPECT_EQ(j["passed"], true);
}

TEST_F(DeviceRun, WithoutADeviceTheGuessIsNamedAsOne) {
    // Some compilers sign the file with the part's name in a comment after the end record.
    const fs::path hex = assemble("16F877A", " __config 0x3F72\n org 0\n nop\n");
    fs::path signed_ = write("signed.hex", readFile(hex) + "; built for PIC16F877A\n");
    const Outcome o = run({"--config", signed_.string()});
    EXPECT_EQ(o.exitCode, 0) << o.out;
    EXPECT_NE(
        o.out.find("Устройство: PIC16F877A (предположение: названо в комментарии в строке 5)\n"),
        std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find("    FOSC = HS  ; HS oscillator\n"), std::string::npos) << o.out;
    const Json j = Json::parse(run({"--config", "--json", signed_.string()}).out);
    EXPECT_EQ(j["device"], "PIC16F877A");
    EXPECT_EQ(j["deviceGuessed"], true);
    EXPECT_EQ(j["deviceGuessLine"], 5);

    // A five-character name, as old compilers write it, is a name too.
    for (const char* name : {"16F84", "16F88"}) {
        const fs::path short_ = write("short.hex", readFile(hex) + "; device " + name + "\n");
        const Outcome guessed = run({"--config", short_.string()});
        EXPECT_NE(guessed.out.find("Устройство: PIC" + std::string(name) +
                                   " (предположение: названо в комментарии в строке 5)\n"),
                  std::string::npos)
            << guessed.out;
    }

    const fs::path pic18 = assemble("18F452", " config OSC = HS\n org 0\n nop\n", "p18");
    const Outcome family = run({"--config", pic18.string()});
    EXPECT_EQ(family.exitCode, 0);
    EXPECT_NE(family.out.find("Устройство не указано; по адресам файла: PIC18 (16-битные слова) "
                              "(предположение)\n"),
              std::string::npos)
        << family.out;
    EXPECT_NE(family.out.find("Устройство неизвестно: укажите --device=ИМЯ"), std::string::npos);
}

TEST_F(DeviceRun, MissingOrDamagedDeviceDataIsReportedAndNothingIsChecked) {
    const fs::path hex = assemble("16F877A", " __config 0x3F72\n org 0\n nop\n");
    const Outcome missing =
        run({"--device=16F877A", "--device-data=" + (m_dir / "none").string(), hex.string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("пакет Debian gputils"), std::string::npos) << missing.err;

    // The header is a FIFO nobody writes to: the check must not wait for it.
    fs::create_directories(m_dir / "data/header");
    fs::create_directories(m_dir / "data/lkr");
    ASSERT_EQ(::mkfifo((m_dir / "data/header/p16f877a.inc").c_str(), 0600), 0);
    write("data/lkr/16f877a_g.lkr", "CODEPAGE NAME=page START=0x0 END=0x1FFF\n");
    const Outcome damaged =
        run({"--device=16F877A", "--device-data=" + (m_dir / "data").string(), hex.string()});
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_NE(damaged.err.find("Данные устройства недоступны: PIC16F877A: "), std::string::npos)
        << damaged.err;

    // Without the data the rest of the check works as before.
    const Outcome plain = run({"--device-data=" + (m_dir / "none").string(), hex.string()});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
}

} // namespace
