// Controls at the fixed pixel places of a layout made for another platform's fonts, grown where
// their text needs more room, with whatever lies right of or below them moved out of the way.
#include "prefswindow/fixedplaces.h"

#include "prefswindow/iconbutton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QTreeView>
#include <algorithm>

namespace kalvo {
namespace {

constexpr int kMinimumGap = 2;
constexpr int kMaximumMargin = 6;

// The gap a moved control keeps to the one before it: the layout's, but no more than needed.
int keptGap(int layoutGap) {
    return std::clamp(layoutGap, 0, kMinimumGap);
}

bool overlap(int a0, int a1, int b0, int b1) {
    return a0 < b1 && b0 < a1;
}

// First row a titled frame's controls may take, in the frame's coordinates: below its caption
// and inside its frame line (styles that draw the caption above the line start the contents
// lower than the caption's bottom); -1 without a caption.
int firstRow(QWidget* container) {
    auto* frame = qobject_cast<QGroupBox*>(container);
    if (!frame || frame->title().isEmpty())
        return -1;
    QStyleOptionGroupBox option;
    option.initFrom(frame);
    option.text = frame->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.rect = frame->rect();
    option.lineWidth = 1;
    const QStyle* style = frame->style();
    const int title =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame)
            .bottom();
    const int contents =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, frame)
            .top();
    return std::max(title + 2, contents);
}

} // namespace

QSize TextRoom(const QWidget* control) {
    if (auto* button = qobject_cast<const QPushButton*>(control)) {
        if (button->text().isEmpty())
            return {};
        // The caption with the frame's margins; the style's minimum width of text buttons is
        // a look, not a need.
        const QFontMetrics metrics = button->fontMetrics();
        int width = metrics.horizontalAdvance(button->text()) + 12;
        if (auto* iconButton = qobject_cast<const IconButton*>(button))
            width += iconButton->pictureRoom();
        return {width, metrics.height() + 6};
    }
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control) ||
        qobject_cast<const QComboBox*>(control))
        return control->sizeHint();
    if (auto* tree = qobject_cast<const QTreeView*>(control)) {
        // Every unfolded item whole, without a horizontal scroll bar.
        // (The view's measure, reached through the base where it is public.)
        const auto* view = static_cast<const QAbstractItemView*>(tree);
        return {view->sizeHintForColumn(0) + 2 * tree->frameWidth() + 2, 0};
    }
    if (auto* frame = qobject_cast<const QGroupBox*>(control)) {
        if (frame->title().isEmpty())
            return {};
        return {frame->minimumSizeHint().width(), 0};
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->wordWrap() || label->text().isEmpty())
            return {};
        return label->sizeHint();
    }
    return {};
}

void FixedPlaces::place(QWidget* control, QRect place) {
    const QSize room = TextRoom(control);
    control->setGeometry(place.x(), place.y(), std::max(place.width(), room.width()),
                         std::max(place.height(), room.height()));
    m_placed.push_back({control, place});
}

QRect FixedPlaces::layoutPlace(const QWidget* control) const {
    for (const Placed& p : m_placed) {
        if (p.control == control)
            return p.layout;
    }
    return {};
}

QSize FixedPlaces::settle(QWidget* container, QSize layoutSize) {
    // A titled frame is at least as wide as its title.
    layoutSize = layoutSize.expandedTo(QSize(TextRoom(container).width(), 0));
    std::vector<Placed*> children;
    for (Placed& p : m_placed) {
        if (p.control->parentWidget() == container)
            children.push_back(&p);
    }
    if (children.empty()) {
        container->resize(container->size().expandedTo(layoutSize));
        return container->size();
    }

    // A caption drawn bigger, or a frame line drawn lower, than the layout expected pushes the
    // frame's contents down.
    const int first = firstRow(container);
    int top = layoutSize.height();
    for (const Placed* p : children)
        top = std::min(top, p->layout.top());
    if (first >= 0 && top < first) {
        for (Placed* p : children)
            p->control->move(p->control->x(), p->control->y() + first - top);
    }

    // Moves only ever go right or down, so this ends; the bound is a guard.
    for (int round = 0; round < 64; ++round) {
        bool moved = false;
        for (Placed* b : children) {
            for (const Placed* a : children) {
                if (a == b)
                    continue;
                const QRect al = a->layout;
                const QRect bl = b->layout;
                const QRect ag = a->control->geometry();
                QRect bg = b->control->geometry();
                if (al.right() < bl.left() &&
                    overlap(al.top(), al.bottom() + 1, bl.top(), bl.bottom() + 1)) {
                    const int wanted = ag.right() + 1 + keptGap(bl.left() - al.right() - 1);
                    if (bg.left() < wanted) {
                        b->control->move(wanted, bg.top());
                        moved = true;
                    }
                }
                bg = b->control->geometry();
                if (al.bottom() < bl.top() &&
                    overlap(al.left(), al.right() + 1, bl.left(), bl.right() + 1)) {
                    const int wanted = ag.bottom() + 1 + keptGap(bl.top() - al.bottom() - 1);
                    if (bg.top() < wanted) {
                        b->control->move(bg.left(), wanted);
                        moved = true;
                    }
                }
            }
        }
        if (!moved)
            break;
    }

    // The layout's margin right of and below each control, at most a few pixels, stays.
    QSize size = layoutSize;
    for (const Placed* p : children) {
        const QRect g = p->control->geometry();
        const int right = std::clamp(layoutSize.width() - p->layout.right() - 1, 0, kMaximumMargin);
        const int below =
            std::clamp(layoutSize.height() - p->layout.bottom() - 1, 0, kMaximumMargin);
        size = size.expandedTo(QSize(g.right() + 1 + right, g.bottom() + 1 + below));
    }
    container->resize(size);
    return size;
}

} // namespace kalvo
