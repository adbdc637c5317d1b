// The main window's status bar: four fields; the caret and tab fields grow to fit their text.
#pragma once

#include <QString>
#include <array>

class QLabel;
class QStatusBar;

namespace kalvo {

namespace StatusField {
enum : int { Caret = 0, TabNumber = 1, Divider = 2, Path = 3, Count = 4 };
} // namespace StatusField

// The caret and tab fields grow beyond their widths when their text needs it; the path field
// never grows beyond its width.
inline constexpr std::array<int, StatusField::Count> kStatusFieldWidths = {80, 84, 1, 1000};

class StatusFields {
public:
    explicit StatusFields(QStatusBar* bar);

    // Out-of-range fields are ignored.
    void setField(int field, const QString& text);
    QString field(int field) const;
    QLabel* label(int field) const;

private:
    std::array<QLabel*, StatusField::Count> m_labels{};
};

} // namespace kalvo
