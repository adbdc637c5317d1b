// Controls at the fixed pixel places of a layout made for another platform's fonts, grown where
// their text needs more room, with whatever lies right of or below them moved out of the way.
#pragma once

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace kalvo {

// Room a control's text needs: labels, check boxes, options and lists by their size hint, push
// buttons by their caption (and picture) without the style's minimum button width, frames by
// their title, trees by their unfolded items. An empty size for controls without text.
QSize TextRoom(const QWidget* control);

class FixedPlaces {
public:
    // Puts control at `place` inside its parent, grown to its TextRoom.
    void place(QWidget* control, QRect place);

    // Resolves the controls placed into container: one that the layout put right of (or below)
    // another, in the same row (or column), keeps at least its gap to it, up to 2 pixels;
    // controls of a titled frame start below its title, inside its frame line. The container then
    // grows from layoutSize to hold them with the layout's margins. Settle inner frames before
    // outer ones. Returns the container's size.
    QSize settle(QWidget* container, QSize layoutSize);

    // The place the layout gave a control (an empty rect for one not placed here).
    QRect layoutPlace(const QWidget* control) const;

private:
    struct Placed {
        QWidget* control;
        QRect layout;
    };
    std::vector<Placed> m_placed;
};

} // namespace kalvo
