// The picture of program memory in the memory-map panel.
#include "chip/programpicture.h"

#include "pic/picmemory.h"
#include "ui/qtext.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <utility>

namespace kalvo {
namespace {

constexpr int kMargin = 2;
constexpr int kScaleGap = 4;
constexpr int kMinCellWidth = 3;
constexpr int kHintCellWidth = 6;

QColor mixed(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// A plain widget is announced as a filler; this one is a chart of program memory.
void AnnounceAsChart() {
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            auto* picture = qobject_cast<ProgramPicture*>(object);
            return picture ? new QAccessibleWidget(picture, QAccessible::Chart) : nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace

QString MapUnitName(unsigned unitBytes) {
    return qs(unitBytes == 2 ? PicText::kWord : PictureText::kBytes);
}

QString MapAddressText(std::uint64_t unitAddress, unsigned unitBytes) {
    return HexText(unitAddress, unitBytes == 2 ? 4 : 6);
}

ProgramPicture::ProgramPicture(QWidget* parent) : QWidget(parent) {
    AnnounceAsChart();
    setObjectName("kalvo-program-picture");
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(qs(PictureText::kName));
    setVisible(false);
}

void ProgramPicture::setPicture(MemoryPicture picture) {
    const bool sameGrid = picture.cells.size() == m_picture.cells.size();
    m_picture = std::move(picture);
    m_stale = false;
    m_pressed = -1;
    // A new map of the same device keeps the place the keys reached; otherwise the keys start at
    // the first used cell.
    if (!sameGrid || m_current >= static_cast<int>(m_picture.cells.size())) {
        m_current = 0;
        if (!m_picture.blocks.empty())
            m_current = m_picture.cellAt(std::max(m_picture.blocks.front().first, m_picture.first))
                            .value_or(0);
    }
    describe();
    updateGeometry();
    setVisible(!m_picture.empty());
    update();
}

void ProgramPicture::clear() {
    m_stale = true;
    m_pressed = -1;
    setVisible(false);
}

void ProgramPicture::holdPlace() {
    if (!m_picture.empty())
        setVisible(true);
}

int ProgramPicture::rowHeight() const {
    // Rows a little lower than a line of text; the scale then labels every second row or so.
    return std::max(8, (fontMetrics().height() * 2 + 2) / 3);
}

int ProgramPicture::scaleWidth() const {
    // Digits are as wide as one another and wider than the letters A-F: an address of zeros is
    // the widest of its length.
    return fontMetrics().horizontalAdvance(MapAddressText(0, m_picture.unitBytes)) + kScaleGap;
}

ProgramPicture::Geometry ProgramPicture::grid() const {
    Geometry g;
    const int columns = m_picture.columns;
    const QFontMetrics fm = fontMetrics();
    const int scale = scaleWidth();
    const int room = width() - 2 * kMargin;
    // The scale only where the cells keep a readable width beside it; the tooltip names the
    // addresses anyway.
    if ((room - scale) / columns >= kMinCellWidth + 1)
        g.scale = scale;
    g.left = kMargin + g.scale;
    g.cellWidth = std::max(kMinCellWidth, (room - g.scale - 1) / columns);
    g.rowHeight = rowHeight();
    g.labelEvery = std::max(1, (fm.height() + g.rowHeight - 1) / g.rowHeight);
    return g;
}

QRect ProgramPicture::cellRect(int cell) const {
    if (cell < 0 || cell >= static_cast<int>(m_picture.cells.size()))
        return {};
    const Geometry g = grid();
    const int column = cell % m_picture.columns;
    const int row = cell / m_picture.columns;
    return QRect(g.left + column * g.cellWidth, kMargin + row * g.rowHeight, g.cellWidth + 1,
                 g.rowHeight + 1);
}

int ProgramPicture::cellAt(QPoint point) const {
    if (m_picture.empty())
        return -1;
    const Geometry g = grid();
    const int x = point.x() - g.left;
    const int y = point.y() - kMargin;
    if (x < 0 || y < 0)
        return -1;
    const int column = x / g.cellWidth;
    const int row = y / g.rowHeight;
    if (column >= m_picture.columns)
        return -1;
    const int cell = row * m_picture.columns + column;
    return cell < static_cast<int>(m_picture.cells.size()) ? cell : -1;
}

QString ProgramPicture::cellText(int cell) const {
    if (cell < 0 || cell >= static_cast<int>(m_picture.cells.size()))
        return {};
    const PictureCell& c = m_picture.cells[static_cast<std::size_t>(cell)];
    const unsigned unit = m_picture.unitBytes;
    const QString from = address(m_picture.cellFirst(cell));
    const QString last = address(m_picture.cellEnd(cell) - 1);
    if (c.use == CellUse::Empty)
        return qs(PictureText::kCellFree).arg(from, last);
    QString text = qs(PictureText::kCellUsed)
                       .arg(from, last)
                       .arg(c.used)
                       .arg(m_picture.cellUnits(cell))
                       .arg(MapUnitName(unit));
    if (const UsedBlock* b = m_picture.blockOf(cell))
        text += QLatin1Char('\n') + qs(PictureText::kBlock)
                                        .arg(address(b->first), address(b->end - 1))
                                        .arg(b->firstLine + 1);
    return text;
}

QString ProgramPicture::address(std::uint64_t hexByte) const {
    return MapAddressText(m_picture.unitAddress(hexByte), m_picture.unitBytes);
}

QString ProgramPicture::summary() const {
    return qs(PictureText::kSummary)
        .arg(m_picture.used)
        .arg(m_picture.total)
        .arg(m_picture.blocks.size())
        .arg(m_picture.cellBytes / m_picture.unitBytes)
        .arg(MapUnitName(m_picture.unitBytes));
}

void ProgramPicture::describe() {
    // The current cell follows the summary, so a screen reader hears where the keys are.
    QString text = summary();
    if (hasFocus() && !m_picture.empty())
        text += QStringLiteral(". ") + cellText(m_current);
    setAccessibleDescription(text);
}

QSize ProgramPicture::sizeHint() const {
    const int columns = m_picture.columns;
    const int scale = scaleWidth();
    return QSize(2 * kMargin + scale + columns * kHintCellWidth + 1,
                 2 * kMargin + m_picture.rows() * rowHeight() + 1);
}

QSize ProgramPicture::minimumSizeHint() const {
    return QSize(2 * kMargin + m_picture.columns * kMinCellWidth + 1, sizeHint().height());
}

bool ProgramPicture::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int cell = m_stale ? -1 : cellAt(help->pos());
        if (cell >= 0)
            QToolTip::showText(help->globalPos(), cellText(cell), this, cellRect(cell));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ProgramPicture::paintEvent(QPaintEvent*) {
    if (m_picture.empty())
        return;
    QPainter painter(this);
    const Geometry g = grid();
    const QPalette& p = palette();
    const QColor border = p.color(QPalette::Mid);
    const QColor empty = p.color(QPalette::Base);
    const QColor full = p.color(QPalette::Highlight);
    const QColor partly = mixed(empty, full);
    const int count = static_cast<int>(m_picture.cells.size());
    for (int cell = 0; cell < count; ++cell) {
        const QRect r = cellRect(cell);
        painter.fillRect(r, border);
        const CellUse use = m_picture.cells[static_cast<std::size_t>(cell)].use;
        painter.fillRect(r.adjusted(1, 1, -1, -1), use == CellUse::Full     ? full
                                                   : use == CellUse::Partly ? partly
                                                                            : empty);
    }
    // The borders between program pages, where a page starts in the cell below or beside.
    if (m_picture.pages.size() > 1) {
        const QColor line = p.color(QPalette::WindowText);
        const int columns = m_picture.columns;
        for (int cell = 0; cell < count; ++cell) {
            const QRect r = cellRect(cell);
            const int page = m_picture.pageOf(cell);
            if (cell >= columns && m_picture.pageOf(cell - columns) != page)
                painter.fillRect(QRect(r.left(), r.top(), r.width(), 2), line);
            if (cell % columns > 0 && m_picture.pageOf(cell - 1) != page)
                painter.fillRect(QRect(r.left(), r.top(), 2, r.height()), line);
        }
    }
    if (g.scale > 0) {
        painter.setPen(p.color(QPalette::WindowText));
        for (int row = 0; row < m_picture.rows(); row += g.labelEvery) {
            const QRect label(kMargin, kMargin + row * g.rowHeight, g.scale - kScaleGap,
                              fontMetrics().height());
            painter.drawText(label, Qt::AlignLeft | Qt::AlignTop,
                             address(m_picture.cellFirst(row * m_picture.columns)));
        }
    }
    if (hasFocus() && m_current < count) {
        painter.setPen(QPen(p.color(QPalette::WindowText), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(cellRect(m_current).adjusted(0, 0, -1, -1));
    }
}

void ProgramPicture::mousePressEvent(QMouseEvent* event) {
    m_pressed = -1;
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const int cell = cellAt(event->position().toPoint());
    if (cell < 0)
        return;
    setCurrent(cell);
    m_pressed = cell;
}

void ProgramPicture::mouseReleaseEvent(QMouseEvent* event) {
    const int pressed = std::exchange(m_pressed, -1);
    if (event->button() == Qt::LeftButton && pressed >= 0 &&
        cellAt(event->position().toPoint()) == pressed)
        activate(pressed);
}

void ProgramPicture::keyPressEvent(QKeyEvent* event) {
    const int columns = m_picture.columns;
    const int count = static_cast<int>(m_picture.cells.size());
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrent(m_current - 1);
        break;
    case Qt::Key_Right:
        setCurrent(m_current + 1);
        break;
    case Qt::Key_Up:
        if (m_current >= columns)
            setCurrent(m_current - columns);
        break;
    case Qt::Key_Down:
        if (m_current + columns < count)
            setCurrent(m_current + columns);
        break;
    case Qt::Key_Home:
        setCurrent(0);
        break;
    case Qt::Key_End:
        setCurrent(count - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        activate(m_current);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ProgramPicture::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    describe();
    update();
}

void ProgramPicture::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    describe();
    update();
}

void ProgramPicture::setCurrent(int cell) {
    const int count = static_cast<int>(m_picture.cells.size());
    if (count == 0)
        return;
    cell = std::clamp(cell, 0, count - 1);
    if (cell == m_current)
        return;
    update(cellRect(m_current).adjusted(-2, -2, 2, 2));
    m_current = cell;
    update(cellRect(m_current).adjusted(-2, -2, 2, 2));
    describe();
}

void ProgramPicture::activate(int cell) {
    if (m_stale)
        return;
    if (const UsedBlock* b = m_picture.blockOf(cell))
        emit blockChosen(b->firstLine);
}

} // namespace kalvo
