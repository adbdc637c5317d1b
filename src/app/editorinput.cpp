// The mouse and drag-and-drop input the main window takes from its editors.
#include "app/editorinput.h"

#include "app/livetexts.h"
#include "prefs/preferences.h"

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <Qsci/qsciscintillabase.h>

namespace kalvo {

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
    // Mouse and drop events reach the scroll area's viewport, not the editor itself.
    editor->viewport()->installEventFilter(this);
}

bool EditorInput::eventFilter(QObject* watched, QEvent* event) {
    auto* viewport = qobject_cast<QWidget*>(watched);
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
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> files = LocalFilesOf(drop->mimeData());
        if (files.empty())
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (onFilesDropped)
            onFilesDropped(files);
        return true;
    }
    default:
        return false;
    }
}

} // namespace kalvo
