// The menu-style kit: draws the menus handed to it in one of seven looks, with pictures on
// their items and a caption band along the popups that ask for one.
#pragma once

#include "commands/core/menuheadercaption.h"
#include "commands/core/menustyleplan.h"

#include <QFont>
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QAction;
class QMenu;
class QStyle;
class QWidget;

namespace kalvo {

// Command number of a menu item: the action property the command table sets.
inline constexpr const char* kMenuCommandProperty = "menuCommand";

class MenuStyleKit : public QObject {
    Q_OBJECT

public:
    // Start-up: the items use the menu font of the platform; kit style 2 is selected.
    MenuStyleKit();
    ~MenuStyleKit() override;

    // on: the menu (a QMenuBar or a QMenu) and all its submenus are drawn by the kit from now
    // on; off: they return to the application's style. window: the bar's window, for kind 0.
    // A null menu is passed over (the system menu belongs to the window manager here).
    void AttachMenu(QWidget* menu, bool on, std::uint8_t kind, QWidget* window = nullptr);
    bool isAttached(const QWidget* menu) const;

    void SelectMenuStyle(int kitStyle);
    int menuStyle() const { return m_style; }
    MenuColorSet GetMenuColors() const { return m_colors; }
    void SetMenuColors(const MenuColorSet& colors);

    // The item of that command in the menu or any of its submenus shows the picture at the
    // left of its caption while the menu is kit-drawn; a null icon removes it.
    void SetMenuItemPicture(QWidget* menu, int command, const QIcon& picture);
    // The picture an item of that command shows in menu, null for none.
    QIcon menuItemPicture(const QWidget* menu, int command) const;

    // After an item's caption changed: it keeps the kit's look (also in a submenu added since
    // the menu was attached). Does nothing for a menu that is not attached.
    void RefreshMenuItem(QWidget* menu, int command);

    // Asked before each attached popup is shown: the menu, its number as the program knows it
    // is up to the callback; kind is the registered kind, 255 for a submenu.
    using HeaderCallback = std::function<MenuCaptionRecord(QMenu* menu, std::uint8_t kind)>;
    void SetMenuHeaderCallback(HeaderCallback callback);

    // The caption band of a kit-drawn popup as last asked for; draw is false for none.
    struct Band {
        bool draw = false;
        QString caption;
        QFont font;
        QColor colour;
        int x = 0;
        int y = 0;
        int width = 0;
    };
    Band band(const QWidget* menu) const;

    // The style object that draws the kit's menus (for tests and for measuring).
    QStyle* style() const;

    // Drawing side, used by the style.
    struct Look {
        int itemHeight; // logical pixels of a normal item
        int separatorHeight;
        int columnWidth; // picture column
        int highlightRadius;
        int highlightInset; // horizontal inset of the highlight inside the item
        bool bevel;         // 3-D frame and raised picture on highlight
    };
    const Look& look() const;
    QAction* commandItem(QWidget* menu, int command) const;
    int commandOf(const QAction* action) const;
    const QWidget* rootOf(const QWidget* menu) const;

private:
    struct Entry {
        QPointer<QWidget> root; // the attached menu this one belongs to
        std::uint8_t kind = MenuKind::Unknown;
        QMetaObject::Connection aboutToShow;
        QMetaObject::Connection destroyed;
    };
    void styleTree(QWidget* menu, QWidget* root, std::uint8_t kind);
    void unstyleTree(QWidget* menu);
    void askCaption(QMenu* menu);
    void restyleAll();

    QStyle* m_styleObject;
    int m_style = kDefaultKitStyle;
    MenuColorSet m_colors;
    std::map<const QWidget*, Entry> m_entries;
    std::map<std::pair<const QWidget*, int>, QIcon> m_pictures;
    std::map<const QWidget*, Band> m_bands;
    HeaderCallback m_header;
};

} // namespace kalvo
