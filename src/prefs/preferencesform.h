// What the preferences window's controls hold, what applying them changes, and moving the
// settings file out, in and away.
#pragma once

#include "prefs/preferences.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kalvo {

// The unapplied choice of the window's check boxes, options, list and tree.
struct PreferencesChoice {
    std::uint8_t page = 0; // selected tree item: 0 "Разное" .. 3 "HEX"
    bool runOnly = false;
    bool association = false;
    int styleMenu = 0; // entry of the style list; -1 when none is selected
    bool iconMenu = false;
    bool autoNum = false;
    bool hexColor = false;
    bool currentLine = false;
    bool undoRedo = false;
    bool wideWords = false; // option "FFFF" rather than "3FFF"
    bool hideError = false;

    bool operator==(const PreferencesChoice&) const = default;
};

// What the controls show for the settings (the refresh of the window). A StyleMenu outside the
// list selects no entry.
PreferencesChoice ChoiceFromPreferences(const Preferences& prefs);

// The settings the menus, the file-type registration and the documents' error marks were last
// set up with; applying compares the controls with these.
struct OutsideState {
    std::uint8_t AssociationHEX = 0;
    std::uint8_t StyleMenu = 0;
    std::uint8_t IconMemu = 0;
    std::uint8_t HEX_DataFormat = 0;
};
OutsideState OutsideStateOf(const Preferences& prefs);

enum class AssociationChange { None, Associate, Remove };

struct ApplyEffects {
    AssociationChange association = AssociationChange::None;
    bool menuStyle = false; // the menus must be styled anew
    bool remark = false;    // the data format changed: every open document is judged anew
};

// Writes the choice into prefs in the apply order (page, single instance, registration, menus,
// editor switches, pending colours, data format and hiding, pending font), clearing the pending
// flags it uses, and says which outside effects the change calls for, measured against
// `outside`. A list without a selection leaves StyleMenu as it is.
ApplyEffects ApplyChoice(const PreferencesChoice& choice, Preferences& prefs,
                         const OutsideState& outside);

// The name an export writes to: with the first filter ("pref") in use, a name without an
// extension (no dot after the last separator) gets ".pref".
std::string ExportFileName(const std::string& chosen, int filterIndex);

// Largest file taken as a settings file. Real ones hold a few kilobytes; anything far larger
// is not one, and copying it would only fill the disk.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

// Copies the regular file `from` (at most kMaxSettingsFileBytes) over `to` through a temporary
// file renamed into place, so `to` is either whole and new or untouched. A directory, a FIFO,
// a device, a missing or oversized file is refused without blocking. False on any failure.
bool CopySettingsFile(const std::string& from, const std::string& to);

// Removes the settings file; false when it cannot be removed (missing, a folder, no rights).
bool DeleteSettingsFile(const std::string& path);

} // namespace kalvo
