// The caret's place field names the settings of a configuration word when a comment of the
// document names the device: classic parts, PIC18 registers that are a byte each, and a J part
// whose configuration words at the end of program memory gpasm teaches in the background.
#include "app/caretplacefield.h"
#include "chip/configplace.h"
#include "windowfixture.h"

#include <QLabel>
#include <QProcess>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

class ConfigPlaceTest : public test::WindowTest {
protected:
    QLabel* field() { return window().caretPlace().label(); }
    void setText(const std::string& text) { sci().ptr(B::SCI_SETTEXT, 0, text.c_str()); }
    bool caretShows(int line, int column, const std::string& expected) {
        const long start = sci()(B::SCI_POSITIONFROMLINE, std::uintptr_t(line));
        sci()(B::SCI_GOTOPOS, std::uintptr_t(start + column));
        return QTest::qWaitFor([&] { return field()->text() == test::qs(expected); }, 10000);
    }
    // gpasm's build of `source`, with `comment` above its records, opened from disk.
    void openBuilt(const std::string& source, const std::string& comment) {
        const std::string asmFile = makeFile("built.asm", source);
        const std::string hexFile = dir.file("built.hex");
        QProcess gpasm;
        gpasm.start("gpasm", QStringList{"-q", "-o", test::qs(hexFile), test::qs(asmFile)});
        ASSERT_TRUE(gpasm.waitForFinished(30000) && gpasm.exitStatus() == QProcess::NormalExit &&
                    gpasm.exitCode() == 0)
            << "gpasm (Debian gputils) did not build the file";
        std::string records;
        ASSERT_TRUE(test::ReadBytes(hexFile, records));
        const std::string path = makeFile("built-named.hex", comment + "\n" + records);
        ASSERT_TRUE(window().documents().OpenDocument(path));
    }
    // The line holding `head` (a record's start), 0-based.
    int lineOf(const std::string& head) {
        const std::string all(static_cast<std::size_t>(sci()(B::SCI_GETLENGTH)), '\0');
        sci().ptr(B::SCI_GETTEXT, all.size() + 1, const_cast<char*>(all.data()));
        const std::size_t at = all.find(head);
        EXPECT_NE(at, std::string::npos) << head << " not in\n" << all;
        return at == std::string::npos ? -1 : static_cast<int>(sci()(B::SCI_LINEFROMPOSITION, at));
    }
};

TEST_F(ConfigPlaceTest, NamesTheSettingsOfTheWordUnderTheCaret) {
    startActive();
    const std::string body = ":020000000000FE\n:02400E00723FFF\n:00000001FF\n";
    setText("; built for PIC16F877A\n" + body);
    EXPECT_TRUE(caretShows(2, 9,
                           "0x400E сл.0x2007 Конфиг.: 0x3F72 PIC16F877A? CONFIG: FOSC=HS "
                           "WDTE=OFF PWRTE=ON BOREN=ON …"))
        << field()->text().toStdString();
    const std::string tip = field()->toolTip().toStdString();
    EXPECT_NE(tip.find("\nLVP = OFF (RB3 is digital I/O, HV on MCLR must be used for programming)"),
              std::string::npos)
        << tip;
    EXPECT_NE(tip.find("\nCP = OFF (Code protection off)"), std::string::npos) << tip;
    // From the high byte's second digit too, and with the word split over two records.
    EXPECT_TRUE(caretShows(2, 12,
                           "0x400F сл.0x2007 Конфиг.: 0x3F72 PIC16F877A? CONFIG: FOSC=HS "
                           "WDTE=OFF PWRTE=ON BOREN=ON …"))
        << field()->text().toStdString();
    setText("; PIC16F877A\n:01400E00723F\n:01400F003F71\n:00000001FF\n");
    EXPECT_TRUE(caretShows(2, 10,
                           "0x400F сл.0x2007 Конфиг.: 0x3F72 PIC16F877A? CONFIG: FOSC=HS "
                           "WDTE=OFF PWRTE=ON BOREN=ON …"))
        << field()->text().toStdString();
    setText("; built for PIC16F877A\n" + body);
    // A program word names no settings.
    EXPECT_TRUE(caretShows(1, 9, "0x0000 сл.0x0000 Прогр.: NOP")) << field()->text().toStdString();

    // Without a device named, the word is only its value. A comment after the end record names
    // one too; bit 7 clear matches neither code protection option of a 16F84A.
    setText(body);
    EXPECT_TRUE(caretShows(1, 9, "0x400E сл.0x2007 Конфиг.: 0x3F72"))
        << field()->text().toStdString();
    setText(body + "; PIC16F84A\n");
    EXPECT_TRUE(caretShows(1, 11,
                           "0x400F сл.0x2007 Конфиг.: 0x3F72 PIC16F84A? CONFIG: FOSC=HS "
                           "WDTE=OFF PWRTE=ON CP=нет такого значения"))
        << field()->text().toStdString();
}

// PIC18 configuration registers are a byte each: CONFIG1H, written by gpasm without the
// CONFIG1L before it, is its own byte, never "?".
TEST_F(ConfigPlaceTest, Pic18ConfigurationRegistersAreBytes) {
    startActive();
    session->preferences().HEX_DataFormat = 1; // 16-bit words
    openBuilt("\tprocessor 18f452\n\tconfig OSC = HS, WDT = OFF\n\torg 0\n\tnop\n\tend\n",
              "; PIC18F452");
    const int line = lineOf(":03000100"); // CONFIG1H to CONFIG2H from 0x300001
    ASSERT_GE(line, 0);
    EXPECT_TRUE(caretShows(line, 9, "0x300001 Конфиг.: 0x22 PIC18F452? CONFIG1H: OSC=HS OSCS=OFF"))
        << field()->text().toStdString();
    EXPECT_TRUE(caretShows(line, 13,
                           "0x300003 Конфиг.: 0x0E PIC18F452? CONFIG2H: WDT=OFF WDTPS=128"))
        << field()->text().toStdString();
}

// A J part's configuration words lie at the end of its program memory: at the caret they are
// configuration, not an instruction, with their settings once gpasm has taught them (in the
// background, so the window answers meanwhile).
TEST_F(ConfigPlaceTest, AJPartsConfigurationWordIsConfigurationWithItsSettings) {
    startActive();
    ASSERT_TRUE(ConfigLearner::instance());
    openBuilt("\tprocessor 18f46j50\n\tconfig WDTEN = OFF, PLLDIV = 5, OSC = HSPLL\n"
              "\torg 0\n\tnop\n\tend\n",
              "; PIC18F46J50");
    const int line = lineOf(":08FFF800");
    ASSERT_GE(line, 0);
    EXPECT_TRUE(caretShows(line, 9,
                           "0x00FFF8 Конфиг.: 0xE6 PIC18F46J50? CONFIG1L: WDTEN=OFF PLLDIV=5 "
                           "STVREN=ON XINST=ON …"))
        << field()->text().toStdString();
    EXPECT_FALSE(ConfigLearner::instance()->busy());
    const std::string tip = field()->toolTip().toStdString();
    EXPECT_NE(tip.find("\nWDTEN = OFF (Disabled - Controlled by SWDTEN bit)"), std::string::npos)
        << tip;
    EXPECT_TRUE(caretShows(line, 13, "0x00FFFA Конфиг.: 0xDD PIC18F46J50? CONFIG2L: OSC=HSPLL "
                                     "T1DIG=ON LPT1OSC=OFF FCMEN=ON …"))
        << field()->text().toStdString();
}

} // namespace
} // namespace kalvo
