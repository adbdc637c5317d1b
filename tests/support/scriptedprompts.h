// A Prompts for tests: records every box and dialog asked for and answers from a script.
#pragma once

#include "ui/prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kalvo::test {

// A value typed into a value box with the switch set to `choice`; none: the box is cancelled.
struct ValueAnswer {
    std::optional<std::string> value;
    int choice = 0;
};

// The option chosen in each group of an options box; none: the box is cancelled.
struct OptionsAnswer {
    std::optional<std::vector<int>> chosen;
};

// The index of the item chosen in a list box; none: the box is cancelled.
struct ListAnswer {
    std::optional<int> chosen;
};

// One scripted answer; the kind must match the prompt that consumes it.
using ScriptedAnswer =
    std::variant<PromptAnswer, FileDialogResult, std::optional<WinColor>, std::optional<FontChoice>,
                 ValueAnswer, OptionsAnswer, ListAnswer>;

// What was asked, in order across all kinds.
struct AskedPrompt {
    enum Kind { Message, FileDialog, Color, Font, Value, Options, List } kind;
    MessageRequest message;   // Kind Message
    FileDialogRequest dialog; // Kind FileDialog
    ColorRequest color;       // Kind Color
    FontRequest font;         // Kind Font
    ValueRequest value;       // Kind Value
    std::string valueProblem; // Kind Value: what the box showed about the scripted value
    OptionsRequest options;   // Kind Options
    ListRequest list;         // Kind List
};

// A prompt without a scripted answer (or with one of another kind) fails the running test and
// is answered with its default button or as cancelled, so a test never blocks on a dialog.
class ScriptedPrompts : public Prompts {
public:
    // Queue answers in the order the prompts are expected.
    ScriptedPrompts& answer(PromptAnswer button);
    ScriptedPrompts& chooseFiles(std::vector<std::string> paths, int filterIndex = 0);
    ScriptedPrompts& cancelDialog();
    ScriptedPrompts& pickColor(std::optional<WinColor> color);
    ScriptedPrompts& pickFont(std::optional<FontChoice> font);
    // Types value into the next value box; a value the box refuses leaves it cancelled after
    // showing the problem (kept in AskedPrompt::valueProblem).
    ScriptedPrompts& enterValue(std::string value, int choice = 0);
    ScriptedPrompts& cancelValue();
    ScriptedPrompts& pickOptions(std::vector<int> chosen);
    ScriptedPrompts& cancelOptions();
    ScriptedPrompts& pickFromList(int index);
    ScriptedPrompts& cancelList();

    PromptAnswer message(const MessageRequest& request) override;
    FileDialogResult fileDialog(const FileDialogRequest& request) override;
    std::optional<WinColor> chooseColor(const ColorRequest& request) override;
    std::optional<FontChoice> chooseFont(const FontRequest& request) override;
    void beep(BeepKind kind) override;
    bool askValue(const ValueRequest& request) override;
    std::optional<std::vector<int>> chooseOptions(const OptionsRequest& request) override;
    std::optional<int> chooseFromList(const ListRequest& request) override;

    const std::vector<AskedPrompt>& asked() const { return m_asked; }
    std::vector<MessageRequest> messages() const;
    std::vector<FileDialogRequest> fileDialogs() const;
    std::vector<AskedPrompt> valueBoxes() const;
    std::vector<OptionsRequest> optionBoxes() const;
    std::vector<ListRequest> listBoxes() const;
    const std::vector<BeepKind>& beeps() const { return m_beeps; }
    size_t pendingAnswers() const { return m_script.size(); }
    // Forgets what was asked and beeped; the script stays.
    void clearRecord();

    // Runs inside every prompt before it is answered, as things may happen while a modal
    // dialog is open (timers, other windows).
    std::function<void(const AskedPrompt&)> whileOpen;

private:
    std::optional<ScriptedAnswer> next(const char* expectedKind);
    void record(AskedPrompt asked);

    std::deque<ScriptedAnswer> m_script;
    std::vector<AskedPrompt> m_asked;
    std::vector<BeepKind> m_beeps;
};

} // namespace kalvo::test
