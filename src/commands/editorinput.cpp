// The mouse, keyboard and drag-and-drop input the main window takes from its editors.
#include "commands/editorinput.h"

#include "commands/core/livetexts.h"
#include "commands/editcommands.h"
#include "editor/editorroom.h"
#include "prefs/preferences.h"

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <Qsci/qsciscintillabase.h>
#include <optional>

namespace kalvo {

// Collects the local paths of dragged URLs. An empty result, from null mime data, no URLs or only
// non-local or empty paths, tells the callers below that the drag is text and not files.
std::vector<std::string> LocalFilesOf(const QMimeData* mime) {
    std::vector<std::string> files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

EditorInput::EditorInput(const Preferences& prefs, QObject* parent)
    : QObject(parent), m_prefs(prefs) {}

void EditorInput::attach(QsciScintillaBase* editor) {
    // Mouse and drop events reach the scroll area's viewport, keys the editor itself.
    editor->viewport()->installEventFilter(this);
    // Both filters go to this one object; eventFilter tells them apart by whether the watched
    // object is the editor itself or its viewport.
    editor->installEventFilter(this);
}

// The text an input event would insert, or null when it inserts none.
namespace {

// Key presses that type nothing, such as arrows or bare modifiers, give null and are never
// refused. Return and Enter count as the two bytes "\r\n", and the paste key counts as the
// clipboard's text.
std::optional<QByteArray> insertedText(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste))
            return ClipboardBytes();
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return QByteArray("\r\n");
        if (key->text().isEmpty())
            return std::nullopt;
        return key->text().toUtf8();
    }
    case QEvent::InputMethod:
        // An input-method commit may be empty; it still goes to the room check as zero bytes.
        return static_cast<QInputMethodEvent*>(event)->commitString().toUtf8();
    case QEvent::Drop: {
        const QMimeData* mime = static_cast<QDropEvent*>(event)->mimeData();
        if (mime && mime->hasText())
            return mime->text().toUtf8();
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// True means the event was swallowed: it is accepted so it goes no further, and onNoRoom, when
// set, reports it. False lets the editor insert as usual.
bool EditorInput::refuseWithoutRoom(QsciScintillaBase* editor, QEvent* event) {
    const std::optional<QByteArray> text = insertedText(event);
    if (!text ||
        EditorHasRoomFor(editor, static_cast<std::size_t>(text->size()),
                         CountLineEnds(text->constData(), static_cast<std::size_t>(text->size()))))
        return false;
    event->accept();
    if (onNoRoom)
        onNoRoom();
    return true;
}

bool EditorInput::eventFilter(QObject* watched, QEvent* event) {
    if (auto* typedInto = qobject_cast<QsciScintillaBase*>(watched)) {
        const QEvent::Type type = event->type();
        // On the editor itself only typing and input-method text are checked for room; every other
        // event passes through.
        return (type == QEvent::KeyPress || type == QEvent::InputMethod) &&
               refuseWithoutRoom(typedInto, event);
    }
    auto* viewport = qobject_cast<QWidget*>(watched);
    // Any other watched object counts as a viewport only when its parent widget is an editor;
    // anything else passes untouched.
    auto* editor = viewport ? qobject_cast<QsciScintillaBase*>(viewport->parentWidget()) : nullptr;
    if (!editor)
        return false;
    switch (event->type()) {
    case QEvent::ContextMenu:
        // The menu opens on the release of the button (below) or by the context-menu key.
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        const QPoint global = mouse->globalPosition().toPoint();
        const QPoint local = editor->mapFromGlobal(global);
        // The popup is offered only where RightClickOpensPopup allows, given the editor-local
        // point, the editor's size and the AutoNum preference. Returning false leaves the release
        // to the editor as well.
        if (onContextMenu && RightClickOpensPopup(local.x(), local.y(), editor->width(),
                                                  editor->height(), m_prefs.AutoNum))
            onContextMenu(global);
        return false;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        if (LocalFilesOf(drag->mimeData()).empty())
            return false; // text is dragged into the editor as usual
        // Accepting with a copy action marks a file drag as wanted, and true keeps the editor from
        // treating it as a text drag.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> files = LocalFilesOf(drop->mimeData());
        if (files.empty())
            return refuseWithoutRoom(editor, event);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (onFilesDropped)
            onFilesDropped(files);
        // Returning true keeps the editor from also inserting anything for a file drop.
        return true;
    }
    default:
        return false;
    }
}

} // namespace kalvo
