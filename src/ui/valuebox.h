// The small box that asks for one value (a line number, an address) and stays open, with the
// reason, until the value is one the program can act on.
#pragma once

#include "ui/prompts.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace kalvo {

namespace ValueBoxText {
inline constexpr std::string_view kGo = "Перейти";
inline constexpr std::string_view kCancel = "Отмена";
} // namespace ValueBoxText

class ValueBox : public QDialog {
    Q_OBJECT

public:
    ValueBox(const ValueRequest& request, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QLabel* problem() const { return m_problem; }
    const QList<QRadioButton*>& choices() const { return m_choices; }
    int choice() const;

    // Hands the value to the request's apply: closes the box when it was taken, otherwise
    // shows why not.
    void accept() override;

private:
    ValueRequest m_request;
    QLineEdit* m_field = nullptr;
    QLabel* m_problem = nullptr;
    QList<QRadioButton*> m_choices;
};

} // namespace kalvo
