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

    bool operator==(const ColorSetting&) const = default;
};

struct PendingFontSetting {
    std::uint8_t Pending = 0;
    std::string Name;
    std::uint8_t Size = 0;

    bool operator==(const PendingFontSetting&) const = default;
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

// The file's colour keys, indexed by ColorIndex.
inline constexpr std::array<const char*, ColorCount> kColorKeys = {
    "ColorBackEdit",      "ColorBackAutoNum", "ColorBackCurrentLine",
    "ColorBackLineError", "ColorMarkerError", "ColorStLine",
    "ColorCountByte",     "ColorAddress",     "ColorDataType",
    "ColorData",          "ColorKS",          "ColorError"};

// Applied colour of each entry when the file has none, indexed by ColorIndex.
inline constexpr std::array<WinColor, ColorCount> kDefaultColors = {
    winRgb(244, 244, 244), winRgb(200, 228, 232), winRgb(231, 255, 233), winRgb(255, 236, 236),
    winRgb(248, 0, 0),     winRgb(0, 0, 255),     winRgb(150, 2, 105),   winRgb(255, 103, 0),
    winRgb(45, 133, 89),   winRgb(64, 134, 191),  winRgb(200, 85, 139),  winRgb(253, 5, 2)};

constexpr std::array<ColorSetting, ColorCount> defaultColorSettings() {
    std::array<ColorSetting, ColorCount> colors{};
    for (int i = 0; i < ColorCount; ++i)
        colors[i].Color = kDefaultColors[i];
    return colors;
}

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
    std::array<ColorSetting, ColorCount> Colors = defaultColorSettings();
    std::uint8_t HEX_DataFormat = 0;
    std::uint8_t HEX_HideError = 1;

    WinColor color(ColorIndex i) const { return Colors[i].Color; }

    bool operator==(const Preferences&) const = default;
};

struct WindowGeometry {
    std::int32_t X = 100;
    std::int32_t Y = 100;
    std::int32_t W = 500;
    std::int32_t H = 400;

    bool operator==(const WindowGeometry&) const = default;
};

constexpr int kRecentFileSlots = 10;
// Slot 1 is index 0; an empty string is a free slot.
using RecentFileSlots = std::array<std::string, kRecentFileSlots>;

// Fills prefs, geometry and recent from settingsFile, with defaults for whatever is missing;
// creates an empty file when none exists. The pending colours and font are left as they are.
// An empty settingsFile (no safe directory) gives the defaults and touches nothing.
void LoadPreferences(const std::string& settingsFile, Preferences& prefs, WindowGeometry& geometry,
                     RecentFileSlots& recent);

// Writes every setting into settingsFile; the geometry is the live window's, measured by the
// caller. Does nothing, silently, when the file cannot be opened or settingsFile is empty.
void SavePreferences(const std::string& settingsFile, const Preferences& prefs,
                     const WindowGeometry& liveGeometry, const RecentFileSlots& recent);

// The start-up correction of a stored geometry against the primary screen's size, so that a
// window saved off-screen or minimised opens where it can be seen.
WindowGeometry CorrectWindowGeometry(WindowGeometry stored, int screenWidth, int screenHeight);

// The part of a screen that windows may take, in its logical pixels.
struct ScreenArea {
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
};

// A window larger than the screen's free area could never be seen whole, whatever its place: in
// that direction it is made as large as the area and moved to its start. frameTop and frameSide
// are what the window manager's frame adds above and beside the inside. Windows that fit keep
// their corrected place, even partly off the screen.
WindowGeometry FitWindowToScreen(WindowGeometry geometry, const ScreenArea& area, int frameTop,
                                 int frameSide);

// Where a box or small window opens whole on the screen: X and Y place its frame, W and H are its
// inside. It is moved, never resized, the least that puts the frame inside area; one larger than
// the area in a direction starts at the area's start, so its title bar stays in sight.
WindowGeometry KeepWindowOnScreen(WindowGeometry geometry, const ScreenArea& area, int frameTop,
                                  int frameSide);

} // namespace kalvo
