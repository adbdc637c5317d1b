// The main window's status bar: four fields; the caret and tab fields grow to fit their text.
#pragma once

#include <QLabel>
#include <QString>
#include <array>

class QStatusBar;

namespace kalvo {

namespace StatusField {
enum : int { Caret = 0, TabNumber = 1, Divider = 2, Path = 3, Count = 4 };
} // namespace StatusField

// The caret and tab fields grow beyond their widths when their text needs it; the path field
// never grows beyond its width.
inline constexpr std::array<int, StatusField::Count> kStatusFieldWidths = {80, 84, 1, 1000};

// The most room the path field claims for the file name it always keeps; a longer name is cut
// in its middle.
inline constexpr int kPathFieldNameRoom = 300;

// A sunken status-bar field that shortens its text to the room it gets instead of being cut:
// text() stays the whole text.
class ShorteningLabel : public QLabel {
    Q_OBJECT

public:
    enum class Shortening {
        // "…" at the end; asks for its whole text but gives way down to nothing.
        End,
        // A path: leading folders give way to "…" ("…/folder/name.hex"); asks for no more than
        // its file name (up to kPathFieldNameRoom) and gets the rest of the bar by stretch.
        LeadingFolders,
    };

    ShorteningLabel(Shortening shortening, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as painted at the present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int indentPixels() const;
    QRect textRect() const;
    int textMargins() const;
    int nameRoom() const;

    Shortening m_shortening;
};

// The path as it fits into width pixels of metrics' font: whole, or with leading folders given
// way to "…"; when even "…/name" does not fit, the name is cut in its middle.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);

class StatusFields {
public:
    explicit StatusFields(QStatusBar* bar);

    // Out-of-range fields are ignored. The path field shows the whole path in its tooltip.
    void setField(int field, const QString& text);
    QString field(int field) const;
    QLabel* label(int field) const;

private:
    std::array<QLabel*, StatusField::Count> m_labels{};
};

} // namespace kalvo
