// Maps the font names kept in the settings to installed fonts of the same kind.
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kalvo {

namespace {

QString installedFamily(bool fixedPitch) {
    const QStringList preferred =
        fixedPitch ? QStringList{"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"}
                   : QStringList{"DejaVu Sans", "Liberation Sans", "Noto Sans"};
    for (const QString& family : preferred) {
        if (QFontDatabase::hasFamily(family)) {
            return family;
        }
    }
    return QFontDatabase::systemFont(fixedPitch ? QFontDatabase::FixedFont
                                                : QFontDatabase::GeneralFont)
        .family();
}

void substitute(const QString& name, bool fixedPitch) {
    // Only a name Qt cannot find gets a substitution; an installed face is used as it is.
    if (!QFontDatabase::hasFamily(name)) {
        QFont::insertSubstitution(name, installedFamily(fixedPitch));
    }
}

} // namespace

// The interface name is matched with proportional families and the editor name with monospaced
// ones.
void InstallFontSubstitutes() {
    substitute(QString::fromLatin1(kInterfaceFontName), false);
    substitute(QString::fromLatin1(kEditorFontName), true);
}

QFont InterfaceFont() {
    QFont font(QString::fromLatin1(kInterfaceFontName));
    // Points rather than pixels, so the text scales with the screen's resolution.
    font.setPointSize(8);
    return font;
}

QFont CaptionFont() {
    QFont font(QString::fromLatin1(kInterfaceFontName));
    font.setPointSize(8);
    // Same face and size as InterfaceFont, only bold.
    font.setBold(true);
    return font;
}

} // namespace kalvo
