// Where the program's small windows open: centred over the window that owns them.
#pragma once

class QWidget;

namespace kalvo {

// Moves window so that its centre is the owner's centre; nothing without an owner.
void CentreOverOwner(QWidget* window, const QWidget* owner);

// Shows a window of which there is only ever one: restored when minimised, raised, active.
void BringUp(QWidget* window);

} // namespace kalvo
