// A push button with a 16 x 16 picture drawn over it after the button has painted itself.
#include "prefswindow/iconbutton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kalvo {
namespace {

constexpr int kPicture = 16;
// The picture sits 10 pixels in from the edge on its side and keeps as much again from the text.
constexpr int kPictureRoom = 10 + kPicture + 10;

// The picture's pixels in one flat colour, for the disabled look.
QPixmap silhouette(const QPixmap& picture, const QColor& colour) {
    QPixmap flat(picture.size());
    flat.setDevicePixelRatio(picture.devicePixelRatio());
    flat.fill(Qt::transparent);
    QPainter p(&flat);
    p.drawPixmap(0, 0, picture);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(flat.rect(), colour);
    return flat;
}

} // namespace

IconButton::IconButton(const QString& text, const QIcon& icon, Qt::Alignment textAlignment,
                       QWidget* parent)
    : QPushButton(text, parent), m_picture(icon), m_alignment(textAlignment) {}

QPoint IconButton::picturePlace(Qt::Alignment alignment, QSize inside) {
    const int w = inside.width();
    const int h = inside.height();
    if (alignment & Qt::AlignRight)
        return {10, h / 2 - 8};
    if (alignment & (Qt::AlignLeft | Qt::AlignHCenter))
        return {w - 26, h / 2 - 8};
    if (alignment & Qt::AlignTop)
        return {w / 2 - 8, h - 21};
    if (alignment & Qt::AlignBottom)
        return {w / 2 - 8, 5};
    return {w - 26, h / 2 - 8}; // no alignment: centred
}

QPoint IconButton::picturePlace() const {
    const QPoint place = picturePlace(m_alignment, size());
    return isDown() ? place + QPoint(1, 1) : place;
}

int IconButton::pictureRoom() const {
    const bool beside = (m_alignment & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter)) ||
                        !(m_alignment & (Qt::AlignTop | Qt::AlignBottom));
    return !m_picture.isNull() && beside ? kPictureRoom : 0;
}

QSize IconButton::sizeHint() const {
    QSize hint = QPushButton::sizeHint();
    hint.rwidth() += pictureRoom();
    if (!m_picture.isNull() && pictureRoom() == 0)
        hint.rheight() += kPicture + 5;
    return hint;
}

void IconButton::paintEvent(QPaintEvent*) {
    // The button's own look first: frame and background, then the caption where its alignment
    // puts it (the style alone would always centre it).
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    p.drawControl(QStyle::CE_PushButtonBevel, option);

    QStyleOptionButton label = option;
    label.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
    if (m_alignment & Qt::AlignRight)
        label.rect.setLeft(label.rect.right() + 1 - text.width());
    else if (m_alignment & Qt::AlignLeft)
        label.rect.setWidth(text.width());
    else if (!(m_alignment & Qt::AlignHCenter) && (m_alignment & Qt::AlignTop))
        label.rect.setHeight(text.height());
    else if (!(m_alignment & Qt::AlignHCenter) && (m_alignment & Qt::AlignBottom))
        label.rect.setTop(label.rect.bottom() + 1 - text.height());
    label.icon = QIcon();
    p.drawControl(QStyle::CE_PushButtonLabel, label);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }

    if (m_picture.isNull())
        return;
    const QPixmap picture = m_picture.pixmap(QSize(kPicture, kPicture), devicePixelRatioF());
    const QPoint place = picturePlace(m_alignment, size());
    if (!isEnabled()) {
        // Engraved: a light copy one pixel right and down, the dark one at its place.
        p.drawPixmap(place + QPoint(1, 1), silhouette(picture, palette().color(QPalette::Light)));
        p.drawPixmap(place, silhouette(picture, palette().color(QPalette::Dark)));
        return;
    }
    p.drawPixmap(isDown() ? place + QPoint(1, 1) : place, picture);
}

} // namespace kalvo
