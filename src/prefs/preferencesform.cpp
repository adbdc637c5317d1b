// What the preferences window's controls hold, what applying them changes, and moving the
// settings file out, in and away.
#include "prefs/preferencesform.h"

#include "files/fdio.h"
#include "prefs/inidocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {
namespace {

constexpr int kStyleEntries = 8;

// Turns a check box state into the 1 or 0 stored in Preferences.
std::uint8_t byteOf(bool on) {
    return on ? 1 : 0;
}

} // namespace

// Most switches show as checked only when their byte is exactly 1, so a hand-edited 2 shows
// unchecked and is written back as 0 on apply. HEX_DataFormat is the exception: any non-zero value
// selects wide words. A StyleMenu of 8 or more selects no list entry (-1).
PreferencesChoice ChoiceFromPreferences(const Preferences& prefs) {
    PreferencesChoice c;
    c.page = prefs.PrefState;
    c.runOnly = prefs.RunOnly == 1;
    c.association = prefs.AssociationHEX == 1;
    c.styleMenu = prefs.StyleMenu < kStyleEntries ? prefs.StyleMenu : -1;
    c.iconMenu = prefs.IconMemu == 1;
    c.autoNum = prefs.AutoNum == 1;
    c.hexColor = prefs.HexColor == 1;
    c.currentLine = prefs.CurrentLineState == 1;
    c.undoRedo = prefs.UndoRedoState == 1;
    c.wideWords = prefs.HEX_DataFormat != 0;
    c.hideError = prefs.HEX_HideError == 1;
    return c;
}

// Take this snapshot when the menus, the file-type registration and the error marks are set up,
// and pass it to ApplyChoice later, because prefs may have been reloaded in between.
OutsideState OutsideStateOf(const Preferences& prefs) {
    return {prefs.AssociationHEX, prefs.StyleMenu, prefs.IconMemu, prefs.HEX_DataFormat};
}

ApplyEffects ApplyChoice(const PreferencesChoice& choice, Preferences& prefs,
                         const OutsideState& outside) {
    ApplyEffects effects;
    prefs.PrefState = choice.page;
    prefs.RunOnly = byteOf(choice.runOnly);

    const std::uint8_t association = byteOf(choice.association);
    // An effect is reported only against the outside state. For example, outside 0 with the box
    // checked gives Associate, while checked with outside already 1 gives None.
    if (association != outside.AssociationHEX) {
        effects.association =
            choice.association ? AssociationChange::Associate : AssociationChange::Remove;
    }
    prefs.AssociationHEX = association;

    // With no list entry selected (-1), the stored style stays as it is.
    const std::uint8_t style =
        choice.styleMenu >= 0 ? static_cast<std::uint8_t>(choice.styleMenu) : prefs.StyleMenu;
    const std::uint8_t icons = byteOf(choice.iconMenu);
    // Measured against the menus as set up, not against prefs: a reload may have replaced both.
    effects.menuStyle = style != outside.StyleMenu || icons != outside.IconMemu;
    prefs.StyleMenu = style;
    prefs.IconMemu = icons;

    prefs.AutoNum = byteOf(choice.autoNum);
    prefs.HexColor = byteOf(choice.hexColor);
    prefs.CurrentLineState = byteOf(choice.currentLine);
    prefs.UndoRedoState = byteOf(choice.undoRedo);

    // Only colours flagged as pending take their picked value. The flag is cleared so that a later
    // apply does not copy PendingColor again.
    for (ColorSetting& color : prefs.Colors) {
        if (color.Pending) {
            color.Pending = 0;
            color.Color = color.PendingColor;
        }
    }

    prefs.HEX_DataFormat = byteOf(choice.wideWords);
    // Any value but 0 reads as 16-bit words, also a hand-edited one.
    effects.remark = choice.wideWords != (outside.HEX_DataFormat != 0);
    prefs.HEX_HideError = byteOf(choice.hideError);

    // A pending font replaces the applied name and size.
    if (prefs.PendingFont.Pending) {
        prefs.FontName = prefs.PendingFont.Name;
        prefs.FontSize = prefs.PendingFont.Size;
    }
    return effects;
}

// The dot search starts after the last '/', so dots in folder names do not count. For example,
// "/home/a.b/set" with filter 0 gives "/home/a.b/set.pref", "set.ini" stays as it is, and any
// other filter leaves the name unchanged.
std::string ExportFileName(const std::string& chosen, int filterIndex) {
    const std::size_t slash = chosen.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (filterIndex == 0 && chosen.find('.', nameStart) == std::string::npos)
        return chosen + ".pref";
    return chosen;
}

bool CopySettingsFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty())
        return false;
    // O_NONBLOCK: opening a FIFO without a writer would otherwise wait for one.
    const int fd = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // The size is checked before reading and again on the bytes actually read, so the limit holds
    // even if the file changed in between.
    struct stat st {};
    std::string bytes;
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<std::size_t>(st.st_size) <= kMaxSettingsFileBytes &&
                      ReadFromStart(fd, st.st_size, bytes) && bytes.size() <= kMaxSettingsFileBytes;
    ::close(fd);
    // The descriptor is already closed. The target is written only when the whole source was read.
    return read && ReplaceFileText(to, bytes);
}

// An empty path is refused without calling unlink.
bool DeleteSettingsFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

} // namespace kalvo
