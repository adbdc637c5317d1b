// Carries out a command id: the handler wired to it, or the "not implemented" box.
#include "commands/commanddispatcher.h"

#include "commands/core/menucommand.h"
#include "ui/prompts.h"

namespace kalvo {

CommandDispatcher::CommandDispatcher(Prompts& prompts, QWidget* boxParent)
    : m_prompts(prompts), m_boxParent(boxParent) {}

void CommandDispatcher::wire(int id, std::function<void()> handler) {
    m_handlers[id] = std::move(handler);
}

void CommandDispatcher::dispatch(int id) {
    const auto it = m_handlers.find(id);
    if (it != m_handlers.end()) {
        // A copy: the handler may rewire commands while it runs.
        auto handler = it->second;
        handler();
        return;
    }
    MessageRequest box;
    box.text = std::string(AppText::kNotImplemented);
    box.icon = PromptIcon::Warning;
    box.buttons = PromptButtons::Ok;
    box.defaultButton = PromptAnswer::Ok;
    box.parent = m_boxParent;
    m_prompts.message(box);
}

} // namespace kalvo
