// Qt's own texts and formats in the interface's language.
#pragma once

namespace kalvo {

// Loads Qt's Russian texts for its standard buttons and dialogs; false when they are missing.
bool InstallQtTranslations();

} // namespace kalvo
