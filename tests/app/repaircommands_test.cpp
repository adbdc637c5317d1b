// The line repairs of popup menu 1 and the moves between bad lines, in the running window.
#include "app/commandactions.h"
#include "app/menucommand.h"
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
    // Popup menu 1 as the user opens it with the caret on `n`.
    QMenu* popupOn(int n) {
        sci()(B::SCI_GOTOLINE, std::uintptr_t(n));
        window().showEditorPopup(window().mapToGlobal(window().rect().center()));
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

    // A repair chosen after the line changed meanwhile does nothing.
    popupOn(1);
    window().commands().editorPopup()->hide();
    sci().ptr(B::SCI_SETTEXT, 0, ":0400000001020304F2\n");
    item(MenuCommand::FixChecksum)->trigger();
    EXPECT_EQ(line(0), ":0400000001020304F2");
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
