// The bar above the editor that offers to switch the data format when the document's addresses
// say it holds the other family: 04 records reaching the PIC18 areas under 3FFF, or a 14-bit
// configuration word and nothing of PIC18 under FFFF.
#pragma once

#include "hex/hexline.h"

#include <QPointer>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>

class QLabel;
class QPushButton;

namespace kalvo {

struct Preferences;

namespace FormatHintText {
inline constexpr std::string_view kWide =
    "Записи 04 этого файла доходят до областей PIC18 (0x200000 и выше), а формат данных — 3FFF.";
inline constexpr std::string_view kNarrow =
    "В файле есть слово конфигурации 14-битных PIC, и ничего в областях PIC18, а формат данных — "
    "FFFF.";
inline constexpr std::string_view kToWide = "Переключить на FFFF";
inline constexpr std::string_view kToNarrow = "Переключить на 3FFF";
inline constexpr std::string_view kClose = "Скрыть";
} // namespace FormatHintText

class DocumentAddresses;

// The format the document's addresses ask for, when it is not `current`.
std::optional<HexDataFormat> SuggestedFormat(const DocumentAddresses& addresses,
                                             HexDataFormat current);

class FormatHintBar : public QWidget {
    Q_OBJECT

public:
    FormatHintBar(Preferences& prefs, QWidget* parent);

    // Shown or hidden for the editor in front; reads its addresses only when the editor, its
    // text or the data format changed since the last call.
    void update(QsciScintillaBase* editor);
    // After the switch has set the data format: every document is to be judged anew.
    std::function<void()> onSwitch;

    QPushButton* switchButton() const { return m_switch; }

private:
    void switchFormat();

    Preferences& m_prefs;
    QLabel* m_text;
    QPushButton* m_switch;
    std::optional<HexDataFormat> m_offered;
    std::tuple<QPointer<QsciScintillaBase>, unsigned, int> m_shown{nullptr, 0, -1};
    // Hidden by hand for this editor and text.
    std::tuple<QPointer<QsciScintillaBase>, unsigned, int> m_dismissed{nullptr, 0, -1};
};

} // namespace kalvo
