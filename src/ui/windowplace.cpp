// Where the program's small windows open.
#include "ui/windowplace.h"

#include <QRect>
#include <QWidget>

namespace kalvo {

void CentreOverOwner(QWidget* window, const QWidget* owner) {
    if (!owner)
        return;
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(owner->geometry().center());
    window->move(frame.topLeft());
}

void BringUp(QWidget* window) {
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace kalvo
