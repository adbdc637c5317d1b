// The menu-style kit: which menus carry its style, their pictures, looks, colours and caption
// bands; the painting is its style's (menukitstyle).
#include "commands/menustylekit.h"

#include "commands/menukitstyle.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <array>

namespace kalvo {

namespace {

// Shapes of the seven looks; their colours are KitStyleColors.
constexpr std::array<MenuStyleKit::Look, kMenuKitStyles> kLooks = {{
    {20, 9, 22, 0, 0, true},  // Офис 2000: compact, 3-D frames, flat highlight
    {23, 7, 25, 0, 1, false}, // Офис  XP: framed highlight over the whole item
    {23, 7, 25, 0, 1, false}, // Офис 2003: gradient highlight over the whole item
    {24, 9, 26, 4, 2, false}, // Фиолетовый: rounded highlight
    {24, 9, 26, 3, 2, false}, // Чёрный: rounded highlight
    {23, 7, 25, 2, 1, false}, // Серый: slightly rounded highlight
    {24, 9, 26, 5, 2, false}, // Зелёный: well rounded highlight
}};

// Same byte layout as the style's colour unpacking: red in the lowest byte, then green, then blue.
QColor fromWin(WinColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// The style is parented to the kit, so it is deleted with it; selecting the default look sets the
// colours before any menu is attached.
MenuStyleKit::MenuStyleKit() : m_styleObject(NewMenuKitStyle(*this)) {
    m_styleObject->setParent(this);
    SelectMenuStyle(kDefaultKitStyle);
}

MenuStyleKit::~MenuStyleKit() {
    // The menus outlive the kit in some runs; give them the application's style back.
    std::vector<QWidget*> menus;
    // The keys are copied first because unstyleTree erases entries, which would break a loop over
    // m_entries itself.
    for (const auto& [widget, entry] : m_entries)
        menus.push_back(const_cast<QWidget*>(widget));
    for (QWidget* menu : menus)
        unstyleTree(menu);
}

QStyle* MenuStyleKit::style() const {
    return m_styleObject;
}

// m_style is only set by SelectMenuStyle, which refuses indices outside the array.
const MenuStyleKit::Look& MenuStyleKit::look() const {
    return kLooks[size_t(m_style)];
}

bool MenuStyleKit::isAttached(const QWidget* menu) const {
    return m_entries.count(menu) != 0;
}

const QWidget* MenuStyleKit::rootOf(const QWidget* menu) const {
    const auto it = m_entries.find(menu);
    // A menu that is not attached, or whose root has gone, counts as its own root.
    return it == m_entries.end() || !it->second.root ? menu : it->second.root.data();
}

int MenuStyleKit::commandOf(const QAction* action) const {
    // A null action or an action without the property gives command 0.
    return action ? action->property(kMenuCommandProperty).toInt() : 0;
}

namespace {

QList<QAction*> actionsOf(QWidget* menu) {
    return menu ? menu->actions() : QList<QAction*>();
}

} // namespace

// Searches depth first, a menu's own item before its submenu's, and returns the first action with
// the command, or null.
QAction* MenuStyleKit::commandItem(QWidget* menu, int command) const {
    for (QAction* a : actionsOf(menu)) {
        if (commandOf(a) == command)
            return a;
        if (QAction* inner = commandItem(a->menu(), command))
            return inner;
    }
    return nullptr;
}

// The entry's root and kind are overwritten on each call; the connections are made at most once
// per entry, guarded by the stored handles.
void MenuStyleKit::styleTree(QWidget* menu, QWidget* root, std::uint8_t kind) {
    Entry& entry = m_entries[menu];
    entry.root = root;
    entry.kind = kind;
    if (menu->style() != m_styleObject)
        menu->setStyle(m_styleObject);
    if (auto* popup = qobject_cast<QMenu*>(menu); popup && !entry.aboutToShow) {
        entry.aboutToShow =
            connect(popup, &QMenu::aboutToShow, this, [this, popup] { askCaption(popup); });
        entry.destroyed = connect(menu, &QObject::destroyed, this, [this, menu] {
            m_entries.erase(menu);
            m_bands.erase(menu);
        });
    } else if (!entry.destroyed) {
        entry.destroyed = connect(menu, &QObject::destroyed, this, [this, menu] {
            m_entries.erase(menu);
            m_bands.erase(menu);
        });
    }
    // Submenus already attached, for example handed over on their own, keep their own root and
    // kind and are not entered again.
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu(); sub && !isAttached(sub))
            styleTree(sub, root, MenuKind::Unknown);
    }
}

void MenuStyleKit::unstyleTree(QWidget* menu) {
    const auto it = m_entries.find(menu);
    if (it == m_entries.end())
        return;
    disconnect(it->second.aboutToShow);
    disconnect(it->second.destroyed);
    m_entries.erase(it);
    // Only a menu that has had a band recorded has margins and a minimum height to reset.
    if (m_bands.erase(menu) != 0) {
        menu->setContentsMargins(0, 0, 0, 0);
        menu->setMinimumHeight(0);
    }
    // A null style gives the menu the application's style back.
    menu->setStyle(nullptr);
    for (QAction* a : menu->actions()) {
        // Skips submenus that are not attached and those handed over as roots of their own, which
        // stay styled.
        if (QMenu* sub = a->menu(); sub && rootOf(sub) != sub)
            unstyleTree(sub);
    }
}

void MenuStyleKit::AttachMenu(QWidget* menu, bool on, std::uint8_t kind, QWidget* window) {
    if (!menu)
        return;
    if (on) {
        // A submenu handed over on its own becomes a root of its own kind.
        m_entries.erase(menu);
        styleTree(menu, menu, kind);
    } else {
        unstyleTree(menu);
    }
    menu->update();
    if (window)
        window->update();
}

void MenuStyleKit::restyleAll() {
    for (const auto& [widget, entry] : m_entries) {
        auto* w = const_cast<QWidget*>(widget);
        // The items' sizes depend on the look: have Qt lay the menu out again.
        QEvent change(QEvent::StyleChange);
        // A StyleChange event makes the menu recompute its item sizes from the new look; update
        // alone would only repaint.
        QCoreApplication::sendEvent(w, &change);
        w->update();
    }
}

void MenuStyleKit::SelectMenuStyle(int kitStyle) {
    if (kitStyle < 0 || kitStyle >= kMenuKitStyles)
        return;
    m_style = kitStyle;
    m_colors = KitStyleColors(kitStyle);
    restyleAll();
}

void MenuStyleKit::SetMenuColors(const MenuColorSet& colors) {
    m_colors = colors;
    // Colours do not change sizes, so a repaint is enough.
    for (const auto& [widget, entry] : m_entries)
        const_cast<QWidget*>(widget)->update();
}

void MenuStyleKit::SetMenuItemPicture(QWidget* menu, int command, const QIcon& picture) {
    if (!menu)
        return;
    // Pictures are keyed by menu and command; an empty icon removes the entry.
    const auto key = std::make_pair(static_cast<const QWidget*>(menu), command);
    if (picture.isNull())
        m_pictures.erase(key);
    else
        m_pictures[key] = picture;
}

QIcon MenuStyleKit::menuItemPicture(const QWidget* menu, int command) const {
    if (!isAttached(menu))
        return {};
    // Looked up under the root, so a picture set on the root menu also shows for the same command
    // in any of its submenus.
    const auto it = m_pictures.find({rootOf(menu), command});
    return it == m_pictures.end() ? QIcon() : it->second;
}

void MenuStyleKit::RefreshMenuItem(QWidget* menu, int command) {
    // Only roots are refreshed; a submenu passed in is ignored.
    if (!isAttached(menu) || rootOf(menu) != menu)
        return;
    // The entry is copied because styleTree writes into m_entries, and its kind must be passed
    // unchanged.
    const Entry entry = m_entries[menu];
    // A submenu added since the menu was attached joins it here.
    styleTree(menu, menu, entry.kind);
    QAction* item = commandItem(menu, command);
    if (!item)
        return;
    // Repaints every attached menu the action is shown in, not only the one passed.
    for (QObject* shownIn : item->associatedObjects()) {
        if (auto* w = qobject_cast<QWidget*>(shownIn); w && isAttached(w))
            w->update();
    }
}

void MenuStyleKit::SetMenuHeaderCallback(HeaderCallback callback) {
    m_header = std::move(callback);
}

MenuStyleKit::Band MenuStyleKit::band(const QWidget* menu) const {
    const auto it = m_bands.find(menu);
    // Menus not yet shown, or not attached, get a default band.
    return it == m_bands.end() ? Band() : it->second;
}

void MenuStyleKit::askCaption(QMenu* menu) {
    const auto it = m_entries.find(menu);
    if (it == m_entries.end())
        return;
    // Only a root reports its kind to the callback; submenus are asked as Unknown.
    const bool root = it->second.root == menu;
    Band band;
    if (m_header) {
        const MenuCaptionRecord record =
            m_header(menu, root ? it->second.kind : std::uint8_t(MenuKind::Unknown));
        if (record.draw) {
            band.draw = true;
            band.caption = QString::fromStdString(record.caption);
            band.font = QFont(QString::fromStdString(record.font.face));
            band.font.setPointSize(record.font.points);
            band.font.setBold(record.font.bold);
            band.colour = fromWin(record.colour);
            band.x = record.x;
            band.y = record.y;
            // The band holds the rotated text's line height with band.x pixels each side; e.g. x 3
            // and a 16-pixel line give 22.
            band.width = record.x * 2 + QFontMetrics(band.font).height();
        }
    }
    // A band is stored even when not drawn, so unstyleTree later resets the margins and the
    // minimum height.
    m_bands[menu] = band;
    menu->setContentsMargins(band.draw ? band.width : 0, 0, 0, 0);
    // A short menu grows until its caption fits along the band.
    const int frame = 2 * m_styleObject->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
    menu->setMinimumHeight(band.draw ? QFontMetrics(band.font).horizontalAdvance(band.caption) +
                                           2 * band.y + frame
                                     : 0);
}

} // namespace kalvo
