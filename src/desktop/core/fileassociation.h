// Making this program the user's default handler of HEX files, the freedesktop way.
#pragma once

#include <string>

namespace kalvo {

// The extension and document type name the preferences window registers.
inline constexpr const char* kAssociationExtension = "HEX";
inline constexpr const char* kAssociationTypeName = "Orvane For PIC";

// What a registration starts and where it is written: the program's absolute path and the XDG
// base directories of data and configuration.
struct AssociationTarget {
    std::string executable;
    std::string dataHome;
    std::string configHome;
};

// This process's executable, $XDG_DATA_HOME (else $HOME/.local/share) and $XDG_CONFIG_HOME
// (else $HOME/.config); relative XDG values are ignored as the XDG base directory rules demand.
AssociationTarget DefaultAssociationTarget();

// The MIME type files with this extension get ("text/x-ihex" for "HEX", any case); empty for
// extensions this program does not handle.
std::string MimeTypeForExtension(const std::string& extension);

// Registers target.executable for the user as the default program of files with the extension:
// a MIME package giving "*.<ext>" its type (typeName is the type's description), a desktop entry
// that starts the program with the file as its one argument, and the [Default Applications]
// key of mimeapps.list. A default of another program is recorded in the desktop entry so that
// removal can put it back. Nothing else in mimeapps.list changes. Registering again is harmless.
// On failure whatever was written is taken back and false is returned.
bool AssociateExtension(const std::string& extension, const std::string& typeName,
                        const AssociationTarget& target = DefaultAssociationTarget());

// Undoes AssociateExtension: restores the recorded previous default (or drops the key), removes
// the desktop entry, the MIME package and the directories and mimeapps.list parts the
// registration created. A default that another program has set since is left alone.
// False when something that should go could not be changed.
bool RemoveAssociation(const std::string& extension, const std::string& typeName,
                       const AssociationTarget& target = DefaultAssociationTarget());

} // namespace kalvo
