// Short, cast-free calls of raw Scintilla messages on a QScintilla control.
#pragma once

#include <Qsci/qsciscintillabase.h>
#include <cstdint>

namespace kalvo {

// Wraps one control; QsciScintillaBase::SendScintilla's many overloads make plain calls with
// integer literals ambiguous.
class Sci {
public:
    explicit Sci(QsciScintillaBase* editor) : m_editor(editor) {}

    long operator()(unsigned msg, std::uintptr_t w = 0, std::intptr_t l = 0) const {
        return m_editor->SendScintilla(msg, static_cast<unsigned long>(w), static_cast<long>(l));
    }
    // For messages whose lParam is a buffer or a string.
    long ptr(unsigned msg, std::uintptr_t w, const void* l) const {
        return m_editor->SendScintilla(msg, static_cast<unsigned long>(w), const_cast<void*>(l));
    }

    QsciScintillaBase* editor() const { return m_editor; }

private:
    QsciScintillaBase* m_editor;
};

} // namespace kalvo
