// The one seam for every message box, file dialog, colour dialog and font dialog of the program.
#pragma once

#include "prefs/preferences.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kalvo {

enum class PromptIcon { None, Information, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
// The button the user pressed. Closing a box with Escape or the window's close button answers
// Cancel when the box has one, otherwise No (Yes/No boxes) or Ok (Ok boxes).
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string title;
    std::string text; // UTF-8, "\n" breaks lines
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    PromptAnswer defaultButton = PromptAnswer::Ok;
    QWidget* parent = nullptr; // null: the program's active window
};

struct FileFilter {
    std::string label;   // "HEX файлы"
    std::string pattern; // "*.hex"; "*.*" means every file
};

// OpenAnyFile: one name, which need not exist.
enum class FileDialogKind { OpenFiles, OpenFile, OpenAnyFile, SaveFile, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenFile;
    std::string title;
    std::vector<FileFilter> filters;
    int selectedFilter = 0;
    std::string directory; // empty: the dialog's own default
    std::string fileName;  // proposed name (save dialogs)
    QWidget* parent = nullptr;
};

struct FileDialogResult {
    std::vector<std::string> paths; // empty when cancelled; in the dialog's order
    int filterIndex = 0;            // filter entry left selected by the user
    bool accepted() const { return !paths.empty(); }
};

struct ColorRequest {
    std::string title;
    WinColor initial = 0;
    QWidget* parent = nullptr;
};

struct FontChoice {
    std::string name;
    int pointSize = 10; // whole points
    bool operator==(const FontChoice&) const = default;
};

// What the font dialog's sample shows: a record line, as the editors show the files.
inline constexpr const char* kFontSampleText = ":100000008A110A128C2F0000FF00831603130800C8";

struct FontRequest {
    std::string title;
    FontChoice initial;
    QWidget* parent = nullptr;
};

enum class BeepKind { Warning, Error };

// A small box that asks for one value, optionally with a switch between a few readings of it.
// Each value entered goes to `apply`, which acts on it and answers empty; a non-empty answer
// is shown in the box, which stays open for another try.
struct ValueRequest {
    std::string title;
    std::string label;
    std::string initial;
    std::vector<std::string> choices; // option buttons; empty: none
    int choice = 0;                   // the one checked at first
    std::function<std::string(const std::string& value, int choice)> apply;
    QWidget* parent = nullptr;
};

// A box with a text and groups of options, one option chosen in each group.
struct OptionGroup {
    std::string label;
    std::vector<std::string> options;
    int chosen = 0; // at first
};

struct OptionsRequest {
    std::string title;
    std::string text;
    std::vector<OptionGroup> groups;
    QWidget* parent = nullptr;
};

// A long list to pick one item from, narrowed by what is typed above it.
struct ListRequest {
    std::string title;
    std::string label; // above the search field
    std::vector<std::string> items;
    int current = -1; // selected at first; -1: none
    QWidget* parent = nullptr;
};

// Production shows Qt dialogs (QtPrompts); tests answer from a script.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual PromptAnswer message(const MessageRequest& request) = 0;
    virtual FileDialogResult fileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<WinColor> chooseColor(const ColorRequest& request) = 0;
    virtual std::optional<FontChoice> chooseFont(const FontRequest& request) = 0;
    // The system's warning or error sound, where an operation refuses without a box.
    virtual void beep(BeepKind kind) = 0;
    // True once `apply` accepted a value; false when the box was cancelled.
    virtual bool askValue(const ValueRequest& request) = 0;
    // The option chosen in each group, in order; nothing when the box was cancelled.
    virtual std::optional<std::vector<int>> chooseOptions(const OptionsRequest& request) = 0;
    // The index of the item chosen; nothing when the box was cancelled.
    virtual std::optional<int> chooseFromList(const ListRequest& request) = 0;
};

// Modal Qt dialogs with the exact titles, texts, icons, buttons and default buttons asked for.
class QtPrompts : public Prompts {
public:
    PromptAnswer message(const MessageRequest& request) override;
    FileDialogResult fileDialog(const FileDialogRequest& request) override;
    std::optional<WinColor> chooseColor(const ColorRequest& request) override;
    std::optional<FontChoice> chooseFont(const FontRequest& request) override;
    void beep(BeepKind kind) override;
    bool askValue(const ValueRequest& request) override;
    std::optional<std::vector<int>> chooseOptions(const OptionsRequest& request) override;
    std::optional<int> chooseFromList(const ListRequest& request) override;
};

// The memory box of a command refused because the memory it needed could not be had; the
// title names the action when there is one.
void ShowOutOfMemory(Prompts& prompts, QWidget* parent, std::string title);

// The width a window's title needs in the window manager's title bar, beside its buttons; never
// wider than the screen. Message boxes and value boxes are at least this wide.
int TitleBarWidth(const QWidget* window);

// Qt name-filter string of one entry: "HEX файлы (*.hex *.HEX)"; "*.*" becomes "*" so that
// names without extension are listed, and patterns match either letter case.
std::string QtNameFilter(const FileFilter& filter);

} // namespace kalvo
