// The main window's status bar: four fields; the caret and tab fields grow to fit their text.
#include "app/statusfields.h"

#include <QLabel>
#include <QStatusBar>

namespace kalvo {

StatusFields::StatusFields(QStatusBar* bar) {
    for (int i = 0; i < StatusField::Count; ++i) {
        auto* label = new QLabel(bar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        const int width = kStatusFieldWidths[static_cast<size_t>(i)];
        if (i == StatusField::Path) {
            // The last field may be wider than the window; like any status field it is cut
            // at the window's edge instead of widening the window.
            label->setMaximumWidth(width);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            bar->addWidget(label, 1);
        } else if (i == StatusField::Divider) {
            label->setFixedWidth(width);
            bar->addWidget(label);
        } else {
            // The width is a minimum: a six-digit line or a two-digit tab number widens the
            // field to its text, and a short text takes it back to the width.
            label->setMinimumWidth(width);
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            bar->addWidget(label);
        }
        m_labels[static_cast<size_t>(i)] = label;
    }
}

void StatusFields::setField(int field, const QString& text) {
    if (QLabel* l = label(field)) {
        l->setText(text); // QLabel ignores a text equal to the shown one
    }
}

QString StatusFields::field(int field) const {
    const QLabel* l = label(field);
    return l ? l->text() : QString();
}

QLabel* StatusFields::label(int field) const {
    return field >= 0 && field < StatusField::Count ? m_labels[static_cast<size_t>(field)]
                                                    : nullptr;
}

} // namespace kalvo
