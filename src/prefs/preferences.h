// The settings record, the main window's stored geometry and the recent-file slots.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kalvo {

// Windows colour value: red + green * 256 + blue * 65536.
using WinColor = std::uint32_t;

constexpr WinColor winRgb(int r, int g, int b) {
    return static_cast<WinColor>(r) | (static_cast<WinColor>(g) << 8) |
           (static_cast<WinColor>(b) << 16);
}

struct ColorSetting {
    WinColor Color = 0;        // applied: stored in the file and used by the editors
    WinColor PendingColor = 0; // picked in the preferences window, not yet applied
    std::uint8_t Pending = 0;  // 1 while PendingColor waits to be applied
};

struct PendingFontSetting {
    std::uint8_t Pending = 0;
    std::string Name;
    std::uint8_t Size = 0;
};

// Indices into Preferences::Colors, in the order of the file's colour keys.
enum ColorIndex : int {
    ColorBackEdit,
    ColorBackAutoNum,
    ColorBackCurrentLine,
    ColorBackLineError,
    ColorMarkerError,
    ColorStLine,
    ColorCountByte,
    ColorAddress,
    ColorDataType,
    ColorData,
    ColorKS,
    ColorError,
    ColorCount
};

struct Preferences {
    std::uint8_t PrefState = 0;
    std::uint8_t RunOnly = 1;
    std::uint8_t AssociationHEX = 0;
    std::uint8_t StyleMenu = 3;
    std::uint8_t IconMemu = 1;
    PendingFontSetting PendingFont;
    std::string FontName = "Lucida Console";
    std::uint8_t FontSize = 10;
    std::uint8_t AutoNum = 1;
    std::uint8_t HexColor = 1;
    std::uint8_t CurrentLineState = 0;
    std::uint8_t UndoRedoState = 1;
    std::array<ColorSetting, ColorCount> Colors{};
    std::uint8_t HEX_DataFormat = 0;
    std::uint8_t HEX_HideError = 1;

    WinColor color(ColorIndex i) const { return Colors[i].Color; }
};

struct WindowGeometry {
    std::int32_t X = 100;
    std::int32_t Y = 100;
    std::int32_t W = 500;
    std::int32_t H = 400;
};

constexpr int kRecentFileSlots = 10;
// Slot 1 is index 0; an empty string is a free slot.
using RecentFileSlots = std::array<std::string, kRecentFileSlots>;

} // namespace kalvo
