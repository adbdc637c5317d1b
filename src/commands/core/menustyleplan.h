// What applying a menu style does, decided without any window: which menus go to the styling kit,
// which of the kit's colours the program replaces, and which items get pictures.
#pragma once

#include "prefs/preferences.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kalvo {

// The menus of the main window that the kit can draw.
enum class MenuTarget { MenuBar, EditorPopup, RecentPopup, ReportPopup, SystemMenu };

// A colour of the kit: a Windows colour value, or for the separator a negative value for the
// engraved 3-D line.
using MenuColor = std::int32_t;
inline constexpr MenuColor kEngravedLine = -1;

constexpr MenuColor menuRgb(int r, int g, int b) {
    return static_cast<MenuColor>(winRgb(r, g, b));
}

// The colours of the kit's current style. The program changes only shortcutHighlighted,
// shortcutNormal and separator; the rest is the kit's own look.
struct MenuColorSet {
    MenuColor menuBack = 0;            // item area
    MenuColor menuBorder = 0;          // outer frame of a popup
    MenuColor text = 0;                // caption of an enabled item
    MenuColor disabledText = 0;        // caption and shortcut of a disabled item
    MenuColor highlightTop = 0;        // highlight fill, top of its gradient
    MenuColor highlightBottom = 0;     // highlight fill, bottom of its gradient
    MenuColor highlightBorder = 0;     // outline of the highlight; equal to the fill for none
    MenuColor highlightText = 0;       // caption of the highlighted item
    MenuColor columnLeft = 0;          // picture column, left end of its gradient
    MenuColor columnRight = 0;         // picture column, right end of its gradient
    MenuColor separator = 0;           // separator line; kEngravedLine for an engraved one
    MenuColor shortcutHighlighted = 0; // text after the tab on the highlighted item
    MenuColor shortcutNormal = 0;      // text after the tab on other enabled items
    MenuColor checkBack = 0;           // box behind a check mark
    MenuColor checkBorder = 0;         // outline of that box
    MenuColor barTop = 0;              // menu bar, top of its gradient
    MenuColor barBottom = 0;           // menu bar, bottom of its gradient
    MenuColor barText = 0;             // menu bar titles
    MenuColor bandTop = 0;             // caption band, top of its gradient
    MenuColor bandBottom = 0;          // caption band, bottom of its gradient

    bool operator==(const MenuColorSet&) const = default;
};

inline constexpr int kMenuKitStyles = 7;
// The kit's style after its start-up: "Офис 2003".
inline constexpr int kDefaultKitStyle = 2;

// The kit's own colours of kit style 0..6 (out of range: style 0).
MenuColorSet KitStyleColors(int kitStyle);

// The labels of StyleMenu 0..7, as the preferences window lists them.
inline constexpr std::array<std::string_view, 8> kMenuStyleLabels = {
    "Стандартный", "Офис 2000", "Офис  XP", "Офис 2003",
    "Фиолетовый",  "Чёрный",    "Серый",    "Зелёный"};

// The kit style of StyleMenu 1..7; none for the platform's own menus (0 and 8..255).
std::optional<int> KitStyleOf(std::uint8_t styleMenu);

struct MenuAttachStep {
    MenuTarget target;
    bool on;
    std::uint8_t kind; // 0 bar, 1 popup, 2 system menu
    bool operator==(const MenuAttachStep&) const = default;
};

struct MenuPictureStep {
    MenuTarget target;
    int command;
    int picture; // 0: the item shows no picture
    bool operator==(const MenuPictureStep&) const = default;
};

// The steps of one application of StyleMenu and IconMemu, in order.
struct MenuStylePlan {
    std::vector<MenuAttachStep> attach;
    std::optional<int> kitStyle; // SelectMenuStyle, when set
    bool replaceColors = false;  // read, change and write the colour set
    std::vector<MenuPictureStep> pictures;
};

MenuStylePlan PlanMenuStyle(std::uint8_t styleMenu, std::uint8_t iconMemu);

// The program's own colours over the kit's set for StyleMenu 2, 3 and 6; other styles untouched.
void ReplaceMenuColors(std::uint8_t styleMenu, MenuColorSet& colors);

// The menu items with pictures and the picture each shows, in the order they are set.
struct MenuPictureRow {
    MenuTarget target;
    int command;
    int picture;
};
std::vector<MenuPictureRow> MenuPictureTable();

} // namespace kalvo
