// Lets the program's shortcuts win over the key bindings of the controls in its window.
#include "commands/shortcutpriority.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace kalvo {

ShortcutPriority::ShortcutPriority(QWidget* window, QList<QKeySequence> keys)
    : QObject(window), m_window(window), m_keys(std::move(keys)) {
    qApp->installEventFilter(this);
}

ShortcutPriority::~ShortcutPriority() {
    qApp->removeEventFilter(this);
}

bool ShortcutPriority::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Keypad digits and the like carry KeypadModifier; shortcuts are registered without it.
    Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    Qt::Key code = Qt::Key(key->key());
    // Shift+Tab arrives as Backtab; the table names it with Tab.
    if (code == Qt::Key_Backtab) {
        code = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    }
    const QKeySequence pressed(QKeyCombination(modifiers, code));
    if (!m_keys.contains(pressed)) {
        return false;
    }
    // Not accepted: the control does not override, so the shortcut map takes the key.
    event->ignore();
    return true;
}

} // namespace kalvo
