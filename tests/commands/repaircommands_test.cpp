// The line repairs of popup menu 1 and the moves between bad lines, in the running window.
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "windowfixture.h"

#include <QAction>
#include <QMenu>

namespace kalvo {
namespace {

using B = QsciScintillaBase;
using test::qs;

const char* const kDocument = ":0400000001020304F2\n" // 0 good
                              ":0400040001020304EF\n" // 1 checksum should be EE
                              ":0300080001020304EA\n" // 2 count should be 04
                              ":00000001FF\n";        // 3 good

class RepairCommandsTest : public test::WindowTest {
protected:
    QAction* item(int id) { return window().commands().menuAction(id); }
    std::string line(int n) {
        const long start = sci()(B::SCI_POSITIONFROMLINE, std::uintptr_t(n));
        const long end = sci()(B::SCI_GETLINEENDPOSITION, std::uintptr_t(n));
        std::string text(size_t(end - start), '\0');
        for (long i = start; i < end; ++i)
            text[size_t(i - start)] = char(sci()(B::SCI_GETCHARAT, std::uintptr_t(i)));
        return text;
    }
    int caretLine() {
        return int(sci()(B::SCI_LINEFROMPOSITION, std::uintptr_t(sci()(B::SCI_GETCURRENTPOS))));
    }
    // Popup menu 1 as a right click on line `n` opens it; the caret stays on the last line, a
    // good one, since a right click does not move it.
    QMenu* popupOn(int n) {
        sci()(B::SCI_GOTOLINE, 3);
        const long start = sci()(B::SCI_POSITIONFROMLINE, std::uintptr_t(n));
        const QPoint at(int(sci()(B::SCI_POINTXFROMPOSITION, 0, start)) + 3,
                        int(sci()(B::SCI_POINTYFROMPOSITION, 0, start)) + 2);
        return popupAt(editor()->viewport()->mapToGlobal(at));
    }
    QMenu* popupAt(const QPoint& global) {
        window().showEditorPopup(global);
        QMenu* menu = window().commands().editorPopup();
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        return menu;
    }
    // The separator before the repair items.
    QAction* repairSeparator() {
        const QList<QAction*> items = window().commands().editorPopup()->actions();
        return items[items.indexOf(item(MenuCommand::FixChecksum)) - 1];
    }
};

TEST_F(RepairCommandsTest, EachRepairIsOfferedOnItsLineAndUndoneInOneStep) {
    startActive();
    sci().ptr(B::SCI_SETTEXT, 0, kDocument);
    sci()(B::SCI_EMPTYUNDOBUFFER);

    QMenu* menu = popupOn(0);
    EXPECT_FALSE(item(MenuCommand::FixChecksum)->isVisible());
    EXPECT_FALSE(item(MenuCommand::FixByteCount)->isVisible());
    EXPECT_FALSE(repairSeparator()->isVisible());
    menu->hide();

    menu = popupOn(1);
    EXPECT_TRUE(item(MenuCommand::FixChecksum)->isVisible());
    EXPECT_EQ(item(MenuCommand::FixChecksum)->text(), qs("Исправить контрольную сумму на EE"));
    EXPECT_FALSE(item(MenuCommand::FixByteCount)->isVisible());
    EXPECT_TRUE(repairSeparator()->isVisible());
    item(MenuCommand::FixChecksum)->trigger();
    menu->hide();
    EXPECT_EQ(line(1), ":0400040001020304EE");

    menu = popupOn(2);
    EXPECT_FALSE(item(MenuCommand::FixChecksum)->isVisible());
    EXPECT_EQ(item(MenuCommand::FixByteCount)->text(), qs("Исправить количество байт на 04"));
    item(MenuCommand::FixByteCount)->trigger();
    menu->hide();
    EXPECT_EQ(line(2), ":0400080001020304EA");
    EXPECT_EQ(line(1), ":0400040001020304EE");

    // One undo per repair, the last first.
    sci()(B::SCI_UNDO);
    EXPECT_EQ(line(2), ":0300080001020304EA");
    EXPECT_EQ(line(1), ":0400040001020304EE");
    sci()(B::SCI_UNDO);
    EXPECT_EQ(line(1), ":0400040001020304EF");
    EXPECT_EQ(sci()(B::SCI_CANUNDO), 0);

    // Opened away from the text (the context-menu key with the pointer elsewhere), the menu
    // speaks of the caret's line.
    sci()(B::SCI_GOTOLINE, 1);
    menu = popupAt(window().mapToGlobal(QPoint(1, 1)));
    EXPECT_EQ(item(MenuCommand::FixChecksum)->text(), qs("Исправить контрольную сумму на EE"));
    menu->hide();

    // A repair chosen after its line changed meanwhile does nothing, even when another line
    // with the same fault now stands in its place.
    popupOn(1);
    window().commands().editorPopup()->hide();
    sci().ptr(B::SCI_SETTEXT, 0, ":0400000001020304F2\n");
    item(MenuCommand::FixChecksum)->trigger();
    EXPECT_EQ(line(0), ":0400000001020304F2");
    sci().ptr(B::SCI_SETTEXT, 0, kDocument);
    popupOn(1);
    window().commands().editorPopup()->hide();
    const long start = sci()(B::SCI_POSITIONFROMLINE, 1);
    sci()(B::SCI_SETTARGETRANGE, std::uintptr_t(start), sci()(B::SCI_GETLINEENDPOSITION, 1));
    sci().ptr(B::SCI_REPLACETARGET, std::uintptr_t(-1), ":0400100001020304E3"); // wants E2
    item(MenuCommand::FixChecksum)->trigger();
    EXPECT_EQ(line(1), ":0400100001020304E3");
}

TEST_F(RepairCommandsTest, F8AndShiftF8VisitTheBadLinesAndWrapAround) {
    startActive();
    sci().ptr(B::SCI_SETTEXT, 0, kDocument);
    sci()(B::SCI_GOTOLINE, 0);
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(editor(), Qt::Key_F8, modifiers);
        return caretLine();
    };
    EXPECT_EQ(press(Qt::NoModifier), 1);
    EXPECT_EQ(press(Qt::NoModifier), 2);
    EXPECT_EQ(press(Qt::NoModifier), 1);
    EXPECT_EQ(press(Qt::ShiftModifier), 2);
    EXPECT_EQ(press(Qt::ShiftModifier), 1);
    // The same commands from the Edit menu.
    item(MenuCommand::NextError)->trigger();
    EXPECT_EQ(caretLine(), 2);
    item(MenuCommand::PreviousError)->trigger();
    EXPECT_EQ(caretLine(), 1);
    // A document without a bad line leaves the caret where it is.
    sci().ptr(B::SCI_SETTEXT, 0, ":00000001FF\n:00000001FF\n");
    sci()(B::SCI_GOTOLINE, 1);
    EXPECT_EQ(press(Qt::NoModifier), 1);
}

} // namespace
} // namespace kalvo
