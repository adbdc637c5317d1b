// The commands that repair a line from popup menu 1 and move between bad lines.
#include "commands/repaircommands.h"

#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "commands/menustylekit.h"
#include "editor/editorrepair.h"

#include <QAction>
#include <QMenu>
#include <Qsci/qsciscintillabase.h>

namespace kalvo {

namespace {

void setItem(CommandActions& commands, int id, const std::optional<HexLineRepair>& repair,
             MenuStyleKit* kit) {
    QAction* item = commands.menuAction(id);
    if (!item)
        return;
    item->setVisible(repair.has_value());
    if (repair) {
        item->setText(QString::fromStdString(repair->label));
        if (kit)
            kit->RefreshMenuItem(commands.editorPopup(), id);
    }
}

} // namespace

int PopupLine(QsciScintillaBase* editor, const QPoint& globalPos) {
    if (!editor)
        return -1;
    using B = QsciScintillaBase;
    const QPoint p = editor->viewport()->mapFromGlobal(globalPos);
    if (editor->viewport()->rect().contains(p)) {
        const long pos = editor->SendScintilla(B::SCI_POSITIONFROMPOINT, p.x(), p.y());
        const long line = editor->SendScintilla(B::SCI_LINEFROMPOSITION, pos);
        const long top = editor->SendScintilla(
            B::SCI_POINTYFROMPOSITION, 0, editor->SendScintilla(B::SCI_POSITIONFROMLINE, line));
        // Below the last line the nearest position is still on it: that is no line's place.
        if (pos >= 0 && p.y() >= top &&
            p.y() < top + editor->SendScintilla(B::SCI_TEXTHEIGHT, line))
            return static_cast<int>(line);
    }
    return CaretLine(editor);
}

RepairTarget PrepareRepairItems(CommandActions& commands, QsciScintillaBase* editor, int line,
                                HexDataFormat format, MenuStyleKit* kit) {
    const LineRepairs repairs = RepairsOfLine(editor, line, format);
    setItem(commands, MenuCommand::FixChecksum, repairs.checksum, kit);
    setItem(commands, MenuCommand::FixByteCount, repairs.byteCount, kit);
    // The separator that opens the repair items.
    const QList<QAction*> items = commands.editorPopup()->actions();
    const qsizetype first = items.indexOf(commands.menuAction(MenuCommand::FixChecksum));
    if (first > 0 && items[first - 1]->isSeparator())
        items[first - 1]->setVisible(repairs.checksum || repairs.byteCount);
    return {repairs.line, repairs.text};
}

void RunRepairCommand(int id, QsciScintillaBase* editor, const RepairTarget& target,
                      HexDataFormat format) {
    if (!editor)
        return;
    switch (id) {
    case MenuCommand::FixChecksum:
    case MenuCommand::FixByteCount: {
        const LineRepairs repairs = RepairsOfLine(editor, target.line, format);
        if (repairs.line < 0 || repairs.text != target.text)
            break;
        const auto& repair = id == MenuCommand::FixChecksum ? repairs.checksum : repairs.byteCount;
        if (repair)
            ApplyLineRepair(editor, repairs.line, *repair);
        break;
    }
    case MenuCommand::NextError:
    case MenuCommand::PreviousError:
        GoToErrorLine(editor, id == MenuCommand::NextError, format);
        break;
    default:
        break;
    }
}

} // namespace kalvo
