// Moving the settings between the settings file and memory, and correcting a stored geometry.
#include "prefs/preferences.h"

#include <algorithm>

#include "prefs/inidocument.h"

#include <filesystem>
#include <system_error>

namespace kalvo {
namespace {

std::uint8_t readByte(const IniDocument& ini, const char* key, int defaultValue) {
    // Byte settings keep the low 8 bits of whatever number the file holds.
    return static_cast<std::uint8_t>(ini.readInt(key, defaultValue));
}

std::string recentKey(int slot) {
    return "File" + std::to_string(slot);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

void LoadPreferences(const std::string& settingsFile, Preferences& prefs, WindowGeometry& geometry,
                     RecentFileSlots& recent) {
    IniDocument ini;
    const bool opened = ini.openIni(settingsFile);
    const Preferences defaults;
    const WindowGeometry defaultGeometry;

    ini.selectGroup("Window");
    geometry.X = ini.readInt("X", defaultGeometry.X);
    geometry.Y = ini.readInt("Y", defaultGeometry.Y);
    geometry.W = ini.readInt("W", defaultGeometry.W);
    geometry.H = ini.readInt("H", defaultGeometry.H);

    ini.selectGroup("Pref_Misc");
    prefs.PrefState = readByte(ini, "PrefState", defaults.PrefState);
    prefs.RunOnly = readByte(ini, "RunOnly", defaults.RunOnly);
    prefs.AssociationHEX = readByte(ini, "AssociationHEX", defaults.AssociationHEX);
    prefs.StyleMenu = readByte(ini, "StyleMenu", defaults.StyleMenu);
    prefs.IconMemu = readByte(ini, "IconMemu", defaults.IconMemu);

    ini.selectGroup("Pref_Edit");
    prefs.FontName = ini.readString("FontName", defaults.FontName);
    prefs.FontSize = readByte(ini, "FontSize", defaults.FontSize);
    prefs.AutoNum = readByte(ini, "AutoNum", defaults.AutoNum);
    prefs.HexColor = readByte(ini, "HexColor", defaults.HexColor);
    prefs.CurrentLineState = readByte(ini, "CurrentLineState", defaults.CurrentLineState);
    prefs.UndoRedoState = readByte(ini, "UndoRedoState", defaults.UndoRedoState);

    // Only the applied colours live in the file; pending picks of an open window stay.
    ini.selectGroup("Pref_Edit_Color");
    for (int i = 0; i < ColorCount; ++i) {
        prefs.Colors[i].Color = static_cast<WinColor>(
            ini.readInt(kColorKeys[i], static_cast<std::int32_t>(kDefaultColors[i])));
    }

    ini.selectGroup("Pref_HEX");
    prefs.HEX_DataFormat = readByte(ini, "HEX_DataFormat", defaults.HEX_DataFormat);
    prefs.HEX_HideError = readByte(ini, "HEX_HideError", defaults.HEX_HideError);

    ini.selectGroup("RecentFiles");
    for (int slot = 1; slot <= kRecentFileSlots; ++slot)
        recent[slot - 1] = ini.readString(recentKey(slot), std::string());

    if (!opened && !settingsFile.empty() && !fileExists(settingsFile))
        ini.createIni(settingsFile);
    ini.closeIni();
}

void SavePreferences(const std::string& settingsFile, const Preferences& prefs,
                     const WindowGeometry& liveGeometry, const RecentFileSlots& recent) {
    IniDocument ini;
    if (!ini.openIni(settingsFile))
        return;

    ini.selectGroup("Window");
    ini.writeInt("X", liveGeometry.X);
    ini.writeInt("Y", liveGeometry.Y);
    ini.writeInt("W", liveGeometry.W);
    ini.writeInt("H", liveGeometry.H);

    ini.selectGroup("Pref_Misc");
    ini.writeInt("PrefState", prefs.PrefState);
    ini.writeInt("RunOnly", prefs.RunOnly);
    ini.writeInt("AssociationHEX", prefs.AssociationHEX);
    ini.writeInt("StyleMenu", prefs.StyleMenu);
    ini.writeInt("IconMemu", prefs.IconMemu);

    ini.selectGroup("Pref_Edit");
    ini.writeString("FontName", prefs.FontName);
    ini.writeInt("FontSize", prefs.FontSize);
    ini.writeInt("AutoNum", prefs.AutoNum);
    ini.writeInt("HexColor", prefs.HexColor);
    ini.writeInt("CurrentLineState", prefs.CurrentLineState);
    ini.writeInt("UndoRedoState", prefs.UndoRedoState);

    // Colours are written as the signed 32-bit numbers they read back as.
    ini.selectGroup("Pref_Edit_Color");
    for (int i = 0; i < ColorCount; ++i)
        ini.writeInt(kColorKeys[i], static_cast<std::int32_t>(prefs.Colors[i].Color));

    ini.selectGroup("Pref_HEX");
    ini.writeInt("HEX_DataFormat", prefs.HEX_DataFormat);
    ini.writeInt("HEX_HideError", prefs.HEX_HideError);

    ini.selectGroup("RecentFiles");
    for (int slot = 1; slot <= kRecentFileSlots; ++slot)
        ini.writeString(recentKey(slot), recent[slot - 1]);

    ini.closeIni();
}

WindowGeometry CorrectWindowGeometry(WindowGeometry stored, int screenWidth, int screenHeight) {
    // Widened so that an extreme screen size cannot overflow the limits.
    const long long maxX = static_cast<long long>(screenWidth) - 10;
    const long long maxY = static_cast<long long>(screenHeight) - 10;
    if (stored.X < -50 || stored.X > maxX)
        stored.X = 10;
    if (stored.Y < -20 || stored.Y > maxY)
        stored.Y = 10;
    if (stored.W < 40)
        stored.W = 500;
    if (stored.H < 40)
        stored.H = 400;
    return stored;
}

WindowGeometry FitWindowToScreen(WindowGeometry geometry, const ScreenArea& area, int frameTop,
                                 int frameSide) {
    const long long roomW = static_cast<long long>(area.W) - 2LL * frameSide;
    const long long roomH = static_cast<long long>(area.H) - frameTop - frameSide;
    // A screen too small for the smallest window the correction allows is left to the user.
    if (geometry.W > roomW && roomW >= 40) {
        geometry.W = static_cast<std::int32_t>(roomW);
        geometry.X = area.X;
    }
    if (geometry.H > roomH && roomH >= 40) {
        geometry.H = static_cast<std::int32_t>(roomH);
        geometry.Y = area.Y;
    }
    return geometry;
}

WindowGeometry KeepWindowOnScreen(WindowGeometry geometry, const ScreenArea& area, int frameTop,
                                  int frameSide) {
    const auto place = [](long long at, long long outer, long long start, long long room) {
        if (at + outer > start + room)
            at = start + room - outer;
        return static_cast<std::int32_t>(std::max(at, start));
    };
    geometry.X = place(geometry.X, static_cast<long long>(geometry.W) + 2LL * frameSide, area.X,
                       area.W);
    geometry.Y = place(geometry.Y, static_cast<long long>(geometry.H) + frameTop + frameSide,
                       area.Y, area.H);
    return geometry;
}

} // namespace kalvo
