// The caption band the menu-style kit draws along a popup menu.
#include "commands/core/menuheadercaption.h"

namespace kalvo {

MenuCaptionRecord MenuHeaderCaption(int menu, std::uint8_t kind) {
    MenuCaptionRecord record;
    record.menu = menu;
    record.kind = kind;
    std::string_view caption;
    // Only popup menu 2 and the system menu get a band; every other menu returns early with draw
    // false and an empty caption, with only menu and kind filled in.
    if (kind == MenuKind::Popup && menu == kRecentFilesPopupMenu)
        caption = kRecentFilesCaption;
    else if (kind == MenuKind::SystemMenu)
        caption = kSystemMenuCaption;
    else
        return record;
    record.draw = true;
    record.caption = std::string(caption);
    // Both captions share the same offset, font and colour.
    record.y = 4;
    record.x = 4;
    record.font = {"MS Sans Serif", 8, true};
    record.colour = winRgb(252, 6, 3);
    return record;
}

} // namespace kalvo
