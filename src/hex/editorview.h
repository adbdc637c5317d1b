// Gives one document's editor control its look from the settings: font, colours, margins, markers.
#pragma once

#include "hex/hexstyling.h"
#include "prefs/preferences.h"

class QsciScintillaBase;

namespace kalvo {

// Sends the settings only: text already styled keeps its style numbers and takes the new
// colours; nothing is restyled or re-marked. Calling it again overwrites the earlier settings.
void SetupEditorView(QsciScintillaBase* editor, const Preferences& prefs);

} // namespace kalvo
