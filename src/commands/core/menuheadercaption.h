// The caption band the menu-style kit draws along a popup menu: which menus get one, and how.
#pragma once

#include "prefs/preferences.h"

#include <cstdint>
#include <string>

namespace kalvo {

// What a menu is, as registered with the menu-style kit.
namespace MenuKind {
enum : std::uint8_t { MenuBar = 0, Popup = 1, SystemMenu = 2, Unknown = 255 };
} // namespace MenuKind

// Popup menus by number: 1 the editor's context menu, 2 the recent files, 3 the report's.
inline constexpr int kEditorPopupMenu = 1;
inline constexpr int kRecentFilesPopupMenu = 2;
inline constexpr int kReportPopupMenu = 3;

struct CaptionFontSpec {
    std::string face;
    int points = 0;
    bool bold = false;
    bool operator==(const CaptionFontSpec&) const = default;
};

// The kit fills menu, kind, itemText and state; the caption fields come from MenuHeaderCaption.
struct MenuCaptionRecord {
    int menu = 0; // popup menu number, 0 for any other menu
    std::uint8_t kind = MenuKind::Unknown;
    std::string itemText;
    std::uint8_t state = 0;
    bool draw = false; // false: the menu is drawn without caption
    std::string caption;
    std::uint8_t y = 0;
    std::uint8_t x = 0;
    CaptionFontSpec font;
    WinColor colour = 0;
};

inline constexpr std::string_view kRecentFilesCaption = "Файлы, открытые последними";
inline constexpr std::string_view kSystemMenuCaption = "Системное меню";

// The caption of popup menu 2 and of the system menu; no caption for anything else (the menu
// bar, its submenus, popup menus 1 and 3, menus the kit does not know).
MenuCaptionRecord MenuHeaderCaption(int menu, std::uint8_t kind);

} // namespace kalvo
