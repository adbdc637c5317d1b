// A picture of program memory: a grid of cells (empty, partly used, fully used) with the address
// of each row at the left; a click on a used cell, or Enter on the current one, leads to the
// first record of the block there. Painting costs the cells, never the bytes.
#pragma once

#include "pic/memorypicture.h"

#include <QWidget>
#include <string_view>

namespace kalvo {

namespace PictureText {
inline constexpr std::string_view kName = "Программная память";
// %5: the unit, "сл." (program words) or "байт".
inline constexpr std::string_view kSummary = "Занято %1 из %2 %5, блоков: %3; клетка — %4 %5";
inline constexpr std::string_view kCellUsed = "%1–%2: занято %3 из %4 %5";
inline constexpr std::string_view kCellFree = "%1–%2: свободно";
inline constexpr std::string_view kBlock = "блок %1–%2, строка %3";
inline constexpr std::string_view kBytes = "байт";
} // namespace PictureText

// The unit of a map after a count: "сл." for program words (two HEX bytes), "байт" for bytes.
QString MapUnitName(unsigned unitBytes);
// A device address in the map's unit: "0x0100" for a word, "0x000200" for a byte.
QString MapAddressText(std::uint64_t unitAddress, unsigned unitBytes);

class ProgramPicture : public QWidget {
    Q_OBJECT

public:
    explicit ProgramPicture(QWidget* parent = nullptr);

    // A new map's picture: shown, and the cells lead to its blocks.
    void setPicture(MemoryPicture picture);
    // The map is being built again: nothing leads anywhere until the next picture, and the
    // picture is hidden; holdPlace() shows the last one again, inert, so that the panel's
    // layout does not jump while a map of the same document is being built.
    void clear();
    void holdPlace();

    const MemoryPicture& picture() const { return m_picture; }
    bool stale() const { return m_stale; }
    int currentCell() const { return m_current; }
    // For tooltips and tests: where a cell is drawn, the cell at a point (-1 for none), and what
    // the cell's tooltip says.
    QRect cellRect(int cell) const;
    int cellAt(QPoint point) const;
    QString cellText(int cell) const;
    QString summary() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The first record line (0-based) of the block a used cell leads to.
    void blockChosen(int line);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Geometry {
        int scale = 0; // width of the address column, 0 when the widget is too narrow for it
        int left = 0;  // x of the first column of cells
        int cellWidth = 0;
        int rowHeight = 0;
        int labelEvery = 1; // rows per address label
    };
    Geometry grid() const;
    // The address column's width.
    int scaleWidth() const;
    int rowHeight() const;
    // A HEX byte address as the picture names it, in its unit.
    QString address(std::uint64_t hexByte) const;
    void setCurrent(int cell);
    void activate(int cell);
    void describe();

    MemoryPicture m_picture;
    bool m_stale = true;
    int m_current = 0;
    int m_pressed = -1;
};

} // namespace kalvo
