// Maps the font names kept in the settings to installed fonts of the same kind.
#pragma once

#include <QFont>

namespace kalvo {

inline constexpr const char* kInterfaceFontName = "MS Sans Serif";
inline constexpr const char* kEditorFontName = "Lucida Console";

// Where a name is not installed, Qt's font matching is told to use a proportional sans font
// for the interface name and a monospaced font for the editor name.
void InstallFontSubstitutes();

// "MS Sans Serif", 8 points: the controls of the small fixed-size windows, whose pixel layout
// was made for it.
QFont InterfaceFont();

// "MS Sans Serif", 8 points, bold: the caption of the recent-files popup menu.
QFont CaptionFont();

} // namespace kalvo
