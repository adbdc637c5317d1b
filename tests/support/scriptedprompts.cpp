// A Prompts for tests: records what was asked and answers from a script.
#include "scriptedprompts.h"

#include <gtest/gtest.h>

namespace kalvo::test {

namespace {
// Gives the kind of a scripted answer for failure messages. The case numbers follow the order of
// ScriptedAnswer's alternatives (PromptAnswer, FileDialogResult, optional WinColor, optional
// FontChoice, ValueAnswer, OptionsAnswer, ListAnswer), so index 6, the ListAnswer, falls to
// default; reordering the variant means reordering these cases.
const char* answerKind(const ScriptedAnswer& a) {
    switch (a.index()) {
    case 0:
        return "message answer";
    case 1:
        return "file dialog answer";
    case 2:
        return "colour answer";
    case 3:
        return "font answer";
    case 4:
        return "value box answer";
    case 5:
        return "options box answer";
    default:
        return "list box answer";
    }
}
} // namespace

// Each builder appends one answer to the back of the script and returns *this so calls chain, e.g.
// prompts.answer(PromptAnswer::Yes).cancelDialog() answers a message box and then a file dialog,
// in that order.
ScriptedPrompts& ScriptedPrompts::answer(PromptAnswer button) {
    m_script.emplace_back(button);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::chooseFiles(std::vector<std::string> paths, int filterIndex) {
    FileDialogResult r;
    r.paths = std::move(paths);
    r.filterIndex = filterIndex;
    m_script.emplace_back(std::move(r));
    return *this;
}

// A default-constructed FileDialogResult, the same value fileDialog gives back when the script has
// no fitting answer.
ScriptedPrompts& ScriptedPrompts::cancelDialog() {
    m_script.emplace_back(FileDialogResult{});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::enterValue(std::string value, int choice) {
    m_script.emplace_back(ValueAnswer{std::move(value), choice});
    return *this;
}

// With no value, askValue never calls the request's apply and returns false.
ScriptedPrompts& ScriptedPrompts::cancelValue() {
    m_script.emplace_back(ValueAnswer{});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::pickOptions(std::vector<int> chosen) {
    m_script.emplace_back(OptionsAnswer{std::move(chosen)});
    return *this;
}

// The index is not checked here; chooseFromList checks it against the items of the box that
// consumes it.
ScriptedPrompts& ScriptedPrompts::pickFromList(int index) {
    m_script.emplace_back(ListAnswer{index});
    return *this;
}

// An empty chosen is returned by chooseFromList as nullopt, the cancelled answer.
ScriptedPrompts& ScriptedPrompts::cancelList() {
    m_script.emplace_back(ListAnswer{});
    return *this;
}

ScriptedPrompts& ScriptedPrompts::cancelOptions() {
    m_script.emplace_back(OptionsAnswer{});
    return *this;
}

// The optional itself is the variant alternative, so a nullopt here is a cancelled colour dialog,
// not a missing answer.
ScriptedPrompts& ScriptedPrompts::pickColor(std::optional<WinColor> color) {
    m_script.emplace_back(color);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::pickFont(std::optional<FontChoice> font) {
    m_script.emplace_back(font);
    return *this;
}

// The hook gets the stored element, after it is appended, so asked() seen from inside whileOpen
// already lists the prompt being answered.
void ScriptedPrompts::record(AskedPrompt asked) {
    m_asked.push_back(asked);
    if (whileOpen)
        whileOpen(m_asked.back());
}

// Answers are consumed first in, first out. An empty script adds a non-fatal failure and yields
// nullopt, so the caller falls back to its default or cancelled answer and the test goes on.
std::optional<ScriptedAnswer> ScriptedPrompts::next(const char* expectedKind) {
    if (m_script.empty()) {
        ADD_FAILURE() << "unscripted prompt: expected no " << expectedKind;
        return std::nullopt;
    }
    ScriptedAnswer a = m_script.front();
    m_script.pop_front();
    return a;
}

// The prompt is recorded before the script is read, so it shows in asked() and reaches whileOpen
// even when no answer is queued. An answer of the wrong kind is still popped, which shifts every
// later answer onto the following prompts.
PromptAnswer ScriptedPrompts::message(const MessageRequest& request) {
    // Aggregate initialisation follows AskedPrompt's field order: message, dialog, color, font,
    // value, valueProblem, options, list.
    AskedPrompt asked{AskedPrompt::Message, request, {}, {}, {}, {}, {}, {}, {}};
    record(asked);
    auto a = next("message box");
    if (a && std::holds_alternative<PromptAnswer>(*a))
        return std::get<PromptAnswer>(*a);
    if (a)
        ADD_FAILURE() << "message box \"" << request.text << "\" met a " << answerKind(*a);
    return request.defaultButton;
}

FileDialogResult ScriptedPrompts::fileDialog(const FileDialogRequest& request) {
    AskedPrompt asked{AskedPrompt::FileDialog, {}, request, {}, {}, {}, {}, {}, {}};
    record(asked);
    auto a = next("file dialog");
    if (a && std::holds_alternative<FileDialogResult>(*a))
        return std::get<FileDialogResult>(*a);
    if (a)
        ADD_FAILURE() << "file dialog \"" << request.title << "\" met a " << answerKind(*a);
    return {};
}

// Only a std::optional<WinColor> alternative fits; a queued nullopt is passed on as a cancelled
// dialog.
std::optional<WinColor> ScriptedPrompts::chooseColor(const ColorRequest& request) {
    AskedPrompt asked{AskedPrompt::Color, {}, {}, request, {}, {}, {}, {}, {}};
    record(asked);
    auto a = next("colour dialog");
    if (a && std::holds_alternative<std::optional<WinColor>>(*a))
        return std::get<std::optional<WinColor>>(*a);
    if (a)
        ADD_FAILURE() << "colour dialog met a " << answerKind(*a);
    return std::nullopt;
}

std::optional<FontChoice> ScriptedPrompts::chooseFont(const FontRequest& request) {
    AskedPrompt asked{AskedPrompt::Font, {}, {}, {}, request, {}, {}, {}, {}};
    record(asked);
    auto a = next("font dialog");
    if (a && std::holds_alternative<std::optional<FontChoice>>(*a))
        return std::get<std::optional<FontChoice>>(*a);
    if (a)
        ADD_FAILURE() << "font dialog met a " << answerKind(*a);
    return std::nullopt;
}

// Unlike the other prompts, this one records after the answer is applied, so the stored entry
// carries valueProblem and whileOpen runs once the value is already taken or refused.
bool ScriptedPrompts::askValue(const ValueRequest& request) {
    AskedPrompt asked{AskedPrompt::Value, {}, {}, {}, {}, request, {}, {}, {}};
    auto a = next("value box");
    bool taken = false;
    if (a && std::holds_alternative<ValueAnswer>(*a)) {
        const ValueAnswer& v = std::get<ValueAnswer>(*a);
        // apply reports refusal as non-empty text. E.g. enterValue("abc") with an apply returning
        // "bad" stores valueProblem "bad" and returns false. A value with no apply also returns
        // false.
        if (v.value && request.apply) {
            asked.valueProblem = request.apply(*v.value, v.choice);
            taken = asked.valueProblem.empty();
        }
    } else if (a) {
        ADD_FAILURE() << "value box \"" << request.title << "\" met a " << answerKind(*a);
    }
    record(asked);
    return taken;
}

// A group count mismatch adds a failure but the scripted vector is still returned. E.g. three
// groups against {0, 1} fails the test and the caller gets the two entries.
std::optional<std::vector<int>> ScriptedPrompts::chooseOptions(const OptionsRequest& request) {
    AskedPrompt asked{AskedPrompt::Options, {}, {}, {}, {}, {}, {}, request, {}};
    record(asked);
    auto a = next("options box");
    if (a && std::holds_alternative<OptionsAnswer>(*a)) {
        const auto& chosen = std::get<OptionsAnswer>(*a).chosen;
        if (chosen && chosen->size() != request.groups.size())
            ADD_FAILURE() << "options box \"" << request.title << "\" has " << request.groups.size()
                          << " groups, the script answers " << chosen->size();
        return chosen;
    }
    if (a)
        ADD_FAILURE() << "options box \"" << request.title << "\" met a " << answerKind(*a);
    return std::nullopt;
}

// The pick must lie in [0, items.size()). E.g. with five items, pickFromList(5) adds a failure,
// yet 5 is still returned to the caller.
std::optional<int> ScriptedPrompts::chooseFromList(const ListRequest& request) {
    AskedPrompt asked{AskedPrompt::List, {}, {}, {}, {}, {}, {}, {}, request};
    record(asked);
    auto a = next("list box");
    if (a && std::holds_alternative<ListAnswer>(*a)) {
        const auto& chosen = std::get<ListAnswer>(*a).chosen;
        if (chosen && (*chosen < 0 || *chosen >= static_cast<int>(request.items.size())))
            ADD_FAILURE() << "list box \"" << request.title << "\" has " << request.items.size()
                          << " items, the script picks " << *chosen;
        return chosen;
    }
    if (a)
        ADD_FAILURE() << "list box \"" << request.title << "\" met a " << answerKind(*a);
    return std::nullopt;
}

// Copies the list requests in the order they were asked; the query accessors below work the same
// way for their kinds.
std::vector<ListRequest> ScriptedPrompts::listBoxes() const {
    std::vector<ListRequest> out;
    for (const AskedPrompt& a : m_asked)
        if (a.kind == AskedPrompt::List)
            out.push_back(a.list);
    return out;
}

std::vector<OptionsRequest> ScriptedPrompts::optionBoxes() const {
    std::vector<OptionsRequest> out;
    for (const auto& a : m_asked) {
        if (a.kind == AskedPrompt::Options)
            out.push_back(a.options);
    }
    return out;
}

// Beeps are only logged and never consume a scripted answer.
void ScriptedPrompts::beep(BeepKind kind) {
    m_beeps.push_back(kind);
}

std::vector<MessageRequest> ScriptedPrompts::messages() const {
    std::vector<MessageRequest> out;
    for (const auto& a : m_asked) {
        if (a.kind == AskedPrompt::Message)
            out.push_back(a.message);
    }
    return out;
}

std::vector<FileDialogRequest> ScriptedPrompts::fileDialogs() const {
    std::vector<FileDialogRequest> out;
    for (const auto& a : m_asked) {
        if (a.kind == AskedPrompt::FileDialog)
            out.push_back(a.dialog);
    }
    return out;
}

// Whole entries are returned, not just requests, so a test can read valueProblem.
std::vector<AskedPrompt> ScriptedPrompts::valueBoxes() const {
    std::vector<AskedPrompt> out;
    for (const auto& a : m_asked) {
        if (a.kind == AskedPrompt::Value)
            out.push_back(a);
    }
    return out;
}

// Queued answers are kept, so pendingAnswers() is unchanged.
void ScriptedPrompts::clearRecord() {
    m_asked.clear();
    m_beeps.clear();
}

} // namespace kalvo::test
