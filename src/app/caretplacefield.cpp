// The status-bar field that tells where the byte under the caret lands on the chip.
#include "app/caretplacefield.h"

#include "chip/configplace.h"
#include "editor/documentaddresses.h"
#include "editor/sci.h"
#include "prefs/preferences.h"
#include "ui/statusfields.h"

#include <QLabel>
#include <QStatusBar>
#include <Qsci/qsciscintillabase.h>

namespace kalvo {

CaretPlaceField::CaretPlaceField(QStatusBar* bar, const Preferences& prefs)
    // Shows its whole text where there is room, but gives way before the path field, which
    // keeps at least its file name.
    : m_label(new ShorteningLabel(ShorteningLabel::Shortening::End, bar)), m_prefs(prefs) {
    bar->addPermanentWidget(m_label);
}

void CaretPlaceField::update(QsciScintillaBase* editor) {
    using B = QsciScintillaBase;
    const DocumentAddresses* addresses = DocumentAddresses::of(editor);
    if (!addresses) {
        m_shown = {nullptr, -1, 0, -1, 0};
        m_label->clear();
        return;
    }
    const Sci sci(editor);
    const long caret = sci(B::SCI_GETCURRENTPOS);
    const long position = caret == sci(B::SCI_GETANCHOR) ? caret : -1;
    const int format = m_prefs.HEX_DataFormat;
    const auto key = std::make_tuple(QPointer<QsciScintillaBase>(editor), position,
                                     addresses->textGeneration(), format, DeviceStateRevision());
    if (key == m_shown)
        return;
    m_shown = key;
    std::string text =
        position < 0 ? std::string()
                     : addresses->placeTextAt(
                           position, hexDataFormatFromSetting(static_cast<std::uint8_t>(format)));
    // A configuration word: its settings by name, briefly here and one by one in the tooltip.
    const auto config = position < 0 ? std::nullopt : ConfigPlaceAt(editor, position);
    if (config && !config->place.empty())
        text = config->place;
    std::string whole = text;
    if (config) {
        text += " " + config->brief;
        whole += "\n" + config->whole;
    }
    const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    m_label->setText(shown);
    // Whole where the field has given way to the path.
    m_label->setToolTip(QString::fromUtf8(whole.data(), static_cast<qsizetype>(whole.size())));
}

} // namespace kalvo
