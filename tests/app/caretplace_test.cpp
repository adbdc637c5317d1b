// The caret's place on the chip in the status bar, and the address index under edits and undo.
#include "app/caretplacefield.h"
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "editor/documentaddresses.h"
#include "editor/editorfind.h"
#include "hexrecord.h"
#include "ui/statusfields.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QUrl>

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

// Where a byte address is written, over records that wrap, run past 64 KiB, stand after blanks
// or in lower case, and lines no record at all: the quick look at each line must not skip the one.
TEST_F(CaretPlaceTest, FindsTheByteOfAnAddressWhereverItsRecordStands) {
    startActive();
    using test::record;
    const std::string doc = record(0, 0x0000, {1, 2, 3, 4}) +     // 0
                            "  " + record(0, 0x0010, {5, 6}) +    // 1: after blanks
                            ":04002000a1b2c3d4f2\n" +             // 2: lower case
                            "junk\n" +                            // 3
                            ":0Z003000FF\n" +                     // 4: broken count
                            record(2, 0x0000, {0x10, 0x00}) +     // 5: segment 0x10000
                            record(0, 0xFFFE, {7, 8, 9, 10}) +    // 6: wraps to 0x10000
                            record(4, 0x0000, {0x00, 0x02}) +     // 7: linear 0x20000
                            record(0, 0xFFFE, {11, 12, 13, 14}) + // 8: runs to 0x30001
                            ":00000001FF\n";
    setText(doc);
    const struct {
        std::uint32_t address;
        int line; // -1: nowhere
        int byte; // index of the data byte
    } rows[] = {{0x0002, 0, 2},  {0x0011, 1, 1},  {0x0023, 2, 3},  {0x1FFFF, 6, 1},
                {0x10000, 6, 2}, {0x10001, 6, 3}, {0x2FFFE, 8, 0}, {0x30001, 8, 3},
                {0x0030, -1, 0}, {0x30002, -1, 0}};
    for (const auto& row : rows) {
        const auto at = addresses().positionOfByteAddress(row.address);
        if (row.line < 0) {
            EXPECT_EQ(at, std::nullopt) << std::hex << row.address;
            continue;
        }
        const long start = lineStart(row.line);
        const long colon = row.line == 1 ? 2 : 0;
        EXPECT_EQ(at, std::optional<long>(start + colon + 9 + 2 * row.byte))
            << std::hex << row.address;
    }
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

// ---- files opened from disk -------------------------------------------------------------

// gpasm's own builds: a PIC18 file whose ID and configuration records follow 04 records, and an
// enhanced mid-range file known as such only by its configuration word at byte 0x1000E.
const char* const kPic18Source = "\tprocessor 18f4550\n"
                                 "\tconfig WDT = OFF, LVP = OFF\n"
                                 "\torg 0\n\tgoto start\n"
                                 "\torg 0x30\nstart:\n\tmovlw 0x12\n\tbra start\n"
                                 "\torg 0x200000\n\tdb 0x11, 0x22, 0x33, 0x44\n"
                                 "\tend\n";
const char* const kEnhancedSource = "\tprocessor 16f1938\n"
                                    "\t__config 0x8007, 0x3FE4\n"
                                    "\torg 0\n\tmovlb 2\n\tmovlp 2\n"
                                    "\tend\n";

// The ways a whole file reaches a tab; each must leave the tab as if the text had been typed.
enum class OpenWay { IntoTheEmptyTab, IntoANewTab, RecentFile, Dropped };

std::string OpenWayName(OpenWay way) {
    switch (way) {
    case OpenWay::IntoTheEmptyTab:
        return "IntoTheEmptyTab";
    case OpenWay::IntoANewTab:
        return "IntoANewTab";
    case OpenWay::RecentFile:
        return "RecentFile";
    case OpenWay::Dropped:
        return "Dropped";
    }
    return {};
}

class OpenedFileTest : public CaretPlaceTest, public ::testing::WithParamInterface<OpenWay> {
protected:
    void open(const std::string& path) {
        switch (GetParam()) {
        case OpenWay::IntoTheEmptyTab:
            // A fresh, empty, unmodified tab is reused.
            window().commands().menuAction(MenuCommand::New)->trigger();
            window().documents().OpenDocument(path);
            break;
        case OpenWay::IntoANewTab:
            sci().ptr(B::SCI_APPENDTEXT, 1, "x"); // modified: kept
            window().documents().OpenDocument(path);
            break;
        case OpenWay::RecentFile:
            window().documents().OpenDocument(path);
            window().commands().menuAction(MenuCommand::New)->trigger();
            window().documents().CloseTab(tabs().FindTabByPath(path));
            window().commands().menuAction(MenuCommand::RecentFirst)->trigger();
            break;
        case OpenWay::Dropped: {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(test::qs(path))});
            QWidget* target = editor()->viewport();
            const QPoint at(target->width() / 2, target->height() / 2);
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &drop);
            break;
        }
        }
    }

    // Assembles `source` with gpasm into the scratch directory; empty when it failed.
    std::string assemble(const std::string& name, const char* source) {
        const std::string asmPath = makeFile(name + ".asm", source);
        const std::string hexPath = dir.file(name + ".hex");
        QProcess gpasm;
        gpasm.start("gpasm", QStringList{"-q", "-o", test::qs(hexPath), test::qs(asmPath)});
        if (!gpasm.waitForFinished(30000) || gpasm.exitStatus() != QProcess::NormalExit ||
            gpasm.exitCode() != 0) {
            ADD_FAILURE() << "gpasm (Debian gputils) did not build " << name << ": "
                          << gpasm.readAllStandardError().toStdString();
            return {};
        }
        return hexPath;
    }
    // Caret on the data character `column` of the line that reads `line`.
    bool caretOnRecordShows(const std::string& record, int column, const QString& expected) {
        const std::string all(EditorText(editor()));
        const size_t at = all.find(record);
        if (at == std::string::npos) {
            ADD_FAILURE() << record << " is not in the document";
            return false;
        }
        sci()(B::SCI_GOTOPOS, std::uintptr_t(at + size_t(column)));
        return QTest::qWaitFor([&] { return place() == expected; }, 2000);
    }
    // Ctrl+Shift+G with a byte address; the caret's line and column, or -1 when refused.
    std::pair<int, int> goToByte(const char* value) {
        sci()(B::SCI_GOTOPOS, 0);
        prompts.clearRecord();
        prompts.enterValue(value, 0);
        QTest::keySequence(QApplication::focusWidget(),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G));
        const auto boxes = prompts.valueBoxes();
        if (boxes.size() != 1 || !boxes[0].valueProblem.empty())
            return {-1, -1};
        const long caret = sci()(B::SCI_GETCURRENTPOS);
        return {int(sci()(B::SCI_LINEFROMPOSITION, std::uintptr_t(caret))),
                int(sci()(B::SCI_GETCOLUMN, std::uintptr_t(caret)))};
    }
};

TEST_P(OpenedFileTest, ChipViewOfAGpasmBuildIsRightAtOnce) {
    startActive();
    const std::string pic18 = assemble("p18", kPic18Source);
    const std::string enhanced = assemble("enh", kEnhancedSource);
    ASSERT_FALSE(pic18.empty() || enhanced.empty());

    // 14-bit words: the enhanced set from the first word on.
    open(enhanced);
    ASSERT_EQ(tabs().tab(tabs().currentIndex()).path, enhanced);
    EXPECT_TRUE(caretOnRecordShows(":0400000022008231", 9, "0x0000 сл.0x0000 Прогр.: MOVLB 0x02"))
        << place().toStdString();
    EXPECT_TRUE(caretOnRecordShows(":0400000022008231", 13, "0x0002 сл.0x0001 Прогр.: MOVLP 0x02"))
        << place().toStdString();
    EXPECT_TRUE(caretOnRecordShows(":02000E00E43F", 9, "0x1000E сл.0x8007 Конфиг.: 0x3FE4"))
        << place().toStdString();

    // 16-bit words: the ID and configuration records under their 04 records, a byte each.
    session->preferences().HEX_DataFormat = 1;
    open(pic18);
    ASSERT_EQ(tabs().tab(tabs().currentIndex()).path, pic18);
    EXPECT_TRUE(caretOnRecordShows(":0400000011223344", 9, "0x200000 ID: 0x11"))
        << place().toStdString();
    EXPECT_TRUE(caretOnRecordShows(":0400000000051F1E", 11, "0x300001 Конфиг.: 0x05"))
        << place().toStdString();
    EXPECT_TRUE(caretOnRecordShows(":04003000120EFED7", 9, "0x000030 Прогр.: MOVLW 0x12"))
        << place().toStdString();
    // Lines 3 and 5 set the ID and configuration pages (0-based).
    EXPECT_EQ(goToByte("300000"), std::make_pair(6, 9));
    EXPECT_EQ(goToByte("200003"), std::make_pair(4, 15));
    EXPECT_EQ(goToByte("31"), std::make_pair(2, 11));
}

INSTANTIATE_TEST_SUITE_P(Ways, OpenedFileTest,
                         ::testing::Values(OpenWay::IntoTheEmptyTab, OpenWay::IntoANewTab,
                                           OpenWay::RecentFile, OpenWay::Dropped),
                         [](const auto& info) { return OpenWayName(info.param); });

// The command line's file is opened the same way, before the first paint.
TEST_F(CaretPlaceTest, FileFromTheCommandLineIsIndexed) {
    const std::string path =
        makeFile("cl.hex", ":020000040020DA\n:0400000011223344E2\n:00000001FF\n");
    writeSettings("[Pref_HEX]\nHEX_DataFormat = 1\n");
    session = std::make_unique<Session>(prompts, settings);
    ASSERT_TRUE(session->start({path}));
    QApplication::setActiveWindow(session->window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(session->window()));
    ASSERT_EQ(tabs().tab(tabs().currentIndex()).path, path);
    EXPECT_TRUE(caretShows(1, 9, "0x200000 ID: 0x11")) << place().toStdString();
}

// A screen reader started after the editor was shown reads the document, its caret and the
// status fields; before that the editor answers with the plain interface that counts nothing.
TEST_F(CaretPlaceTest, AScreenReaderStartedLaterReadsTheDocument) {
    startActive();
    const std::string text = ":020000040020DA\n:0400000011223344E2\n:00000001FF\n";
    ASSERT_TRUE(window().documents().OpenDocument(makeFile("read.hex", text)));
    session->preferences().HEX_DataFormat = 1;
    ASSERT_TRUE(caretShows(1, 11, "0x200001 ID: 0x22")) << place().toStdString();
    QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(editor());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->textInterface(), nullptr);

    QAccessible::setActive(true);
    struct Inactive {
        ~Inactive() { QAccessible::setActive(false); }
    } restore;
    QAccessibleInterface* full = QAccessible::queryAccessibleInterface(editor());
    ASSERT_NE(full, nullptr);
    QAccessibleTextInterface* reader = full->textInterface();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(0, reader->characterCount()).toStdString(), text);
    // The caret as it moves, and the field that tells where it is.
    ASSERT_TRUE(caretShows(1, 13, "0x200002 ID: 0x33")) << place().toStdString();
    EXPECT_EQ(reader->cursorPosition(), int(lineStart(1) + 13));
    QAccessibleInterface* field =
        QAccessible::queryAccessibleInterface(window().caretPlace().label());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), "0x200002 ID: 0x33");
    // Editors made from now on are read in full at once.
    window().commands().menuAction(MenuCommand::New)->trigger();
    QAccessibleInterface* fresh = QAccessible::queryAccessibleInterface(editor());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->textInterface(), nullptr);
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
