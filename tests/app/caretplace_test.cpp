// The caret's place on the chip in the status bar, and the address index under edits and undo.
#include "app/caretplacefield.h"
#include "app/statusfields.h"
#include "hex/documentaddresses.h"
#include "windowfixture.h"

#include <QLabel>
#include <QStatusBar>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

// Line 0 lies before any extended address, line 2 after an 04 record, line 4 after an 02 one.
const char* const kDocument = ":04000000FF3F831625\n" // 0: words 0x3FFF, 0x1683
                              ":020000040001F9\n"     // 1: linear 0x10000
                              ":0400000001020304F2\n" // 2
                              ":020000021000EC\n"     // 3: segment 0x10000
                              ":02FFFF00AA5501\n"     // 4: wraps to 0x10000
                              ":00000001FF\n";

class CaretPlaceTest : public test::WindowTest {
protected:
    QString place() { return window().caretPlace().label()->text(); }
    long lineStart(int line) { return sci()(B::SCI_POSITIONFROMLINE, std::uintptr_t(line)); }
    // Caret on the data character `column` of `line`; waits until the field shows `expected`.
    bool caretShows(int line, int column, const QString& expected) {
        sci()(B::SCI_GOTOPOS, std::uintptr_t(lineStart(line) + column));
        return QTest::qWaitFor([&] { return place() == expected; }, 2000);
    }
    void setText(const std::string& text) { sci().ptr(B::SCI_SETTEXT, 0, text.c_str()); }
    DocumentAddresses& addresses() { return *DocumentAddresses::of(editor()); }
};

TEST_F(CaretPlaceTest, ShowsAddressWordRegionAndMeaningOfTheCaretByte) {
    startActive();
    setText(kDocument);
    EXPECT_TRUE(caretShows(0, 11, "0x0001 сл.0x0000 Прогр.: ADDLW 0xFF")) << place().toStdString();
    EXPECT_TRUE(caretShows(0, 13, "0x0002 сл.0x0001 Прогр.: BSF 0x03, 5")) << place().toStdString();
    EXPECT_TRUE(caretShows(2, 9, "0x10000 сл.0x8000 Вне памяти")) << place().toStdString();
    EXPECT_TRUE(caretShows(4, 11, "0x10000 сл.0x8000 Вне памяти")) << place().toStdString();
    // Off the data bytes: the address field, the checksum, a non-data record.
    EXPECT_TRUE(caretShows(2, 3, ""));
    EXPECT_TRUE(caretShows(2, 17, ""));
    EXPECT_TRUE(caretShows(1, 9, ""));
    // A selection names no single byte.
    sci()(B::SCI_SETSEL, std::uintptr_t(lineStart(0) + 9), lineStart(0) + 12);
    EXPECT_TRUE(QTest::qWaitFor([&] { return place().isEmpty(); }));
    // Both bytes of an EEPROM word show its one EEPROM byte, the low one.
    setText(":024202005A0060\n:00000001FF\n");
    EXPECT_TRUE(caretShows(0, 9, "0x4202 сл.0x2101 EEPROM: 0x5A")) << place().toStdString();
    EXPECT_TRUE(caretShows(0, 11, "0x4203 сл.0x2101 EEPROM: 0x5A")) << place().toStdString();
}

TEST_F(CaretPlaceTest, AddressesFollowAddedAndRemovedExtendedRecordsAndUndo) {
    startActive();
    setText(kDocument);
    ASSERT_EQ(addresses().byteAddressAt(lineStart(2) + 9), 0x10000u);

    // A 04 record typed above line 0 moves every address of it.
    sci()(B::SCI_GOTOPOS, 0);
    sci().ptr(B::SCI_REPLACESEL, 0, ":020000040030CA\n");
    EXPECT_EQ(addresses().byteAddressAt(lineStart(1) + 9), 0x300000u);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(3) + 9), 0x10000u);
    EXPECT_TRUE(caretShows(1, 9, "0x300000 сл.0x180000 Вне памяти")) << place().toStdString();

    // Deleting the 04 record of line 2 puts line 3 under the new one at the top.
    const long from = lineStart(2);
    sci()(B::SCI_DELETERANGE, std::uintptr_t(from), lineStart(3) - from);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(2) + 9), 0x300000u);

    // Breaking a record's type and fixing it again.
    sci()(B::SCI_SETTARGETRANGE, std::uintptr_t(lineStart(0) + 8), lineStart(0) + 9);
    sci().ptr(B::SCI_REPLACETARGET, 1, "5");
    EXPECT_EQ(addresses().byteAddressAt(lineStart(1) + 9), 0x0u);

    // Undo brings every step back.
    sci()(B::SCI_UNDO);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(1) + 9), 0x300000u);
    sci()(B::SCI_UNDO);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(3) + 9), 0x10000u);
    sci()(B::SCI_UNDO);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(0) + 9), 0x0u);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(2) + 9), 0x10000u);
    EXPECT_EQ(addresses().index().entries().size(), 2u);

    // Where an address is: the first character of its byte.
    EXPECT_EQ(addresses().positionOfByteAddress(0x10001), lineStart(2) + 11);
    EXPECT_EQ(addresses().positionOfByteAddress(0x2), lineStart(0) + 13);
    EXPECT_EQ(addresses().positionOfByteAddress(0x10004), std::nullopt);

    // Lines split by CR LF, by CR alone and by LF, as the control splits them, in one load.
    setText(":0400000001020304F2\r\n:020000040002F8\r:0400000001020304F2\n:020000040003F7\r\n"
            ":0400000001020304F2");
    EXPECT_EQ(addresses().byteAddressAt(lineStart(0) + 9), 0x0u);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(2) + 9), 0x20000u);
    EXPECT_EQ(addresses().byteAddressAt(lineStart(4) + 9), 0x30000u);
}

TEST_F(CaretPlaceTest, EnhancedPartsAndPic18ReadTheirOwnInstructionSets) {
    startActive();
    // Word 0x3100 at word 0: classic MOVLW, enhanced ADDFSR; the configuration word at byte
    // 0x1000E shows an enhanced part.
    const std::string classic = ":020000000031CD\n:00000001FF\n";
    setText(classic);
    EXPECT_TRUE(caretShows(0, 9, "0x0000 сл.0x0000 Прогр.: MOVLW 0x00")) << place().toStdString();
    setText(":020000000031CD\n:020000040001F9\n:02000E00FF3FB2\n:00000001FF\n");
    EXPECT_TRUE(caretShows(0, 9, "0x0000 сл.0x0000 Прогр.: ADDFSR FSR0, 0"))
        << place().toStdString();
    EXPECT_TRUE(caretShows(2, 11, "0x1000F сл.0x8007 Конфиг.: 0x3FFF")) << place().toStdString();
    // Removing the configuration record turns the file back into a classic part's.
    const long from = lineStart(2);
    sci()(B::SCI_DELETERANGE, std::uintptr_t(from), lineStart(3) - from);
    EXPECT_TRUE(caretShows(0, 9, "0x0000 сл.0x0000 Прогр.: MOVLW 0x00")) << place().toStdString();

    // Under FFFF: PIC18, a two-word GOTO read across two records.
    session->preferences().HEX_DataFormat = 1;
    setText(":0200000012EFFD\n:0200020034F0D8\n:00000001FF\n");
    EXPECT_TRUE(caretShows(0, 9, "0x000000 Прогр.: GOTO 0x006824")) << place().toStdString();
}

// At the default window width the field shows its whole text, inside the bar, covering none of
// the four fields before it, with the widest texts of both word formats.
TEST_F(CaretPlaceTest, FieldIsWholeAndApartAtTheDefaultWidth) {
    startActive();
    ASSERT_EQ(window().width(), WindowGeometry{}.W);
    const QLabel* label = window().caretPlace().label();
    const auto apart = [&] {
        if (!label->isVisible() || !window().statusBar()->rect().contains(label->geometry()) ||
            label->contentsRect().width() < label->fontMetrics().horizontalAdvance(place()))
            return false;
        for (int f : {StatusField::Caret, StatusField::TabNumber, StatusField::Divider}) {
            if (window().status().label(f)->geometry().intersects(label->geometry()))
                return false;
        }
        return true;
    };
    // An enhanced part's ADDFSR at the last program word.
    setText(":02FFFE00603170\n:020000040001F9\n:02000E00FF3FB2\n:00000001FF\n");
    ASSERT_TRUE(caretShows(0, 11, "0xFFFF сл.0x7FFF Прогр.: ADDFSR FSR1, -32"))
        << place().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(apart)) << label->width() << " " << label->sizeHint().width();

    session->preferences().HEX_DataFormat = 1;
    setText(":020000040001F9\n:04FFFC0000C080F9C8\n:00000001FF\n");
    ASSERT_TRUE(caretShows(1, 11, "0x01FFFD Прогр.: MOVFF 0x000, 0x980")) << place().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(apart)) << label->width() << " " << label->sizeHint().width();
}

} // namespace
} // namespace kalvo
