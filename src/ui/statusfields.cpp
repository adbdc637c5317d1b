// The main window's status bar: four fields; the caret and tab fields grow to fit their text.
#include "ui/statusfields.h"

#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <algorithm>

namespace kalvo {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// The sunken panel every status field is drawn in.
void makeField(QLabel* label) {
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setTextFormat(Qt::PlainText);
}

} // namespace

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // From the second folder on, each separator is a place where the folders before it give way.
    for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); slash >= 0;
         slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
        const QString shortened = kEllipsis + path.mid(slash);
        if (metrics.horizontalAdvance(shortened) <= width)
            return shortened;
    }
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    const QString head = last >= 0 ? kEllipsis + QLatin1Char('/') : QString();
    const QString name = path.mid(last + 1);
    return head + metrics.elidedText(name, Qt::ElideMiddle,
                                     std::max(0, width - metrics.horizontalAdvance(head)));
}

ShorteningLabel::ShorteningLabel(Shortening shortening, QWidget* parent)
    : QLabel(parent), m_shortening(shortening) {
    makeField(this);
}

int ShorteningLabel::indentPixels() const {
    // As QLabel reckons it: a framed label without an indent of its own keeps half an "x"
    // at its aligned side.
    if (indent() >= 0)
        return indent();
    return frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
}

int ShorteningLabel::textMargins() const {
    const QMargins frame = contentsMargins();
    return frame.left() + frame.right() + 2 * margin() + indentPixels();
}

QRect ShorteningLabel::textRect() const {
    return contentsRect().adjusted(margin() + indentPixels(), margin(), -margin(), -margin());
}

int ShorteningLabel::nameRoom() const {
    const QString path = text();
    if (path.isEmpty())
        return 0;
    const QFontMetrics metrics = fontMetrics();
    const qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    const QString kept = last > 0 ? kEllipsis + path.mid(last) : path;
    return std::min(metrics.horizontalAdvance(kept), kPathFieldNameRoom);
}

QSize ShorteningLabel::sizeHint() const {
    const QSize whole = QLabel::sizeHint();
    if (m_shortening == Shortening::End)
        return whole;
    return {textMargins() + nameRoom(), whole.height()};
}

QSize ShorteningLabel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    if (m_shortening == Shortening::End)
        return {textMargins(), whole.height()};
    return {textMargins() + nameRoom(), whole.height()};
}

QString ShorteningLabel::shownText() const {
    const int width = textRect().width();
    const QFontMetrics metrics = fontMetrics();
    return m_shortening == Shortening::End ? metrics.elidedText(text(), Qt::ElideRight, width)
                                           : ShortenPath(text(), metrics, width);
}

void ShorteningLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

StatusFields::StatusFields(QStatusBar* bar) {
    for (int i = 0; i < StatusField::Count; ++i) {
        const int width = kStatusFieldWidths[static_cast<size_t>(i)];
        QLabel* label = nullptr;
        if (i == StatusField::Path) {
            // The last field takes the room the others leave, up to its width; a long path
            // gives up its leading folders rather than widen the window, and keeps its name.
            label = new ShorteningLabel(ShorteningLabel::Shortening::LeadingFolders, bar);
            label->setMaximumWidth(width);
            bar->addWidget(label, 1);
        } else {
            label = new QLabel(bar);
            makeField(label);
            if (i == StatusField::Divider) {
                label->setFixedWidth(width);
            } else {
                // The width is a minimum: a six-digit line or a two-digit tab number widens the
                // field to its text, and a short text takes it back to the width.
                label->setMinimumWidth(width);
                label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            }
            bar->addWidget(label);
        }
        m_labels[static_cast<size_t>(i)] = label;
    }
}

void StatusFields::setField(int field, const QString& text) {
    if (QLabel* l = label(field)) {
        l->setText(text); // QLabel ignores a text equal to the shown one
        if (field == StatusField::Path)
            l->setToolTip(text);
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
