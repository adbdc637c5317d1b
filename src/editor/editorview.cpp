// Sends one editor control the font, colours, margins and markers of the current settings.
#include "editor/editorview.h"

#include "editor/sci.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QVariant>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>

namespace kalvo {
namespace {

constexpr WinColor kBlack = 0;
constexpr WinColor kSelectionFore = winRgb(255, 255, 255);
constexpr WinColor kSelectionBack = winRgb(33, 116, 205);
constexpr WinColor kCallTipFore = winRgb(142, 13, 113);
constexpr WinColor kCallTipBack = winRgb(255, 247, 226);
constexpr int kLineNumberWidth = 38;
constexpr int kMarkerMarginWidth = 12;
// Room beside the digits: Scintilla keeps 3 pixels right of a number, the rest parts it from the
// margin's left edge.
constexpr int kLineNumberPadding = 8;

// Per-editor fitting state, kept on the editor so that it goes with it: the margin's minimum
// width (0 or absent: no line numbers) and the digit count of the last fit (0: none yet).
constexpr const char* kLineNumberMinimum = "kalvoLineNumberMinimum";
constexpr const char* kLineNumberDigits = "kalvoLineNumberDigits";

// Switches count as on only when exactly 1, so a hand-edited settings file cannot turn them on
// with other values.
bool on(std::uint8_t value) {
    return value == 1;
}

} // namespace

void SetupEditorView(QsciScintillaBase* editor, const Preferences& prefs) {
    const Sci sci(editor);
    using B = QsciScintillaBase;

    sci(B::SCI_STYLESETBACK, B::STYLE_DEFAULT, prefs.color(ColorBackEdit));
    sci.ptr(B::SCI_STYLESETFONT, B::STYLE_DEFAULT, prefs.FontName.c_str());
    sci(B::SCI_STYLESETSIZE, B::STYLE_DEFAULT, prefs.FontSize);
    sci(B::SCI_STYLECLEARALL);

    sci(B::SCI_SETSELFORE, 1, kSelectionFore);
    sci(B::SCI_SETSELBACK, 1, kSelectionBack);

    if (on(prefs.AutoNum)) {
        SetLineNumberMargin(editor, kLineNumberWidth);
        sci(B::SCI_SETMARGINSENSITIVEN, kMarginLineNumbers, 1);
    } else {
        SetLineNumberMargin(editor, 0);
        sci(B::SCI_SETMARGINWIDTHN, kMarginLineNumbers, 0);
        sci(B::SCI_SETMARGINSENSITIVEN, kMarginLineNumbers, 0);
    }
    sci(B::SCI_STYLESETBACK, B::STYLE_LINENUMBER, prefs.color(ColorBackAutoNum));

    sci(B::SCI_SETMARGINWIDTHN, kMarginMarkers, kMarkerMarginWidth);
    sci(B::SCI_SETMARGINSENSITIVEN, kMarginMarkers, 1);

    sci(B::SCI_MARKERDEFINE, kMarkerErrorCircle, B::SC_MARK_CIRCLE);
    sci(B::SCI_MARKERSETFORE, kMarkerErrorCircle, prefs.color(ColorMarkerError));
    sci(B::SCI_MARKERSETBACK, kMarkerErrorCircle, prefs.color(ColorMarkerError));
    sci(B::SCI_MARKERDEFINE, kMarkerErrorBackground, B::SC_MARK_BACKGROUND);
    sci(B::SCI_MARKERSETBACK, kMarkerErrorBackground, prefs.color(ColorBackLineError));

    const bool coloured = on(prefs.HexColor);
    const WinColor fieldColors[] = {
        kBlack,
        prefs.color(ColorStLine),
        prefs.color(ColorCountByte),
        prefs.color(ColorAddress),
        prefs.color(ColorDataType),
        prefs.color(ColorData),
        prefs.color(ColorKS),
        prefs.color(ColorError),
    };
    for (int style = HexStyle::Plain; style <= HexStyle::Error; ++style)
        sci(B::SCI_STYLESETFORE, style, coloured ? fieldColors[style] : kBlack);
    sci(B::SCI_STYLESETBOLD, HexStyle::Error, coloured ? 1 : 0);

    if (on(prefs.CurrentLineState)) {
        sci(B::SCI_SETCARETLINEBACK, prefs.color(ColorBackCurrentLine));
        sci(B::SCI_SETCARETLINEVISIBLE, 1);
    } else {
        sci(B::SCI_SETCARETLINEVISIBLE, 0);
    }

    sci(B::SCI_CALLTIPSETFORE, kCallTipFore);
    sci(B::SCI_CALLTIPSETBACK, kCallTipBack);
    sci(B::SCI_SETMARGINWIDTHN, 2, 0);
    sci(B::SCI_USEPOPUP, 0);
    // The control's default scroll width of 2000 pixels shows a horizontal scroll bar even for
    // an empty document; start narrow and grow with the longest line shown instead.
    sci(B::SCI_SETSCROLLWIDTH, 1);
    sci(B::SCI_SETSCROLLWIDTHTRACKING, 1);
}

void SetLineNumberMargin(QsciScintillaBase* editor, int minimumWidth) {
    editor->setProperty(kLineNumberMinimum, minimumWidth);
    // The font may have changed since the last fit: measure again whatever the digit count.
    editor->setProperty(kLineNumberDigits, 0);
    if (minimumWidth > 0) {
        const Sci sci(editor);
        sci(QsciScintillaBase::SCI_SETMARGINTYPEN, kMarginLineNumbers,
            QsciScintillaBase::SC_MARGIN_NUMBER);
        FitLineNumberMargin(editor);
    }
}

void FitLineNumberMargin(QsciScintillaBase* editor) {
    using B = QsciScintillaBase;
    const int minimum = editor->property(kLineNumberMinimum).toInt();
    if (minimum <= 0)
        return;
    const Sci sci(editor);
    int digits = 1;
    for (long lines = sci(B::SCI_GETLINECOUNT); lines >= 10; lines /= 10)
        ++digits;
    if (editor->property(kLineNumberDigits).toInt() == digits)
        return;
    editor->setProperty(kLineNumberDigits, digits);

    // Each digit counted at the widest one's width, so that no number of that length is cut
    // whatever the font.
    long widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const char text[] = {digit, '\0'};
        widest = std::max(widest, sci.ptr(B::SCI_TEXTWIDTH, B::STYLE_LINENUMBER, text));
    }
    const long width = std::max<long>(minimum, widest * digits + kLineNumberPadding);
    if (sci(B::SCI_GETMARGINWIDTHN, kMarginLineNumbers) != width)
        sci(B::SCI_SETMARGINWIDTHN, kMarginLineNumbers, static_cast<std::uintptr_t>(width));
}

namespace {

// An editor control's interface made while nothing listened.
class PlainEditorAccessible : public QAccessibleWidget {
public:
    explicit PlainEditorAccessible(QWidget* editor)
        : QAccessibleWidget(editor, QAccessible::EditableText) {}
};

// Whether an assistive technology has come since start. Qt makes and caches a widget's
// interface when the widget is first shown; an editor shown before a screen reader started
// keeps its plain one unless it is dropped when accessibility becomes active.
class AccessibilityWatch : public QAccessible::ActivationObserver {
public:
    bool active = false;

    void accessibilityActiveChanged(bool isActive) override {
        active = isActive;
        if (!isActive)
            return;
        for (QWidget* widget : QApplication::allWidgets()) {
            if (!qobject_cast<QsciScintillaBase*>(widget))
                continue;
            QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
            if (dynamic_cast<PlainEditorAccessible*>(cached))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
        }
    }
};

AccessibilityWatch& accessibilityWatch() {
    static AccessibilityWatch watch;
    return watch;
}

} // namespace

void UsePlainAccessibilityUnlessActive() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installActivationObserver(&accessibilityWatch());
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
        auto* editor = qobject_cast<QsciScintillaBase*>(object);
        if (!editor || QAccessible::isActive() || accessibilityWatch().active)
            return nullptr; // the next factory, QScintilla's for an editor control
        return new PlainEditorAccessible(editor);
    });
}

} // namespace kalvo
