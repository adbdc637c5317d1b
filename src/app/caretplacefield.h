// The status-bar field that tells where the byte under the caret lands on the chip.
#pragma once

#include <QPointer>
#include <tuple>

class QLabel;
class QStatusBar;
class QsciScintillaBase;

namespace kalvo {

struct Preferences;

class CaretPlaceField {
public:
    // Adds the field at the right end of the bar, apart from the four fields to its left.
    CaretPlaceField(QStatusBar* bar, const Preferences& prefs);

    // Shows the place of the editor's caret byte; empty off the data bytes, with a selection
    // or without an editor. Reads the editor only when the caret, the text, the data format or
    // what the document's device says changed since the last call.
    void update(QsciScintillaBase* editor);
    QLabel* label() const { return m_label; }

private:
    QLabel* m_label;
    const Preferences& m_prefs;
    std::tuple<QPointer<QsciScintillaBase>, long, unsigned, int, unsigned> m_shown{nullptr, -1, 0,
                                                                                  -1, 0};
};

} // namespace kalvo
