// A push button with a 16 x 16 picture drawn over it after the button has painted itself.
#pragma once

#include <QIcon>
#include <QPushButton>

namespace kalvo {

// The caption follows textAlignment() inside the button; the picture's place follows it too
// (right-aligned text: picture at the left, left or centred text: picture at the right, text at
// the top or bottom only: picture below or above it). While the button is held down the picture
// moves one pixel right and down; a disabled button shows it as an engraved two-grey silhouette.
class IconButton : public QPushButton {
    Q_OBJECT

public:
    IconButton(const QString& text, const QIcon& icon, Qt::Alignment textAlignment,
               QWidget* parent = nullptr);

    Qt::Alignment textAlignment() const { return m_alignment; }
    QIcon picture() const { return m_picture; }
    // Top-left corner of the picture for a button of this inside size, not pushed.
    static QPoint picturePlace(Qt::Alignment alignment, QSize inside);
    // The picture's corner as the button would draw it now.
    QPoint picturePlace() const;

    // Width the picture takes beside the caption (its side margin, itself and a gap); 0 without
    // a picture or when the picture lies above or below the caption.
    int pictureRoom() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_picture;
    Qt::Alignment m_alignment;
};

} // namespace kalvo
