// The commands of the Правка menu that rewrite records across the whole document.
#include "commands/recordcommands.h"

#include "editor/editordatafind.h"
#include "editor/sci.h"
#include "hex/checksumfix.h"
#include "hex/normalise.h"
#include "ui/prompts.h"

#include <Qsci/qsciscintillabase.h>
#include <algorithm>

namespace kalvo {

namespace {

void tell(Prompts& prompts, QWidget* parent, std::string_view title, std::string text) {
    MessageRequest box;
    box.title = std::string(title);
    box.text = std::move(text);
    box.icon = PromptIcon::Information;
    box.buttons = PromptButtons::Ok;
    box.defaultButton = PromptAnswer::Ok;
    box.parent = parent;
    prompts.message(box);
}

// The record lengths the box offers, in its order; 0 keeps them.
constexpr int kRecordChoices[] = {0, 16, 32};

} // namespace

void RunFixAllChecksums(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor,
                        HexDataFormat format) {
    const ChecksumFixes fixes = FixAllChecksums(EditorText(editor), format);
    ApplyPairEdits(editor, fixes.edits);
    tell(prompts, parent, ChecksumFixText::kTitle, ChecksumFixMessage(fixes));
}

void RunNormalise(Prompts& prompts, QWidget* parent, QsciScintillaBase* editor) {
    const LineEndStyle current = FirstLineEndStyle(EditorText(editor));
    OptionsRequest request;
    request.title = std::string(NormaliseText::kTitle);
    request.text = std::string(NormaliseText::kText);
    request.groups.push_back({std::string(NormaliseText::kLineEnds),
                              {std::string(NormaliseText::kCrLf), std::string(NormaliseText::kLf)},
                              current == LineEndStyle::CrLf ? 0 : 1});
    request.groups.push_back(
        {std::string(NormaliseText::kRecords),
         {std::string(NormaliseText::kKeepRecords), std::string(NormaliseText::kRecords16),
          std::string(NormaliseText::kRecords32)},
         0});
    request.parent = parent;
    const auto chosen = prompts.chooseOptions(request);
    if (!chosen || chosen->size() != 2)
        return;
    NormaliseOptions options;
    options.lineEnd = (*chosen)[0] == 0 ? LineEndStyle::CrLf : LineEndStyle::Lf;
    options.recordBytes = kRecordChoices[std::clamp((*chosen)[1], 0, 2)];
    const NormaliseResult result = Normalise(EditorText(editor), options);
    ReplaceDocumentText(editor, result.text);
    // Lines typed from now on end the same way.
    const Sci sci(editor);
    sci(QsciScintillaBase::SCI_SETEOLMODE, options.lineEnd == LineEndStyle::CrLf
                                               ? QsciScintillaBase::SC_EOL_CRLF
                                               : QsciScintillaBase::SC_EOL_LF);
    tell(prompts, parent, NormaliseText::kTitle, NormaliseMessage(result));
}

} // namespace kalvo
