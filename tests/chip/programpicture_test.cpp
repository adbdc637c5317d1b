// The picture of program memory in the memory-map panel, on the real main window: clicks and keys
// that lead to a block's first record, cells that lead nowhere, edits followed, what a screen
// reader hears, and a gpasm build opened from disk.
#include "chip/memorymappanel.h"
#include "chip/programpicture.h"
#include "editor/editorfind.h"
#include "hexrecord.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QToolTip>
#include <QTreeWidget>
#include <set>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

using test::record;

class ProgramPictureTest : public test::WindowTest {
protected:
    MemoryMapPanel* panel() { return window().findChild<MemoryMapPanel*>(); }
    ProgramPicture* picture() { return panel()->picture(); }
    void setText(const std::string& text) { sci().ptr(B::SCI_SETTEXT, 0, text.c_str()); }
    // The panel shown and its map built.
    bool showMap() {
        if (!panel()->isVisible())
            QTest::keyClick(editor(), Qt::Key_M, Qt::ControlModifier);
        return QTest::qWaitFor(
            [&] { return panel()->isVisible() && panel()->map() && !panel()->building(); }, 5000);
    }
    int caretLine() {
        return static_cast<int>(sci()(B::SCI_LINEFROMPOSITION, sci()(B::SCI_GETCURRENTPOS)));
    }
    void caretTo(int line) { sci()(B::SCI_GOTOPOS, sci()(B::SCI_POSITIONFROMLINE, line)); }
    int cellOf(std::uint64_t address) { return picture()->picture().cellAt(address).value_or(-1); }
    CellUse use(int cell) {
        return picture()->picture().cells.at(static_cast<std::size_t>(cell)).use;
    }
    void click(int cell) {
        QTest::mouseClick(picture(), Qt::LeftButton, {}, picture()->cellRect(cell).center());
    }
    QString accessible(QAccessible::Text what) {
        return QAccessible::queryAccessibleInterface(picture())->text(what);
    }
};

TEST_F(ProgramPictureTest, ClicksAndKeysLeadToTheFirstRecordOfTheBlock) {
    startActive();
    const std::string text = "; PIC16F877A\n" +
                             record(0, 0x0000, std::vector<int>(16, 0x11)) + // line 1
                             record(0, 0x0010, std::vector<int>(16, 0x22)) + // line 2, same block
                             record(0, 0x0800, {0xFF, 0x3F}) +               // line 3
                             record(0, 0x400E, {0x72, 0x3F}) + // configuration: not drawn
                             ":00000001FF\n";
    setText(text);
    ASSERT_TRUE(showMap());
    ASSERT_TRUE(picture()->isVisible());
    ASSERT_FALSE(picture()->stale());
    // Between the device's name and the list.
    EXPECT_LT(picture()->geometry().bottom(), panel()->tree()->geometry().top());
    EXPECT_GT(picture()->geometry().top(), panel()->deviceLabel()->geometry().top());
    // 8 K words in 32-byte cells, 32 to a row.
    ASSERT_EQ(picture()->picture().cellBytes, 32u);
    ASSERT_EQ(picture()->picture().columns, 32);
    const int first = cellOf(0x0000);
    const int second = cellOf(0x0800);
    ASSERT_EQ(second, 64);
    EXPECT_EQ(use(first), CellUse::Full);
    EXPECT_EQ(use(second), CellUse::Partly);
    EXPECT_EQ(use(1), CellUse::Empty);
    // A 14-bit part's picture speaks in program words, as its addresses do.
    EXPECT_EQ(picture()->cellText(second),
              test::qs("0x0400–0x040F: занято 1 из 16 сл.\nблок 0x0400–0x0400, строка 4"));
    EXPECT_EQ(picture()->cellText(1), test::qs("0x0010–0x001F: свободно"));
    // The cells are as wide as the panel lets them be and never past its edge.
    EXPECT_GE(picture()->cellRect(0).width(), 4);
    EXPECT_LE(picture()->cellRect(511).right(), picture()->width());
    EXPECT_EQ(picture()->cellAt(picture()->cellRect(second).center()), second);

    EXPECT_EQ(accessible(QAccessible::Name), test::qs("Программная память"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picture())->role(), QAccessible::Chart);
    EXPECT_TRUE(accessible(QAccessible::Description)
                    .startsWith(test::qs("Занято 17 из 8192 сл., блоков: 2; клетка — 16 сл.")))
        << accessible(QAccessible::Description).toStdString();

    // A click on a used cell: the caret on the block's first record, the editor in focus.
    QSignalSpy chosen(picture(), &ProgramPicture::blockChosen);
    click(second);
    EXPECT_EQ(caretLine(), 3);
    EXPECT_TRUE(editor()->hasFocus());
    click(first);
    EXPECT_EQ(caretLine(), 1);
    // A click on an empty cell leads nowhere.
    caretTo(4);
    click(1);
    click(cellOf(0x2000));
    EXPECT_EQ(caretLine(), 4);
    EXPECT_EQ(chosen.count(), 2);

    // The keys: Shift+Tab from the list reaches the picture, the arrows move the current cell,
    // Enter and Space go where a click goes.
    panel()->tree()->setFocus();
    QTest::keyClick(panel()->tree(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(picture()->hasFocus());
    QTest::keyClick(picture(), Qt::Key_Home);
    QTest::keyClick(picture(), Qt::Key_Down);
    QTest::keyClick(picture(), Qt::Key_Down);
    EXPECT_EQ(picture()->currentCell(), second);
    EXPECT_TRUE(accessible(QAccessible::Description).endsWith(picture()->cellText(second)))
        << "a screen reader hears the current cell";
    QTest::keyClick(picture(), Qt::Key_Return);
    EXPECT_EQ(caretLine(), 3);
    picture()->setFocus();
    QTest::keyClick(picture(), Qt::Key_Up);
    QTest::keyClick(picture(), Qt::Key_Up);
    QTest::keyClick(picture(), Qt::Key_Up); // stays in the first row
    QTest::keyClick(picture(), Qt::Key_Right);
    EXPECT_EQ(picture()->currentCell(), 1);
    caretTo(4);
    QTest::keyClick(picture(), Qt::Key_Space); // an empty cell
    EXPECT_EQ(caretLine(), 4);
    QTest::keyClick(picture(), Qt::Key_Left);
    QTest::keyClick(picture(), Qt::Key_Left); // stays on the first cell
    QTest::keyClick(picture(), Qt::Key_Space);
    EXPECT_EQ(caretLine(), 1);

    // An edit far away: the picture follows, and while the map is built again nothing leads to
    // the old lines.
    const int far = cellOf(0x3F00);
    ASSERT_EQ(use(far), CellUse::Empty);
    caretTo(4);
    sci().ptr(B::SCI_REPLACESEL, 0, record(0, 0x3F00, std::vector<int>(8, 0)).c_str());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !picture()->stale() && use(far) == CellUse::Partly; }, 5000));
    EXPECT_TRUE(picture()->isVisible());
    EXPECT_EQ(picture()->picture().blocks.size(), 3u);
    click(far);
    EXPECT_EQ(caretLine(), 4);

    // A document naming no device: no picture.
    setText(record(0, 0, {1, 2}) + ":00000001FF\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picture()->isVisible(); }));
    EXPECT_TRUE(picture()->stale());
}

TEST_F(ProgramPictureTest, AMapBuiltAgainKeepsThePictureInPlaceButInert) {
    startActive();
    std::string text = "; PIC18F452\n" + record(0, 0x0100, {1, 2, 3, 4});
    for (int k = 0; k < 50000; ++k) // past the 32 KiB of the device: several slices to map
        text += record(0, 0x8000 + (k % 2048) * 16, std::vector<int>(16, 0));
    setText(text + ":00000001FF\n");
    ASSERT_TRUE(showMap());
    ASSERT_TRUE(picture()->isVisible());
    const int cell = picture()->picture().cellAt(0x0100).value_or(-1);
    ASSERT_GE(cell, 0);
    EXPECT_EQ(picture()->picture().cellBytes, 64u);
    // An edit: the map is built in slices again; the picture stays where it was, leading nowhere.
    caretTo(0);
    sci().ptr(B::SCI_REPLACESEL, 0, " ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->building(); }));
    EXPECT_TRUE(picture()->isVisible());
    EXPECT_TRUE(picture()->stale());
    caretTo(5);
    click(cell);
    QTest::keyClick(picture(), Qt::Key_Return);
    EXPECT_EQ(caretLine(), 5);
    EXPECT_TRUE(picture()->cellText(cell).contains(test::qs("строка 2")));
    ASSERT_TRUE(showMap());
    EXPECT_FALSE(picture()->stale());
    click(cell);
    EXPECT_EQ(caretLine(), 1);
}

TEST_F(ProgramPictureTest, PaintsWithThePaletteNamesCellsOnHoverAndGivesWayWhenNarrow) {
    startActive();
    setText("; PIC16F877A\n" + record(0, 0x0000, std::vector<int>(16, 0)) +
            record(0, 0x0010, std::vector<int>(16, 0)) + record(0, 0x0040, {0, 0}) +
            ":00000001FF\n");
    ASSERT_TRUE(showMap());
    // A dark theme: the cells take their colours from the palette.
    QPalette dark = picture()->palette();
    dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::Highlight, QColor(0x30, 0xA0, 0xE0));
    dark.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    picture()->setPalette(dark);
    const QImage image = picture()->grab().toImage();
    const auto at = [&](int cell) {
        const QPoint centre = picture()->cellRect(cell).center() * image.devicePixelRatio();
        return image.pixelColor(centre);
    };
    EXPECT_EQ(at(0), QColor(0x30, 0xA0, 0xE0)); // fully used
    EXPECT_EQ(at(1), QColor(0x20, 0x20, 0x20)); // empty
    EXPECT_EQ(at(2), QColor(0x28, 0x60, 0x80)); // partly: half-way between the two
    EXPECT_EQ(image.pixelColor(picture()->cellRect(1).topLeft()), QColor(0x60, 0x60, 0x60));

    // A hover names the cell.
    const QPoint over = picture()->cellRect(2).center();
    QHelpEvent help(QEvent::ToolTip, over, picture()->mapToGlobal(over));
    QApplication::sendEvent(picture(), &help);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::text() == picture()->cellText(2); }))
        << QToolTip::text().toStdString();
    QToolTip::hideText();

    // Narrow: the address column gives way to the cells, which still fit.
    const int wide = picture()->cellRect(0).left();
    EXPECT_GT(wide, picture()->fontMetrics().horizontalAdvance("0x0000"));
    picture()->resize(picture()->minimumSizeHint().width(), picture()->height());
    EXPECT_LT(picture()->cellRect(0).left(), wide);
    EXPECT_GE(picture()->cellRect(0).width(), 4);
    EXPECT_LE(picture()->cellRect(511).right(), picture()->width());
    EXPECT_EQ(picture()->cellAt(picture()->cellRect(64).center()), 64);
}

// gpasm's build of code at word 0 and at word 0x800 (page 1) of a 16F877A, the device named in a
// comment line above the records, opened from disk.
const char* const kSource = "\tprocessor 16f877a\n"
                            "\t__config 0x3F72\n"
                            "\torg 0x0000\n\tmovlw 0x01\n\tnop\n\tnop\n"
                            "\torg 0x0800\n\tmovlw 0x12\n\tnop\n"
                            "\tend\n";

TEST_F(ProgramPictureTest, AGpasmBuildOpenedFromDiskShowsItsTwoBlocks) {
    startActive();
    const std::string source = makeFile("two.asm", kSource);
    const std::string built = dir.file("two-built.hex");
    QProcess gpasm;
    gpasm.start("gpasm", QStringList{"-q", "-o", test::qs(built), test::qs(source)});
    ASSERT_TRUE(gpasm.waitForFinished(30000) && gpasm.exitStatus() == QProcess::NormalExit &&
                gpasm.exitCode() == 0)
        << "gpasm (Debian gputils) did not build the file: "
        << gpasm.readAllStandardError().toStdString();
    QFile hex(test::qs(built));
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    const std::string records = hex.readAll().toStdString();
    const std::string path = makeFile("two.hex", "; PIC16F877A\n" + records);

    window().documents().OpenDocument(path);
    ASSERT_EQ(tabs().tab(tabs().currentIndex()).path, path);
    ASSERT_TRUE(showMap());
    ASSERT_TRUE(picture()->isVisible());
    // Two groups of used cells: word 0 (byte 0) and word 0x800 (byte 0x1000); the configuration
    // word is not program memory.
    std::set<int> used;
    for (std::size_t k = 0; k < picture()->picture().cells.size(); ++k)
        if (picture()->picture().cells[k].use != CellUse::Empty)
            used.insert(static_cast<int>(k));
    EXPECT_EQ(used, (std::set<int>{0, 0x1000 / 32}));
    EXPECT_TRUE(accessible(QAccessible::Description)
                    .startsWith(test::qs("Занято 5 из 8192 сл., блоков: 2")))
        << accessible(QAccessible::Description).toStdString();

    // The records gpasm wrote for bytes 0x0000 and 0x1000, found in the document as opened.
    const std::string all(EditorText(editor()));
    const auto lineOf = [&](const char* start) {
        const std::size_t at = all.find(start);
        EXPECT_NE(at, std::string::npos) << start << " not in\n" << all;
        return at == std::string::npos ? -1 : static_cast<int>(sci()(B::SCI_LINEFROMPOSITION, at));
    };
    caretTo(0);
    click(0x1000 / 32);
    EXPECT_EQ(caretLine(), lineOf(":04100000"));
    click(0);
    EXPECT_EQ(caretLine(), lineOf(":06000000"));
}

} // namespace
} // namespace kalvo
