// Carries out a command id: the handler wired to it, or the "not implemented" box.
#pragma once

#include <functional>
#include <map>

class QWidget;

namespace kalvo {

class Prompts;

class CommandDispatcher {
public:
    CommandDispatcher(Prompts& prompts, QWidget* boxParent);

    // Replaces any earlier handler of id.
    void wire(int id, std::function<void()> handler);
    bool isWired(int id) const { return m_handlers.count(id) > 0; }
    void dispatch(int id);

private:
    Prompts& m_prompts;
    QWidget* m_boxParent;
    std::map<int, std::function<void()>> m_handlers;
};

} // namespace kalvo
