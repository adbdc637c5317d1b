// The memory-map panel on the real main window: off until Ctrl+M, the device named in a comment,
// blocks that lead to their records, the keys between blocks, records outside in red, edits
// followed, and a large document mapped in slices.
#include "chip/memorymappanel.h"
#include "commands/commandactions.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "hexrecord.h"
#include "windowfixture.h"

#include "chip/configplace.h"
#include "chip/programpicture.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace kalvo {
namespace {

using B = QsciScintillaBase;

using test::record;

class MemoryMapPanelTest : public test::WindowTest {
protected:
    MemoryMapPanel* panel() { return window().findChild<MemoryMapPanel*>(); }
    void setText(const std::string& text) { sci().ptr(B::SCI_SETTEXT, 0, text.c_str()); }
    bool mapped() {
        return QTest::qWaitFor([&] { return panel()->map().has_value() && !panel()->building(); },
                               5000);
    }
    int caretLine() {
        return static_cast<int>(sci()(B::SCI_LINEFROMPOSITION, sci()(B::SCI_GETCURRENTPOS)));
    }
    QTreeWidgetItem* branch(const char* title) {
        for (int k = 0; k < panel()->tree()->topLevelItemCount(); ++k)
            if (panel()->tree()->topLevelItem(k)->text(0) == QString::fromUtf8(title))
                return panel()->tree()->topLevelItem(k);
        return nullptr;
    }
};

TEST_F(MemoryMapPanelTest, ShowsTheFileOverTheDeviceAndLeadsToItsRecords) {
    startActive();
    ASSERT_TRUE(panel());
    EXPECT_FALSE(panel()->isVisible());
    auto* tree = panel()->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tree)->text(QAccessible::Name),
              panel()->windowTitle())
        << "a screen reader names the list";
    const std::string text = "; PIC16F877A\n" + record(0, 0x0000, {0, 0, 0, 0}) + // line 1
                             record(0, 0x0200, {0xFF, 0x3F}) +                    // line 2
                             record(0, 0x400E, {0x72, 0x3F}) +                    // line 3
                             record(0, 0x4000, {0x01, 0x00, 0x02, 0x00}) +        // ID words
                             record(0, 0x4202, {0x5A, 0x00}) +                    // EEPROM 1
                             record(0, 0x5000, {1, 2}) +                          // line 4: outside
                             ":00000001FF\n";
    setText(text);
    QTest::keyClick(editor(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isVisible(); }));
    ASSERT_TRUE(mapped());
    EXPECT_EQ(panel()->deviceLabel()->text(),
              test::qs("Устройство: PIC16F877A (предположение: названо в комментарии файла)"));

    QTreeWidgetItem* blocks = branch("Занятые блоки");
    ASSERT_TRUE(blocks);
    ASSERT_EQ(blocks->childCount(), 6);
    // Addresses and counts in program words, as the unit line says.
    EXPECT_EQ(panel()->unitLabel()->text(), test::qs("Адреса и объёмы — в словах программы (сл.)"));
    EXPECT_EQ(blocks->child(1)->text(0), test::qs("0x0100–0x0100  строка 3"));
    QTreeWidgetItem* config = branch("Конфигурация");
    ASSERT_TRUE(config);
    ASSERT_EQ(config->childCount(), 1);
    EXPECT_EQ(config->child(0)->text(0), test::qs("CONFIG 0x2007 = 0x3F72"));
    EXPECT_EQ(config->child(0)->child(0)->text(0), test::qs("FOSC = HS (HS oscillator)"));
    QTreeWidgetItem* outside = branch("Вне памяти устройства");
    ASSERT_TRUE(outside);
    ASSERT_EQ(outside->childCount(), 1);
    EXPECT_EQ(outside->child(0)->text(0), test::qs("строка 7: 0x2800"));
    EXPECT_EQ(outside->child(0)->foreground(0).color(), QColor(Qt::red));
    QTreeWidgetItem* ids = branch("ID");
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->childCount(), 2);
    EXPECT_EQ(ids->child(1)->text(0), test::qs("0x2001 = 0x0002"));
    QTreeWidgetItem* eeprom = branch("EEPROM");
    ASSERT_TRUE(eeprom);
    ASSERT_EQ(eeprom->childCount(), 1);
    EXPECT_EQ(eeprom->child(0)->text(0),
              test::qs("0x0000: -- 5A -- -- -- -- -- -- -- -- -- -- -- -- -- --"));
    QTreeWidgetItem* regions = branch("Области");
    ASSERT_TRUE(regions);
    EXPECT_TRUE(
        regions->child(0)->text(0) == test::qs("page0  0x0000–0x07FF  занято 3 из 2048 сл."))
        << regions->child(0)->text(0).toStdString();

    // A click on a block: the caret to its first record.
    panel()->tree()->itemClicked(blocks->child(1), 0);
    EXPECT_EQ(caretLine(), 2);
    // The keys step from block to block by address.
    sci()(B::SCI_GOTOPOS, sci()(B::SCI_POSITIONFROMLINE, 1) + 9);
    editor()->setFocus();
    QTest::keyClick(editor(), Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(caretLine(), 2);
    QTest::keyClick(editor(), Qt::Key_PageDown, Qt::AltModifier);
    EXPECT_EQ(caretLine(), 4); // the ID words lie below the configuration word
    QTest::keyClick(editor(), Qt::Key_PageUp, Qt::AltModifier);
    EXPECT_EQ(caretLine(), 2);

    // An edit: the map follows.
    sci()(B::SCI_GOTOPOS, 0);
    sci().ptr(B::SCI_REPLACESEL, 0, record(0, 0x0400, {0, 0}).c_str());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTreeWidgetItem* b = branch("Занятые блоки");
            return !panel()->building() && b && b->childCount() == 7;
        },
        5000));

    QTest::keyClick(editor(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel()->isVisible(); }));
}

// The panel and its keys are menu items too: the check mark follows the panel however it is
// shown or hidden, and the block keys sound when there is no block to go to.
TEST_F(MemoryMapPanelTest, TheMenuItemsFollowThePanel) {
    startActive();
    QAction* item = window().commands().menuAction(MenuCommand::MemoryMap);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    setText("; PIC16F877A\n" + record(0, 0x0000, {0, 0}) + record(0, 0x0100, {0, 0}) +
            ":00000001FF\n");
    window().dispatcher().dispatch(MenuCommand::NextBlock);
    EXPECT_EQ(prompts.beeps().size(), 1u) << "no map while the panel is hidden";
    window().dispatcher().dispatch(MenuCommand::MemoryMap);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->isVisible(); }));
    EXPECT_TRUE(item->isChecked());
    ASSERT_TRUE(mapped());
    sci()(B::SCI_GOTOPOS, 0); // on the comment: the first block is next
    window().dispatcher().dispatch(MenuCommand::NextBlock);
    EXPECT_EQ(caretLine(), 1);
    window().dispatcher().dispatch(MenuCommand::NextBlock);
    EXPECT_EQ(caretLine(), 2);
    window().dispatcher().dispatch(MenuCommand::NextBlock);
    EXPECT_EQ(caretLine(), 2);
    EXPECT_EQ(prompts.beeps().size(), 2u) << "past the last block";
    window().dispatcher().dispatch(MenuCommand::PreviousBlock);
    EXPECT_EQ(caretLine(), 1);
    panel()->close(); // its own close button
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel()->isVisible(); }));
    EXPECT_FALSE(item->isChecked());
}

TEST_F(MemoryMapPanelTest, ALargeDocumentIsMappedInSlicesAndWithoutADeviceItSaysSo) {
    startActive();
    std::string text = "; PIC18F452\n";
    for (int k = 0; k < 60000; ++k) {
        if (k % 4096 == 0)
            text += record(4, 0, {0, k / 4096});
        text += record(0, (k % 4096) * 16, std::vector<int>(16, k & 0xFF));
    }
    text += ":00000001FF\n";
    setText(text);
    panel()->show();
    EXPECT_TRUE(panel()->building()); // the first slice waits for the event loop
    ASSERT_TRUE(mapped());
    QTreeWidgetItem* blocks = branch("Занятые блоки");
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->childCount(), 1); // 60,000 records back to back
    EXPECT_EQ(blocks->child(0)->text(0), test::qs("0x000000–0x0EA5FF  строка 3"));
    EXPECT_EQ(panel()->unitLabel()->text(), test::qs("Адреса и объёмы — в байтах"));
    EXPECT_EQ(branch("Области")->child(0)->text(0),
              test::qs("page  0x000000–0x007FFF  занято 32768 из 32768 байт"));
    ASSERT_TRUE(branch("Вне памяти устройства")); // past the 32 KiB of a 18F452

    setText(record(0, 0, {1, 2}) + ":00000001FF\n");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return panel()->deviceLabel()->text().startsWith(test::qs("Устройство не определено"));
    }));
    EXPECT_EQ(panel()->tree()->topLevelItemCount(), 0);
}

// A gpasm build for a J part opened from disk: its configuration words at the end of program
// memory are the configuration section's, decoded once gpasm has taught their settings; the
// program memory ends below them, in bytes as the panel says; every line is whole in its
// tooltip, as a screen reader gets it.
TEST_F(MemoryMapPanelTest, AJPartsConfigurationIsDecodedAndCountedApartFromItsProgram) {
    startActive();
    const std::string source = dir.file("j.asm");
    ASSERT_TRUE(test::WriteBytes(source, "\tprocessor 18f46j50\n"
                                         "\tconfig WDTEN = OFF, OSC = HSPLL, WPFP = PAGE_12\n"
                                         "\torg 0\n\tnop\n\tend\n"));
    const std::string built = dir.file("j.hex");
    QProcess gpasm;
    gpasm.start("gpasm", QStringList{"-q", "-o", test::qs(built), test::qs(source)});
    ASSERT_TRUE(gpasm.waitForFinished(30000) && gpasm.exitStatus() == QProcess::NormalExit &&
                gpasm.exitCode() == 0)
        << "gpasm (Debian gputils) did not build the file";
    const std::string named = dir.file("j-named.hex");
    ASSERT_TRUE(test::WriteBytes(named, "; PIC18F46J50\n" + test::ReadBytes(built)));
    ASSERT_TRUE(window().documents().OpenDocument(named));
    panel()->show();
    QTreeWidgetItem* word = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTreeWidgetItem* config = mapped() ? branch("Конфигурация") : nullptr;
            word = config && config->childCount() == 8 ? config->child(0) : nullptr;
            return word && word->childCount() > 1;
        },
        10000));
    EXPECT_EQ(word->text(0), test::qs("CONFIG1L 0x00FFF8 = 0xEE"));
    EXPECT_EQ(word->child(0)->text(0), test::qs("WDTEN = OFF (Disabled - Controlled by SWDTEN bit)"));
    EXPECT_EQ(branch("Конфигурация")->child(7)->text(0), test::qs("CONFIG4H 0x00FFFF = 0xF1"));
    EXPECT_EQ(panel()->unitLabel()->text(), test::qs("Адреса и объёмы — в байтах"));
    QTreeWidgetItem* regions = branch("Области");
    ASSERT_TRUE(regions);
    ASSERT_GE(regions->childCount(), 2);
    EXPECT_EQ(regions->child(0)->text(0), test::qs("page  0x000000–0x00FFF7  занято 2 из 65528 байт"));
    EXPECT_EQ(regions->child(1)->text(0), test::qs("config  0x00FFF8–0x00FFFF  занято 8 из 8 байт"));
    EXPECT_EQ(branch("Вне памяти устройства"), nullptr);
    EXPECT_TRUE(panel()->picture()->summary().startsWith(test::qs("Занято 2 из 65528 байт")))
        << panel()->picture()->summary().toStdString();
    for (QTreeWidgetItem* item : {regions->child(0), word, word->child(0)})
        EXPECT_EQ(item->toolTip(0), item->text(0));
}

// At the panel's default width and narrower, every line is whole: a line wider than the panel
// wraps into a row as high as its lines.
TEST_F(MemoryMapPanelTest, LinesWiderThanThePanelWrapWhole) {
    startActive();
    setText("; PIC16F877A\n" + record(0, 0x0000, {0, 0, 0, 0}) + record(0, 0x400E, {0x72, 0x3F}) +
            ":00000001FF\n");
    panel()->show();
    ASSERT_TRUE(mapped());
    QTreeWidget* tree = panel()->tree();
    const auto whole = [&] {
        int wrapped = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            const QRect shown = tree->visualItemRect(item);
            if (shown.isEmpty())
                continue;
            int depth = 1;
            for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
                ++depth;
            const int width = tree->viewport()->width() - depth * tree->indentation();
            const QRect needed = tree->fontMetrics().boundingRect(
                QRect(0, 0, width - 8, 100000), Qt::TextWordWrap, item->text(0));
            if (shown.height() < needed.height())
                return -1;
            wrapped += needed.height() > tree->fontMetrics().height();
        }
        return wrapped;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return whole() >= 0; })) << "at the default width";
    window().resizeDocks({panel()}, {180}, Qt::Horizontal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return whole() > 0; }))
        << "narrow: lines wrap, and into rows high enough";
}

} // namespace
} // namespace kalvo
