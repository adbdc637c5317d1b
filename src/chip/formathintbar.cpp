// The bar that offers to switch the data format to the one the document's addresses ask for.
#include "chip/formathintbar.h"

#include "editor/documentaddresses.h"
#include "prefs/preferences.h"
#include "ui/qtext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kalvo {
namespace {

// Where classic and enhanced mid-range parts keep their first configuration word in a file.
constexpr std::uint32_t kClassicConfigByte = 0x400E;

} // namespace

std::optional<HexDataFormat> SuggestedFormat(const DocumentAddresses& addresses,
                                             HexDataFormat current) {
    bool pic18 = false;
    for (const ExtendedAddressIndex::Entry& e : addresses.index().entries())
        pic18 |= !e.address.segment && e.address.base >= 0x200000;
    if (current == HexDataFormat::Words3FFF)
        return pic18 ? std::optional(HexDataFormat::WordsFFFF) : std::nullopt;
    if (pic18)
        return std::nullopt;
    const bool midRangeConfig =
        addresses.positionOfByteAddress(kClassicConfigByte).has_value() || addresses.enhancedPart();
    return midRangeConfig ? std::optional(HexDataFormat::Words3FFF) : std::nullopt;
}

FormatHintBar::FormatHintBar(Preferences& prefs, QWidget* parent)
    : QWidget(parent), m_prefs(prefs), m_text(new QLabel(this)), m_switch(new QPushButton(this)) {
    // The text takes the whole width above its buttons: beside them, in a narrow window, it wrapped
    // into a column taller than the editor's view.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_text->setWordWrap(true);
    auto* close = new QPushButton(qs(FormatHintText::kClose), this);
    layout->addWidget(m_text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_switch);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC0)); // a note, not an error
    setPalette(p);
    connect(m_switch, &QPushButton::clicked, this, [this] { switchFormat(); });
    connect(close, &QPushButton::clicked, this, [this] {
        m_dismissed = m_shown;
        hide();
    });
    hide();
}

void FormatHintBar::update(QsciScintillaBase* editor) {
    const DocumentAddresses* addresses = editor ? DocumentAddresses::of(editor) : nullptr;
    if (!addresses) {
        m_shown = {nullptr, 0, -1};
        hide();
        return;
    }
    const auto key = std::make_tuple(QPointer<QsciScintillaBase>(editor),
                                     addresses->textGeneration(), int{m_prefs.HEX_DataFormat});
    if (key == m_shown)
        return;
    m_shown = key;
    m_offered = key == m_dismissed
                    ? std::nullopt
                    : SuggestedFormat(*addresses, hexDataFormatFromSetting(m_prefs.HEX_DataFormat));
    if (!m_offered) {
        hide();
        return;
    }
    const bool wide = *m_offered == HexDataFormat::WordsFFFF;
    m_text->setText(qs(wide ? FormatHintText::kWide : FormatHintText::kNarrow));
    m_switch->setText(qs(wide ? FormatHintText::kToWide : FormatHintText::kToNarrow));
    show();
}

void FormatHintBar::switchFormat() {
    if (!m_offered)
        return;
    m_prefs.HEX_DataFormat = *m_offered == HexDataFormat::WordsFFFF ? 1 : 0;
    hide();
    if (onSwitch)
        onSwitch();
}

} // namespace kalvo
