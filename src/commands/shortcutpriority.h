// Lets the program's shortcuts win over the key bindings of the controls in its window.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>

class QWidget;

namespace kalvo {

// Installed on the application: a control inside window that would claim one of keys for
// itself (the editor binds Ctrl+Z, Ctrl+A, ...) is not asked, so the key reaches the shortcut.
class ShortcutPriority : public QObject {
public:
    ShortcutPriority(QWidget* window, QList<QKeySequence> keys);
    ~ShortcutPriority() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QList<QKeySequence> m_keys;
};

} // namespace kalvo
