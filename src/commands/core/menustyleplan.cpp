// What applying a menu style does, decided without any window.
#include "commands/core/menustyleplan.h"

#include "commands/core/menucommand.h"

namespace kalvo {

namespace {

// Each look: its colours. The three members the program may replace start as the kit's own.
constexpr std::array<MenuColorSet, kMenuKitStyles> kKitColors = {{
    // 0 "Офис 2000": the classic grey 3-D look, a flat navy highlight.
    {.menuBack = menuRgb(212, 208, 200),
     .menuBorder = menuRgb(64, 64, 64),
     .text = menuRgb(0, 0, 0),
     .disabledText = menuRgb(128, 128, 128),
     .highlightTop = menuRgb(10, 36, 106),
     .highlightBottom = menuRgb(10, 36, 106),
     .highlightBorder = menuRgb(10, 36, 106),
     .highlightText = menuRgb(255, 255, 255),
     .columnLeft = menuRgb(212, 208, 200),
     .columnRight = menuRgb(212, 208, 200),
     .separator = kEngravedLine,
     .shortcutHighlighted = menuRgb(255, 255, 255),
     .shortcutNormal = menuRgb(0, 0, 0),
     .checkBack = menuRgb(255, 255, 255),
     .checkBorder = menuRgb(128, 128, 128),
     .barTop = menuRgb(212, 208, 200),
     .barBottom = menuRgb(212, 208, 200),
     .barText = menuRgb(0, 0, 0),
     .bandTop = menuRgb(166, 202, 240),
     .bandBottom = menuRgb(236, 244, 252)},
    // 1 "Офис  XP": white items, a beige picture column, a pale blue framed highlight.
    {.menuBack = menuRgb(252, 252, 249),
     .menuBorder = menuRgb(138, 134, 122),
     .text = menuRgb(0, 0, 0),
     .disabledText = menuRgb(172, 168, 153),
     .highlightTop = menuRgb(193, 210, 238),
     .highlightBottom = menuRgb(193, 210, 238),
     .highlightBorder = menuRgb(49, 106, 197),
     .highlightText = menuRgb(0, 0, 0),
     .columnLeft = menuRgb(245, 244, 239),
     .columnRight = menuRgb(225, 222, 208),
     .separator = menuRgb(197, 194, 184),
     .shortcutHighlighted = menuRgb(0, 0, 0),
     .shortcutNormal = menuRgb(70, 70, 70),
     .checkBack = menuRgb(225, 230, 232),
     .checkBorder = menuRgb(49, 106, 197),
     .barTop = menuRgb(236, 233, 216),
     .barBottom = menuRgb(236, 233, 216),
     .barText = menuRgb(0, 0, 0),
     .bandTop = menuRgb(160, 188, 232),
     .bandBottom = menuRgb(238, 243, 251)},
    // 2 "Офис 2003": blue column and bar gradients, an amber highlight framed in navy.
    {.menuBack = menuRgb(246, 246, 246),
     .menuBorder = menuRgb(0, 45, 150),
     .text = menuRgb(0, 0, 0),
     .disabledText = menuRgb(141, 141, 141),
     .highlightTop = menuRgb(255, 244, 204),
     .highlightBottom = menuRgb(255, 208, 145),
     .highlightBorder = menuRgb(0, 0, 128),
     .highlightText = menuRgb(0, 0, 0),
     .columnLeft = menuRgb(227, 239, 255),
     .columnRight = menuRgb(135, 173, 228),
     .separator = menuRgb(106, 140, 203),
     .shortcutHighlighted = menuRgb(0, 0, 0),
     .shortcutNormal = menuRgb(0, 0, 0),
     .checkBack = menuRgb(255, 192, 111),
     .checkBorder = menuRgb(0, 0, 128),
     .barTop = menuRgb(221, 236, 254),
     .barBottom = menuRgb(129, 169, 226),
     .barText = menuRgb(0, 0, 0),
     .bandTop = menuRgb(135, 173, 228),
     .bandBottom = menuRgb(227, 239, 255)},
    // 3 "Фиолетовый": lavender column, rounded violet highlight.
    {.menuBack = menuRgb(251, 248, 254),
     .menuBorder = menuRgb(107, 63, 160),
     .text = menuRgb(42, 15, 69),
     .disabledText = menuRgb(160, 146, 176),
     .highlightTop = menuRgb(236, 224, 249),
     .highlightBottom = menuRgb(197, 165, 230),
     .highlightBorder = menuRgb(122, 79, 176),
     .highlightText = menuRgb(42, 15, 69),
     .columnLeft = menuRgb(240, 232, 250),
     .columnRight = menuRgb(196, 170, 226),
     .separator = menuRgb(190, 165, 222),
     .shortcutHighlighted = menuRgb(56, 22, 96),
     .shortcutNormal = menuRgb(120, 90, 150),
     .checkBack = menuRgb(224, 206, 245),
     .checkBorder = menuRgb(122, 79, 176),
     .barTop = menuRgb(245, 238, 252),
     .barBottom = menuRgb(214, 196, 238),
     .barText = menuRgb(42, 15, 69),
     .bandTop = menuRgb(196, 170, 226),
     .bandBottom = menuRgb(246, 240, 252)},
    // 4 "Чёрный": dark items, light text, a rounded graphite highlight.
    {.menuBack = menuRgb(43, 43, 45),
     .menuBorder = menuRgb(12, 12, 12),
     .text = menuRgb(236, 236, 236),
     .disabledText = menuRgb(118, 118, 122),
     .highlightTop = menuRgb(104, 104, 110),
     .highlightBottom = menuRgb(58, 58, 62),
     .highlightBorder = menuRgb(150, 150, 156),
     .highlightText = menuRgb(255, 255, 255),
     .columnLeft = menuRgb(26, 26, 28),
     .columnRight = menuRgb(52, 52, 56),
     .separator = menuRgb(84, 84, 88),
     .shortcutHighlighted = menuRgb(230, 230, 230),
     .shortcutNormal = menuRgb(170, 170, 176),
     .checkBack = menuRgb(80, 80, 86),
     .checkBorder = menuRgb(170, 170, 176),
     .barTop = menuRgb(58, 58, 62),
     .barBottom = menuRgb(22, 22, 24),
     .barText = menuRgb(236, 236, 236),
     .bandTop = menuRgb(90, 90, 96),
     .bandBottom = menuRgb(190, 190, 196)},
    // 5 "Серый": silver column and highlight.
    {.menuBack = menuRgb(248, 248, 248),
     .menuBorder = menuRgb(120, 120, 120),
     .text = menuRgb(0, 0, 0),
     .disabledText = menuRgb(150, 150, 150),
     .highlightTop = menuRgb(246, 246, 246),
     .highlightBottom = menuRgb(206, 206, 206),
     .highlightBorder = menuRgb(130, 130, 130),
     .highlightText = menuRgb(0, 0, 0),
     .columnLeft = menuRgb(236, 236, 236),
     .columnRight = menuRgb(200, 200, 200),
     .separator = menuRgb(170, 170, 170),
     .shortcutHighlighted = menuRgb(0, 0, 0),
     .shortcutNormal = menuRgb(90, 90, 90),
     .checkBack = menuRgb(220, 220, 220),
     .checkBorder = menuRgb(110, 110, 110),
     .barTop = menuRgb(250, 250, 250),
     .barBottom = menuRgb(214, 214, 214),
     .barText = menuRgb(0, 0, 0),
     .bandTop = menuRgb(170, 170, 170),
     .bandBottom = menuRgb(240, 240, 240)},
    // 6 "Зелёный": fresh green column, rounded leaf-green highlight.
    {.menuBack = menuRgb(250, 253, 248),
     .menuBorder = menuRgb(60, 120, 44),
     .text = menuRgb(16, 48, 10),
     .disabledText = menuRgb(150, 168, 144),
     .highlightTop = menuRgb(230, 246, 218),
     .highlightBottom = menuRgb(166, 220, 134),
     .highlightBorder = menuRgb(76, 154, 42),
     .highlightText = menuRgb(16, 48, 10),
     .columnLeft = menuRgb(236, 247, 230),
     .columnRight = menuRgb(170, 216, 156),
     .separator = menuRgb(150, 200, 134),
     .shortcutHighlighted = menuRgb(20, 80, 10),
     .shortcutNormal = menuRgb(70, 110, 60),
     .checkBack = menuRgb(204, 236, 186),
     .checkBorder = menuRgb(76, 154, 42),
     .barTop = menuRgb(240, 250, 234),
     .barBottom = menuRgb(190, 228, 172),
     .barText = menuRgb(16, 48, 10),
     .bandTop = menuRgb(160, 214, 140),
     .bandBottom = menuRgb(236, 247, 230)},
}};

// Shortcut text colour for the highlighted item. ReplaceMenuColors writes it over the kit's own
// for StyleMenu 2, 3 and 6, and PlanMenuStyle sets replaceColors for the same three values, so the
// caller knows to read, change and write back the colour set.
constexpr MenuColor kShortcutHighlighted = menuRgb(194, 2, 19); // #C20213
// Shortcut text colour for the other enabled items, replaced for the same three styles.
constexpr MenuColor kShortcutNormal = menuRgb(100, 10, 110);    // #640A6E
// Separator colour, replaced only for StyleMenu 6 (kit style 5, "Серый"). For 2 and 3 the kit's
// own separator stays.
constexpr MenuColor kSeparatorLine = menuRgb(181, 136, 206);    // #B588CE

// Builds one attach step. It is constexpr and positional so each plan list reads as one call per
// menu, with kind 0 for the bar, 1 for a popup and 2 for the system menu.
constexpr MenuAttachStep step(MenuTarget target, bool on, std::uint8_t kind) {
    return {target, on, kind};
}

} // namespace

// Any index outside 0..6 falls back to style 0, so a bad value still yields a complete colour set
// from inside the array. For example -1 and 7 both give the "Офис 2000" colours.
MenuColorSet KitStyleColors(int kitStyle) {
    return kKitColors[kitStyle >= 0 && kitStyle < kMenuKitStyles ? size_t(kitStyle) : 0];
}

// StyleMenu counts the platform's own menus as 0, so each kit style sits one below its StyleMenu
// value. StyleMenu 3 gives kit style 2, which equals kDefaultKitStyle; 0 and anything from 8 to
// 255 give none.
std::optional<int> KitStyleOf(std::uint8_t styleMenu) {
    if (styleMenu >= 1 && styleMenu <= kMenuKitStyles)
        return styleMenu - 1;
    return std::nullopt;
}

// Built fresh on each call. The row order is the order PlanMenuStyle copies into its picture
// steps. The editor popup repeats five of the bar's editing pictures, and the report popup's copy
// item reuses the Copy picture, 17 rows in all.
std::vector<MenuPictureRow> MenuPictureTable() {
    using T = MenuTarget;
    namespace C = MenuCommand;
    return {
        {T::MenuBar, C::New, Picture::New},
        {T::MenuBar, C::Open, Picture::Open},
        {T::MenuBar, C::Save, Picture::Save},
        {T::MenuBar, C::CloseTab, Picture::CloseTab},
        {T::MenuBar, C::Cut, Picture::Cut},
        {T::MenuBar, C::Copy, Picture::Copy},
        {T::MenuBar, C::Paste, Picture::Paste},
        {T::MenuBar, C::Undo, Picture::Undo},
        {T::MenuBar, C::Redo, Picture::Redo},
        {T::MenuBar, C::ErrorSearch, Picture::ErrorSearch},
        {T::MenuBar, C::About, Picture::About},
        {T::EditorPopup, C::Cut, Picture::Cut},
        {T::EditorPopup, C::Copy, Picture::Copy},
        {T::EditorPopup, C::Paste, Picture::Paste},
        {T::EditorPopup, C::Undo, Picture::Undo},
        {T::EditorPopup, C::Redo, Picture::Redo},
        {T::ReportPopup, C::ReportCopy, Picture::Copy},
    };
}

// Turns the two preference bytes into the ordered steps a window performs: attach or detach each
// of the five menus, select a kit style when one is set, replace colours when flagged, then set
// the item pictures.
MenuStylePlan PlanMenuStyle(std::uint8_t styleMenu, std::uint8_t iconMemu) {
    using T = MenuTarget;
    MenuStylePlan plan;
    // Every later choice hangs on this value: set means the kit draws the menus in that style,
    // empty means the platform draws them.
    plan.kitStyle = KitStyleOf(styleMenu);
    // StyleMenu 0 or 8..255: every menu is detached, in the same order as the attach list below,
    // each with its kind.
    if (!plan.kitStyle) {
        // The kit's style, colours and pictures stay for a later return to a style.
        plan.attach = {step(T::MenuBar, false, 0), step(T::EditorPopup, false, 1),
                       step(T::RecentPopup, false, 1), step(T::ReportPopup, false, 1),
                       step(T::SystemMenu, false, 2)};
        // Returning here leaves kitStyle empty, replaceColors false and pictures empty, so neither
        // the kit's colours nor any item picture is touched while the kit is detached.
        return plan;
    }
    // The system menu goes on, off and on again: attached exactly once whatever came before.
    plan.attach = {step(T::MenuBar, true, 0),     step(T::EditorPopup, true, 1),
                   step(T::RecentPopup, true, 1), step(T::ReportPopup, true, 1),
                   step(T::SystemMenu, true, 2),  step(T::SystemMenu, false, 2),
                   step(T::SystemMenu, true, 2)};
    // The same three values that ReplaceMenuColors tests, so the caller can skip reading the kit's
    // set for every other style.
    plan.replaceColors = styleMenu == 2 || styleMenu == 3 || styleMenu == 6;
    // Every row becomes a step even when pictures are off. With iconMemu other than 1 each step
    // carries picture 0, so each of those items shows no picture, whatever an earlier plan set.
    for (const MenuPictureRow& row : MenuPictureTable())
        plan.pictures.push_back({row.target, row.command, iconMemu == 1 ? row.picture : 0});
    // With a kit style the plan holds seven attach steps, a kit style, the colour flag and 17
    // picture steps.
    return plan;
}

// Changes only the members the program owns; every other colour keeps the value the kit supplied.
void ReplaceMenuColors(std::uint8_t styleMenu, MenuColorSet& colors) {
    // Any other style returns with the set untouched, including 0 and values past 7.
    if (styleMenu != 2 && styleMenu != 3 && styleMenu != 6)
        return;
    // The two shortcut colours go over the kit's for all three styles. StyleMenu 2, for instance,
    // runs on kit style 1, so the shortcut entries of kKitColors[1] give way here.
    colors.shortcutHighlighted = kShortcutHighlighted;
    colors.shortcutNormal = kShortcutNormal;
    // Only StyleMenu 6 also takes the program's separator colour; for 2 and 3 the separator stays
    // the kit's.
    if (styleMenu == 6)
        colors.separator = kSeparatorLine;
}

} // namespace kalvo
