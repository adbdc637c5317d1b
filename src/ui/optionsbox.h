// A box with a text and groups of options, one chosen in each group, and Ок and Отмена.
#pragma once

#include "ui/prompts.h"

#include <QDialog>
#include <QList>
#include <vector>

class QRadioButton;

namespace kalvo {

namespace OptionsBoxText {
inline constexpr std::string_view kOk = "ОК";
inline constexpr std::string_view kCancel = "Отмена";
} // namespace OptionsBoxText

class OptionsBox : public QDialog {
    Q_OBJECT

public:
    OptionsBox(const OptionsRequest& request, QWidget* parent);

    // The option checked in each group, in the request's order.
    std::vector<int> chosen() const;
    const QList<QList<QRadioButton*>>& groups() const { return m_groups; }

private:
    QList<QList<QRadioButton*>> m_groups;
};

} // namespace kalvo
