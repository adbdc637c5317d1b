// The commands that repair the caret's line (popup menu 1) and move between bad lines.
#include "app/repaircommands.h"

#include "app/commandactions.h"
#include "app/menucommand.h"
#include "hex/editorrepair.h"
#include "prefs/menustylekit.h"

#include <QAction>
#include <QMenu>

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

void PrepareRepairItems(CommandActions& commands, QsciScintillaBase* editor, HexDataFormat format,
                        MenuStyleKit* kit) {
    const CaretLineRepairs repairs = RepairsOfCaretLine(editor, format);
    setItem(commands, MenuCommand::FixChecksum, repairs.checksum, kit);
    setItem(commands, MenuCommand::FixByteCount, repairs.byteCount, kit);
    // The separator that opens the repair items.
    const QList<QAction*> items = commands.editorPopup()->actions();
    const qsizetype first = items.indexOf(commands.menuAction(MenuCommand::FixChecksum));
    if (first > 0 && items[first - 1]->isSeparator())
        items[first - 1]->setVisible(repairs.checksum || repairs.byteCount);
}

void RunRepairCommand(int id, QsciScintillaBase* editor, HexDataFormat format) {
    if (!editor)
        return;
    switch (id) {
    case MenuCommand::FixChecksum:
    case MenuCommand::FixByteCount: {
        const CaretLineRepairs repairs = RepairsOfCaretLine(editor, format);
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
