// kalvo-check --device and --config on files that gpasm builds: configuration words by name,
// data outside the device, a program too large, missing configuration, the guessed device, and
// device data that is missing or damaged.
#include "checkrun.h"

#include <nlohmann/json.hpp>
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

TEST_F(DeviceRun, NamesAreAcceptedInEverySpellingAndUnknownOnesNameTheNearest) {
    const fs::path hex = assemble("16F877A", " __config 0x3F72\n org 0\n nop\n");
    for (const char* name : {"16F877A", "pic16f877a", "p16f877a", "PIC16F877A"}) {
        const Outcome o = run({std::string("--device=") + name, hex.string()});
        EXPECT_EQ(o.exitCode, 0) << name << o.err;
        EXPECT_NE(o.out.find("Устройство: PIC16F877A\n"), std::string::npos) << name;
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
