// The small box that asks for one value and stays open until the value can be acted on.
#include "ui/valuebox.h"

#include "ui/qtext.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kalvo {

ValueBox::ValueBox(const ValueRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request) {
    setWindowTitle(qs(request.title));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(qs(request.label), this);
    m_field = new QLineEdit(qs(request.initial), this);
    label->setBuddy(m_field);
    layout->addWidget(label);
    layout->addWidget(m_field);
    if (!request.choices.empty()) {
        auto* row = new QHBoxLayout;
        for (size_t i = 0; i < request.choices.size(); ++i) {
            auto* option = new QRadioButton(qs(request.choices[i]), this);
            option->setChecked(static_cast<int>(i) == request.choice);
            m_choices.append(option);
            row->addWidget(option);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(qs(ValueBoxText::kGo));
    buttons->button(QDialogButtonBox::Cancel)->setText(qs(ValueBoxText::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &ValueBox::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ValueBox::reject);
    layout->addWidget(buttons);
    // Never narrower than its title, which the window manager would cut short otherwise.
    const QMargins margins = layout->contentsMargins();
    layout->addStrut(std::max(0, TitleBarWidth(this) - margins.left() - margins.right()));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_field->selectAll();
    m_field->setFocus();
}

int ValueBox::choice() const {
    for (qsizetype i = 0; i < m_choices.size(); ++i) {
        if (m_choices[i]->isChecked())
            return static_cast<int>(i);
    }
    return 0;
}

void ValueBox::accept() {
    const std::string problem =
        m_request.apply ? m_request.apply(m_field->text().trimmed().toStdString(), choice())
                        : std::string();
    if (problem.empty()) {
        QDialog::accept();
        return;
    }
    m_problem->setText(QString::fromStdString(problem));
    m_problem->show();
    m_field->selectAll();
    m_field->setFocus();
}

} // namespace kalvo
