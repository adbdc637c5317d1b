// The style that paints the menus of a menu-style kit in the colours of its look.
#pragma once

class QStyle;

namespace kalvo {

class MenuStyleKit;

// A proxy over the application's style, for the menus the kit styles; the caller owns it.
QStyle* NewMenuKitStyle(MenuStyleKit& kit);

} // namespace kalvo
