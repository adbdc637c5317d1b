// A box with a text and groups of options.
#include "ui/optionsbox.h"

#include "ui/qtext.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kalvo {

OptionsBox::OptionsBox(const OptionsRequest& request, QWidget* parent) : QDialog(parent) {
    setWindowTitle(qs(request.title));
    auto* layout = new QVBoxLayout(this);
    // An empty text adds no label at all, so the groups start at the top.
    if (!request.text.empty()) {
        auto* text = new QLabel(qs(request.text), this);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    for (const OptionGroup& group : request.groups) {
        auto* box = new QGroupBox(qs(group.label), this);
        auto* column = new QVBoxLayout(box);
        // Each group's buttons exclude only each other.
        auto* exclusive = new QButtonGroup(box);
        QList<QRadioButton*> buttons;
        for (std::size_t i = 0; i < group.options.size(); ++i) {
            auto* option = new QRadioButton(qs(group.options[i]), box);
            // A chosen index outside the options leaves the group with nothing checked; chosen()
            // then reports 0 for it.
            option->setChecked(static_cast<int>(i) == group.chosen);
            exclusive->addButton(option);
            column->addWidget(option);
            buttons.append(option);
        }
        // m_groups keeps the request's group order, which chosen() relies on to answer in that
        // order.
        m_groups.append(buttons);
        layout->addWidget(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(qs(OptionsBoxText::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(qs(OptionsBoxText::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Never narrower than its title, which the window manager would cut short otherwise.
    const QMargins margins = layout->contentsMargins();
    // Example: a title needing 400 px with margins of 11 on each side gives a strut of 378; a
    // negative difference is clamped to 0.
    layout->addStrut(std::max(0, TitleBarWidth(this) - margins.left() - margins.right()));
    // The box keeps its layout's size, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::vector<int> OptionsBox::chosen() const {
    std::vector<int> result;
    for (const QList<QRadioButton*>& group : m_groups) {
        // 0 when no button is checked, so every group still gets an answer.
        int checked = 0;
        for (qsizetype i = 0; i < group.size(); ++i)
            if (group[i]->isChecked())
                checked = static_cast<int>(i);
        result.push_back(checked);
    }
    return result;
}

} // namespace kalvo
