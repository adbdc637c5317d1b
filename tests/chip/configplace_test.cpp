// The caret's place field names the settings of a configuration word when a comment of the
// document names the device.
#include "app/caretplacefield.h"
#include "windowfixture.h"

#include <QLabel>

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
        return QTest::qWaitFor([&] { return field()->text() == test::qs(expected); }, 2000);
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

} // namespace
} // namespace kalvo
