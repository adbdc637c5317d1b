// Where the program's small windows open: centred over the window that owns them.
#pragma once

class QWidget;

namespace kalvo {

// Moves window so that its centre is the owner's centre, as far as its screen allows; nothing
// without an owner.
void CentreOverOwner(QWidget* window, const QWidget* owner);

// Moves a window, at its present size, the least that shows it whole on its screen, its frame
// included (assumed while the window manager has not framed it yet).
void KeepOnScreen(QWidget* window);

// Shows a window of which there is only ever one: restored when minimised, raised, active.
void BringUp(QWidget* window);

} // namespace kalvo
