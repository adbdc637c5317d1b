// What the benchmarks of the whole program share: a prompts object that meets no box, a file
// on disk for the generated document, and the process's memory figures.
#pragma once

#include "ui/prompts.h"

#include <string>

namespace kalvo {

// Answers nothing: a benchmark that meets a box stops with its text.
class NoPrompts : public Prompts {
public:
    PromptAnswer message(const MessageRequest& request) override;
    FileDialogResult fileDialog(const FileDialogRequest&) override { return {}; }
    std::optional<WinColor> chooseColor(const ColorRequest&) override { return std::nullopt; }
    std::optional<FontChoice> chooseFont(const FontRequest&) override { return std::nullopt; }
    void beep(BeepKind) override {}
    bool askValue(const ValueRequest&) override { return false; }
    std::optional<std::vector<int>> chooseOptions(const OptionsRequest&) override {
        return std::nullopt;
    }
    std::optional<int> chooseFromList(const ListRequest&) override { return std::nullopt; }
};

// Writes bytes to a new file in $TMPDIR (or /tmp) named after `stem` and this process; the file
// is removed when the process exits.
std::string WriteBenchFile(const std::string& stem, const std::string& bytes);

// Kilobytes of a /proc/self/status field (VmRSS, VmHWM); 0 when it cannot be read.
long StatusKb(const char* field);

} // namespace kalvo
