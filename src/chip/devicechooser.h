// Choosing a document's device from the searchable list of every device the data describes, and
// keeping the choice with the document's file.
#pragma once

#include <string>
#include <string_view>

class QWidget;
class QsciScintillaBase;

namespace kalvo {

class ChipKeeper;
class Prompts;

namespace ChooserText {
inline constexpr std::string_view kTitle = "Устройство документа";
inline constexpr std::string_view kLabel = "Найти устройство (например, 16F877A):";
inline constexpr std::string_view kByComment = "По комментарию файла (предположение)";
} // namespace ChooserText

// Asks for the device of the editor's document, whose file is `path` (empty: not yet saved).
// True when the choice changed.
bool ChooseDocumentDevice(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor,
                          const std::string& path, ChipKeeper& keeper);

// Called whenever the editor is refreshed: the device remembered for the document's file is
// taken when the editor shows a new file; a document saved under a new name takes its choice
// along.
void MatchDeviceToFile(QsciScintillaBase* editor, const std::string& path, ChipKeeper& keeper);

} // namespace kalvo
