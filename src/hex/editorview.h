// Gives one document's editor control its look from the settings: font, colours, margins, markers.
#pragma once

#include "prefs/preferences.h"

class QsciScintillaBase;

namespace kalvo {

// Style numbers of the record fields; the colouring and the whole-file check rely on them.
namespace HexStyle {
enum : int {
    Plain = 0,
    Colon = 1,
    ByteCount = 2,
    Address = 3,
    RecordType = 4,
    Data = 5,
    Checksum = 6,
    Error = 7,
};
} // namespace HexStyle

// The two error markers are always added and removed together.
constexpr int kMarkerErrorCircle = 9;
constexpr int kMarkerErrorBackground = 10;
constexpr int kMarginLineNumbers = 0;
constexpr int kMarginMarkers = 1;

// Sends the settings only: text already styled keeps its style numbers and takes the new
// colours; nothing is restyled or re-marked. Calling it again overwrites the earlier settings.
void SetupEditorView(QsciScintillaBase* editor, const Preferences& prefs);

} // namespace kalvo
