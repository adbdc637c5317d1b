// Sends one editor control the font, colours, margins and markers of the current settings.
#include "hex/editorview.h"

#include "hex/sci.h"

namespace kalvo {
namespace {

constexpr WinColor kBlack = 0;
constexpr WinColor kSelectionFore = winRgb(255, 255, 255);
constexpr WinColor kSelectionBack = winRgb(33, 116, 205);
constexpr WinColor kCallTipFore = winRgb(142, 13, 113);
constexpr WinColor kCallTipBack = winRgb(255, 247, 226);
// Margin widths in pixels.
constexpr int kLineNumberWidth = 38;
constexpr int kMarkerMarginWidth = 12;

// Switches count as on only when exactly 1, so a hand-edited settings file cannot turn them on
// with other values.
bool on(std::uint8_t value) {
    return value == 1;
}

} // namespace

// The default style is set first and SCI_STYLECLEARALL then copies it to every style; a style set
// before that call would be reset, so every per-style colour comes after it.
void SetupEditorView(QsciScintillaBase* editor, const Preferences& prefs) {
    const Sci sci(editor);
    using B = QsciScintillaBase;

    sci(B::SCI_STYLESETBACK, B::STYLE_DEFAULT, prefs.color(ColorBackEdit));
    sci.ptr(B::SCI_STYLESETFONT, B::STYLE_DEFAULT, prefs.FontName.c_str());
    sci(B::SCI_STYLESETSIZE, B::STYLE_DEFAULT, prefs.FontSize);
    sci(B::SCI_STYLECLEARALL);

    // The 1 turns the selection colour on.
    sci(B::SCI_SETSELFORE, 1, kSelectionFore);
    sci(B::SCI_SETSELBACK, 1, kSelectionBack);

    // Width 0 hides the line-number margin; a sensitive margin reports clicks as notifications
    // instead of selecting lines.
    if (on(prefs.AutoNum)) {
        sci(B::SCI_SETMARGINTYPEN, kMarginLineNumbers, B::SC_MARGIN_NUMBER);
        sci(B::SCI_SETMARGINWIDTHN, kMarginLineNumbers, kLineNumberWidth);
        sci(B::SCI_SETMARGINSENSITIVEN, kMarginLineNumbers, 1);
    } else {
        sci(B::SCI_SETMARGINWIDTHN, kMarginLineNumbers, 0);
        sci(B::SCI_SETMARGINSENSITIVEN, kMarginLineNumbers, 0);
    }
    // The line-number background is set whether the margin shows or not.
    sci(B::SCI_STYLESETBACK, B::STYLE_LINENUMBER, prefs.color(ColorBackAutoNum));

    sci(B::SCI_SETMARGINWIDTHN, kMarginMarkers, kMarkerMarginWidth);
    sci(B::SCI_SETMARGINSENSITIVEN, kMarginMarkers, 1);

    // Error lines get two markers: a circle in the marker margin and a background over the whole
    // line.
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
    // fieldColors is indexed by style number, so Plain through Error must be 0 to 7 in the array's
    // order. With colouring off every field is black.
    for (int style = HexStyle::Plain; style <= HexStyle::Error; ++style)
        sci(B::SCI_STYLESETFORE, style, coloured ? fieldColors[style] : kBlack);
    // Error text is bold only when colouring is on.
    sci(B::SCI_STYLESETBOLD, HexStyle::Error, coloured ? 1 : 0);

    if (on(prefs.CurrentLineState)) {
        sci(B::SCI_SETCARETLINEBACK, prefs.color(ColorBackCurrentLine));
        sci(B::SCI_SETCARETLINEVISIBLE, 1);
    } else {
        sci(B::SCI_SETCARETLINEVISIBLE, 0);
    }

    sci(B::SCI_CALLTIPSETFORE, kCallTipFore);
    sci(B::SCI_CALLTIPSETBACK, kCallTipBack);
    // Margin 2 is hidden, and Scintilla's own context menu is turned off.
    sci(B::SCI_SETMARGINWIDTHN, 2, 0);
    sci(B::SCI_USEPOPUP, 0);
}

} // namespace kalvo
