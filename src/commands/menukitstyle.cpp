// The proxy style of the menu-style kit: over the application's style, on exactly the menus
// handed to the kit, it draws their background, picture column, highlight, pictures, check marks,
// separators and caption bands in the colours of the selected look.
#include "commands/menukitstyle.h"

#include "commands/menustylekit.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <array>

namespace kalvo {

namespace {

// Unpacks a packed colour whose lowest byte is red, the next green and the next blue; e.g.
// 0x00FF8040 gives red 0x40, green 0x80, blue 0xFF.
QColor qc(MenuColor c) {
    const auto v = static_cast<std::uint32_t>(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Lightness is on a 0–255 scale, so only backgrounds below the middle count as dark; this picks
// the etched separator's pair of colours.
bool isDark(const QColor& c) {
    return c.lightness() < 110;
}

// The gradient runs from the rect's top edge to its bottom edge, so a fill of any part of the rect
// shows the colours at that height.
QLinearGradient vertical(const QRectF& r, MenuColor top, MenuColor bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, qc(top));
    g.setColorAt(1, qc(bottom));
    return g;
}

// A 1-pixel 3-D frame: light on the top and left, dark on the bottom and right.
void bevelFrame(QPainter* p, const QRect& r, const QColor& light, const QColor& dark) {
    // Lines are drawn on the rect's inclusive edges, so callers shrink a widget rect by one pixel
    // on the right and bottom to keep the frame inside it.
    p->setPen(light);
    p->drawLine(r.topLeft(), r.topRight());
    p->drawLine(r.topLeft(), r.bottomLeft());
    p->setPen(dark);
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->drawLine(r.topRight(), r.bottomRight());
}

// Every measurement and drawing call reads the kit's current look and colours, so choosing another
// look needs no new style object, only a repaint and, for sizes, a relayout.
class MenuKitStyle : public QProxyStyle {
public:
    explicit MenuKitStyle(MenuStyleKit& kit) : m_kit(kit) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        const MenuStyleKit::Look& look = m_kit.look();
        switch (metric) {
        case PM_MenuPanelWidth:
            // Matches the frame: the bevel looks draw two nested 1-pixel bevels in paintMenuFrame,
            // the others a single 1-pixel border.
            return look.bevel ? 2 : 1;
        case PM_MenuHMargin:
            return 0;
        case PM_MenuVMargin:
            return look.bevel ? 1 : 2;
        case PM_MenuBarPanelWidth:
        case PM_MenuBarItemSpacing:
        case PM_MenuDesktopFrameWidth:
            return 0;
        case PM_MenuBarHMargin:
            return 2;
        case PM_MenuBarVMargin:
            return 1;
        case PM_SmallIconSize:
            return 16;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        switch (hint) {
        // No mask, no scrolling and no fade on hide; mouse tracking is on so items highlight as
        // the pointer passes over them without a press.
        case SH_Menu_Mask:
        case SH_Menu_Scrollable:
        case SH_Menu_FadeOutOnHide:
        case SH_DrawMenuBarSeparator:
            return 0;
        case SH_Menu_MouseTracking:
        case SH_MenuBar_MouseTracking:
            return 1;
        default:
            return QProxyStyle::styleHint(hint, option, widget, ret);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        const MenuStyleKit::Look& look = m_kit.look();
        if (type == CT_MenuItem && item) {
            // Separators take only the look's separatorHeight; the width of 10 is a minimum, since
            // the menu is as wide as its widest item.
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return {10, look.separatorHeight};
            // A tab in the text separates the label from its shortcut, which paintMenuItem
            // right-aligns; 24 pixels keep the two apart.
            const bool hasShortcut = item->text.contains(QLatin1Char('\t'));
            // Column, gap, label and 22 pixels for the submenu arrow; e.g. a 24-pixel column, gap
            // 9, a 100-pixel label and a shortcut give 24+9+100+24+22 = 179.
            const int width =
                look.columnWidth + textGap() + contents.width() + (hasShortcut ? 24 : 0) + 22;
            return {width, std::max(look.itemHeight, contents.height() + 6)};
        }
        // Menu bar titles get 8 pixels of padding on each side and are at least 22 pixels tall.
        if (type == CT_MenuBarItem && item)
            return {contents.width() + 16, std::max(contents.height() + 8, 22)};
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* p,
                       const QWidget* widget) const override {
        switch (element) {
        // Only a QMenu has a band and picture column; any other widget asking for a menu panel
        // just gets the plain background.
        case PE_PanelMenu:
            if (const auto* menu = qobject_cast<const QMenu*>(widget))
                paintMenuBackground(p, menu);
            else
                p->fillRect(option->rect, qc(m_kit.GetMenuColors().menuBack));
            return;
        case PE_FrameMenu:
            paintMenuFrame(p, option->rect);
            return;
        // Returning without drawing leaves the bar's background to CE_MenuBarEmptyArea and the
        // items, which draw it as one gradient.
        case PE_PanelMenuBar:
            return;
        default:
            QProxyStyle::drawPrimitive(element, option, p, widget);
        }
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        switch (element) {
        // The area below the last item repeats the whole background, so the column and band
        // continue down to the frame.
        case CE_MenuEmptyArea:
            if (const auto* menu = qobject_cast<const QMenu*>(widget))
                paintMenuBackground(p, menu);
            return;
        case CE_MenuItem:
            // Without a menu-item option there is nothing to read, so the case falls through to
            // the base style.
            if (item) {
                paintMenuItem(p, *item, qobject_cast<const QMenu*>(widget));
                return;
            }
            break;
        case CE_MenuBarEmptyArea:
            paintBarBackground(p, option->rect, widget);
            return;
        case CE_MenuBarItem:
            if (item) {
                paintBarItem(p, *item, widget);
                return;
            }
            break;
        default:
            break;
        }
        QProxyStyle::drawControl(element, option, p, widget);
    }

private:
    // Space between the picture column and the item text; the separator and the text both start
    // this far past the column.
    int textGap() const { return m_kit.look().bevel ? 6 : 9; }

    // Passes no option or widget, which the override does not need for PM_MenuPanelWidth.
    int panelWidth() const { return pixelMetric(PM_MenuPanelWidth, nullptr, nullptr); }

    void paintMenuBackground(QPainter* p, const QMenu* menu) const {
        const MenuColorSet& c = m_kit.GetMenuColors();
        const MenuStyleKit::Look& look = m_kit.look();
        const QRect r = menu->rect();
        const int fw = panelWidth();
        p->fillRect(r, qc(c.menuBack));
        // The band, when drawn, sits against the frame on the left and pushes the picture column
        // right by its width.
        const MenuStyleKit::Band band = m_kit.band(menu);
        const int bandWidth = band.draw ? band.width : 0;
        // Bevel looks have no picture column; the others shade it from columnLeft to columnRight
        // across its width.
        if (!look.bevel) {
            const QRect column(fw + bandWidth, fw, look.columnWidth, r.height() - 2 * fw);
            QLinearGradient g(column.topLeft(), column.topRight());
            g.setColorAt(0, qc(c.columnLeft));
            g.setColorAt(1, qc(c.columnRight));
            p->fillRect(column, g);
        }
        if (band.draw) {
            const QRect bandRect(fw, fw, band.width, r.height() - 2 * fw);
            p->fillRect(bandRect, vertical(bandRect, c.bandTop, c.bandBottom));
            p->save();
            p->setRenderHint(QPainter::TextAntialiasing);
            p->setFont(band.font);
            p->setPen(band.colour);
            p->setClipRect(bandRect);
            // Written from bottom to top: the text's top faces the band's left edge.
            p->translate(bandRect.left() + band.x, bandRect.bottom() + 1 - band.y);
            p->rotate(-90);
            // Drawing at the ascent as the baseline puts the glyphs' top at the translated origin
            // rather than the baseline.
            p->drawText(0, QFontMetrics(band.font).ascent(), band.caption);
            p->restore();
        }
    }

    void paintMenuFrame(QPainter* p, const QRect& r) const {
        const MenuColorSet& c = m_kit.GetMenuColors();
        if (m_kit.look().bevel) {
            // Two nested bevels, one pixel apart, fill the 2-pixel panel width the bevel looks
            // report: outer in menu colours, inner white over grey.
            bevelFrame(p, r.adjusted(0, 0, -1, -1), qc(c.menuBack), qc(c.menuBorder));
            bevelFrame(p, r.adjusted(1, 1, -2, -2), Qt::white, QColor(128, 128, 128));
            return;
        }
        p->setPen(qc(c.menuBorder));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }

    // With fill false only the border is drawn; the caller uses that for a selected item that is
    // disabled.
    void paintHighlight(QPainter* p, const QRect& r, bool fill) const {
        const MenuColorSet& c = m_kit.GetMenuColors();
        const MenuStyleKit::Look& look = m_kit.look();
        if (look.bevel) {
            p->fillRect(r, qc(c.highlightTop));
            return;
        }
        p->save();
        // Antialiasing is switched on only for rounded corners, so square highlights keep crisp
        // 1-pixel edges.
        p->setRenderHint(QPainter::Antialiasing, look.highlightRadius > 0);
        p->setPen(QPen(qc(c.highlightBorder), 1));
        // Moving in by half a pixel puts the 1-pixel pen on pixel centres, so the border covers
        // whole pixels inside r.
        const QRectF box = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
        if (fill)
            p->setBrush(vertical(box, c.highlightTop, c.highlightBottom));
        else
            p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(box, look.highlightRadius, look.highlightRadius);
        p->restore();
    }

    void paintCheck(QPainter* p, const QRect& column, const QStyleOptionMenuItem& item,
                    bool withPicture, const QColor& mark) const {
        const MenuColorSet& c = m_kit.GetMenuColors();
        const MenuStyleKit::Look& look = m_kit.look();
        // The box is centred in the picture column, 15 or 19 pixels wide after the one-pixel
        // shrink, with half the highlight's corner radius.
        const int side = look.bevel ? 16 : 20;
        const QRect box(column.center().x() - side / 2 + 1, column.center().y() - side / 2 + 1,
                        side - 1, side - 1);
        p->save();
        if (look.bevel) {
            p->fillRect(box, qc(c.checkBack));
            // A sunken bevel (dark top-left, light bottom-right), the reverse of the raised frames
            // elsewhere.
            bevelFrame(p, box, QColor(128, 128, 128), Qt::white);
        } else {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(qc(c.checkBorder));
            p->setBrush(qc(c.checkBack));
            p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5),
                               look.highlightRadius / 2.0, look.highlightRadius / 2.0);
        }
        // With a picture only the box is drawn, and the picture is painted over it afterwards;
        // without one a mark shows the state.
        if (!withPicture) {
            p->setRenderHint(QPainter::Antialiasing);
            const QPointF o = QRectF(box).center();
            // Exclusive items get a 3-pixel-radius dot, the others a tick from three points around
            // the box's centre, both in the text colour passed in.
            if (item.checkType == QStyleOptionMenuItem::Exclusive) {
                p->setPen(Qt::NoPen);
                p->setBrush(mark);
                p->drawEllipse(o, 3.0, 3.0);
            } else {
                QPainterPath tick;
                tick.moveTo(o + QPointF(-4.0, 0.0));
                tick.lineTo(o + QPointF(-1.5, 3.0));
                tick.lineTo(o + QPointF(4.0, -3.5));
                p->setPen(QPen(mark, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p->setBrush(Qt::NoBrush);
                p->drawPath(tick);
            }
        }
        p->restore();
    }

    void paintMenuItem(QPainter* p, const QStyleOptionMenuItem& item, const QMenu* menu) const {
        const MenuColorSet& c = m_kit.GetMenuColors();
        const MenuStyleKit::Look& look = m_kit.look();
        const QRect r = item.rect;
        if (item.menuItemType == QStyleOptionMenuItem::Separator) {
            const int y = r.center().y();
            // Bevel looks run the line across the whole item; the others start it just past the
            // column and the text gap, leaving the column unbroken.
            const int x1 = look.bevel ? r.left() + 1 : r.left() + look.columnWidth + textGap() - 2;
            const int x2 = r.right() - (look.bevel ? 1 : 2);
            // A negative separator colour asks for an etched pair of lines whose shades follow the
            // darkness of the menu background.
            if (c.separator < 0) {
                const bool dark = isDark(qc(c.menuBack));
                p->setPen(dark ? QColor(16, 16, 16) : QColor(128, 128, 128));
                p->drawLine(x1, y, x2, y);
                p->setPen(dark ? QColor(90, 90, 96) : QColor(255, 255, 255));
                p->drawLine(x1, y + 1, x2, y + 1);
            } else {
                p->fillRect(QRect(x1, y, x2 - x1 + 1, 1), qc(c.separator));
            }
            return;
        }
        // Other item types, such as margins, tear-offs or scrollers, are left to the base style.
        if (item.menuItemType != QStyleOptionMenuItem::Normal &&
            item.menuItemType != QStyleOptionMenuItem::DefaultItem &&
            item.menuItemType != QStyleOptionMenuItem::SubMenu) {
            QProxyStyle::drawControl(CE_MenuItem, &item, p, menu);
            return;
        }

        const bool enabled = item.state & State_Enabled;
        const bool selected = item.state & State_Selected;
        // The action is found by the item's centre so its command can look up a picture; without a
        // menu there is no picture.
        QAction* action = menu ? menu->actionAt(r.center()) : nullptr;
        const QIcon picture =
            action && menu ? m_kit.menuItemPicture(menu, m_kit.commandOf(action)) : QIcon();
        const QRect column(r.left(), r.top(), look.columnWidth, r.height());
        const bool checked = item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;

        if (selected && enabled) {
            // In bevel looks the highlight skips the column when a picture or check mark sits
            // there, so the picture keeps its own frame.
            if (look.bevel)
                paintHighlight(
                    p,
                    (picture.isNull() && !checked) ? r : r.adjusted(look.columnWidth + 1, 0, 0, 0),
                    true);
            else
                paintHighlight(p, r.adjusted(look.highlightInset, 0, -look.highlightInset, 0),
                               true);
        } else if (selected && !look.bevel) {
            // A selected but disabled item shows only the highlight's border in the rounded looks
            // and nothing in the bevel looks.
            paintHighlight(p, r.adjusted(look.highlightInset, 0, -look.highlightInset, 0), false);
        }

        const QColor textColour =
            !enabled ? qc(c.disabledText) : qc(selected ? c.highlightText : c.text);
        // The mark takes the text colour, so it follows the highlight and disabled states.
        if (checked)
            paintCheck(p, column, item, !picture.isNull(), textColour);
        if (!picture.isNull()) {
            // The pixmap is made for the paint device's pixel ratio, so a 16×16 picture stays
            // sharp on high-density screens.
            const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
            const QPixmap pm =
                picture.pixmap(QSize(16, 16), dpr, enabled ? QIcon::Normal : QIcon::Disabled);
            // Placed 7 pixels left of and above the column centre, with the 16-pixel square
            // reaching 8 pixels past it.
            const QRect at(column.center().x() - 7, column.center().y() - 7, 16, 16);
            // A raised frame around the picture marks the hovered item in bevel looks when no
            // check box takes the column.
            if (look.bevel && selected && enabled && !checked)
                bevelFrame(p, at.adjusted(-2, -2, 1, 1), Qt::white, QColor(128, 128, 128));
            p->drawPixmap(at, pm);
        }

        QString text = item.text;
        QString shortcut;
        // The text after the first tab is the shortcut; the label keeps what comes before it.
        if (const qsizetype tab = text.indexOf(QLatin1Char('\t')); tab >= 0) {
            shortcut = text.mid(tab + 1);
            text.truncate(tab);
        }
        const int textX = column.right() + 1 + textGap();
        // Ends 18 pixels before the item's right edge so neither label nor shortcut runs under the
        // submenu arrow.
        const QRect textRect(textX, r.top(), r.right() - 18 - textX, r.height());
        // Asks through proxy() so that any style wrapped around this one decides whether mnemonics
        // are underlined.
        const int mnemonic = proxy()->styleHint(SH_UnderlineShortcut, &item, menu)
                                 ? Qt::TextShowMnemonic
                                 : Qt::TextHideMnemonic;
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine | mnemonic;
        p->save();
        p->setFont(item.font);
        // A white copy one pixel down and right, under the disabled colour, gives the engraved
        // look.
        if (!enabled && look.bevel) {
            // Engraved grey text, as the classic look draws disabled items.
            p->setPen(Qt::white);
            p->drawText(textRect.translated(1, 1), flags | Qt::AlignLeft, text);
            p->drawText(textRect.translated(1, 1), flags | Qt::AlignRight, shortcut);
        }
        p->setPen(textColour);
        p->drawText(textRect, flags | Qt::AlignLeft, text);
        if (!shortcut.isEmpty()) {
            const QColor shortcutColour =
                !enabled ? qc(c.disabledText)
                         : qc(selected ? c.shortcutHighlighted : c.shortcutNormal);
            p->setPen(shortcutColour);
            p->drawText(textRect, flags | Qt::AlignRight, shortcut);
        }
        if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
            p->setRenderHint(QPainter::Antialiasing);
            // A filled triangle pointing right, its tip 7.5 pixels from the item's right edge and
            // 4 pixels wide and half-high.
            const QPointF tip(r.right() - 7.5, r.center().y() + 0.5);
            QPainterPath arrow;
            arrow.moveTo(tip + QPointF(-4, -4));
            arrow.lineTo(tip);
            arrow.lineTo(tip + QPointF(-4, 4));
            arrow.closeSubpath();
            p->setPen(Qt::NoPen);
            p->setBrush(textColour);
            p->drawPath(arrow);
        }
        p->restore();
    }

    void paintBarBackground(QPainter* p, const QRect& r, const QWidget* bar) const {
        const MenuColorSet& c = m_kit.GetMenuColors();
        // The gradient spans the whole bar while only r is filled, so each item's background
        // matches the bar around it.
        const QRect whole = bar ? bar->rect() : r;
        p->fillRect(r, vertical(whole, c.barTop, c.barBottom));
    }

    void paintBarItem(QPainter* p, const QStyleOptionMenuItem& item, const QWidget* bar) const {
        const MenuColorSet& c = m_kit.GetMenuColors();
        const MenuStyleKit::Look& look = m_kit.look();
        const QRect r = item.rect;
        paintBarBackground(p, r, bar);
        const bool enabled = item.state & State_Enabled;
        // Disabled titles are never highlighted; State_Sunken with selection means the title's
        // menu is open.
        const bool hot = enabled && (item.state & State_Selected);
        const bool open = hot && (item.state & State_Sunken);
        QColor textColour = qc(enabled ? c.barText : c.disabledText);
        if (hot) {
            const QRect box = r.adjusted(1, 1, -1, -1);
            // Bevel looks raise a hovered title and sink an open one; the text then moves one
            // pixel down and right.
            if (look.bevel) {
                if (open)
                    bevelFrame(p, box, QColor(128, 128, 128), Qt::white);
                else
                    bevelFrame(p, box, Qt::white, QColor(128, 128, 128));
            } else if (open) {
                // The open title takes the picture column's colours, joining its popup.
                p->save();
                p->setRenderHint(QPainter::Antialiasing, look.highlightRadius > 0);
                p->setPen(qc(c.menuBorder));
                p->setBrush(vertical(box, c.columnLeft, c.columnRight));
                p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), look.highlightRadius,
                                   look.highlightRadius);
                p->restore();
                textColour = qc(c.text);
            } else {
                paintHighlight(p, box, true);
                textColour = qc(c.highlightText);
            }
        }
        p->save();
        p->setFont(item.font);
        p->setPen(textColour);
        const int mnemonic = proxy()->styleHint(SH_UnderlineShortcut, &item, bar)
                                 ? Qt::TextShowMnemonic
                                 : Qt::TextHideMnemonic;
        p->drawText(r.translated(open && look.bevel ? 1 : 0, open && look.bevel ? 1 : 0),
                    Qt::AlignCenter | Qt::TextSingleLine | mnemonic, item.text);
        p->restore();
    }

    MenuStyleKit& m_kit;
};

} // namespace

// The returned style has no parent; the kit's constructor gives it one.
QStyle* NewMenuKitStyle(MenuStyleKit& kit) {
    return new MenuKitStyle(kit);
}

} // namespace kalvo
