// The input the main window takes from its editors: a right click in the text opens the context
// menu, dropped local files are opened instead of pasted as text, and typing, pasting or dropping
// text is refused when the editor could not get the memory it needs.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

class QMimeData;
class QsciScintillaBase;

namespace kalvo {

struct Preferences;

// The local files a drag carries, in its order; empty when it carries none (text, web links).
std::vector<std::string> LocalFilesOf(const QMimeData* mime);

class EditorInput : public QObject {
    Q_OBJECT

public:
    // prefs.AutoNum decides the width of the left strip where a right click shows no menu.
    EditorInput(const Preferences& prefs, QObject* parent);

    void attach(QsciScintillaBase* editor);

    // A right click in an editor's text area, at this screen position.
    std::function<void(const QPoint& globalPos)> onContextMenu;
    // Local files dropped onto an editor, in the drop's order (unfiltered).
    std::function<void(const std::vector<std::string>& files)> onFilesDropped;
    // Input that would insert text was refused for want of memory; nothing was inserted.
    std::function<void()> onNoRoom;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool refuseWithoutRoom(QsciScintillaBase* editor, QEvent* event);

    const Preferences& m_prefs;
};

} // namespace kalvo
