// Where the program's small windows open.
#include "ui/windowplace.h"

#include "prefs/preferences.h"

#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace kalvo {

void CentreOverOwner(QWidget* window, const QWidget* owner) {
    if (!owner)
        return;
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(owner->geometry().center());
    window->move(frame.topLeft());
    KeepOnScreen(window);
}

void KeepOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect outer = window->frameGeometry();
    const QRect inside = window->geometry();
    int frameSide = inside.left() - outer.left();
    int frameTop = inside.top() - outer.top();
    if (outer == inside || !window->isVisible()) {
        // Not framed yet: a title bar and thin borders, as most window managers draw them.
        frameSide = 2;
        frameTop = window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + frameSide;
    }
    const WindowGeometry placed =
        KeepWindowOnScreen({window->x(), window->y(), inside.width(), inside.height()},
                           {room.x(), room.y(), room.width(), room.height()}, frameTop, frameSide);
    if (placed.X != window->x() || placed.Y != window->y())
        window->move(placed.X, placed.Y);
}

void BringUp(QWidget* window) {
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace kalvo
