// The menus as drawn on a running main window for each menu style: the kit's colours, the
// program's shortcut and separator colours, pictures and the caption band, read from pixels.
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "commands/core/menuheadercaption.h"
#include "commands/menustylekit.h"
#include "windowfixture.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace kalvo {
namespace {

QColor qcolor(MenuColor c) {
    const auto v = static_cast<std::uint32_t>(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

const QColor kShortcutNormal(0x64, 0x0A, 0x6E);
const QColor kShortcutHighlighted(0xC2, 0x02, 0x13);
const QColor kSeparator(0xB5, 0x88, 0xCE);
const QColor kCaptionRed(252, 6, 3);

// Pixels of the area close to a colour. Antialiased text only reaches its colour in the middle
// of its strokes, and the edges blend towards the background, never towards another of the
// colours looked for.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 16) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance &&
                std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

class MenuStyleTest : public test::WindowTest {
protected:
    MainWindow& startWith(int styleMenu, int iconMemu) {
        writeSettings("[Pref_Misc]\nStyleMenu = " + std::to_string(styleMenu) +
                      "\nIconMemu = " + std::to_string(iconMemu) + "\n");
        return start();
    }
    MenuStyleKit& kit() { return session->menuStyleKit(); }
    QMenu* fileMenu() { return window().menuBar()->actions().at(0)->menu(); }
    QAction* item(int id) { return window().commands().menuAction(id); }

    // The menu opened, optionally with a highlighted item, as it is drawn.
    QImage grabOpen(QMenu* menu, QAction* highlighted = nullptr) {
        menu->popup(window().mapToGlobal(QPoint(20, 20)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        if (highlighted)
            menu->setActiveAction(highlighted);
        const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
        opened.push_back(menu);
        return image;
    }
    void TearDown() override {
        for (const QPointer<QMenu>& m : opened)
            if (m)
                m->hide();
    }
    // The right part of an item, where only its shortcut text is.
    static QRect shortcutArea(const QMenu* menu, QAction* a) {
        const QRect r = menu->actionGeometry(a);
        return QRect(r.left() + r.width() * 2 / 3, r.top(), r.width() / 3 - 4, r.height());
    }
    // The left part of an item, its picture column.
    QRect columnArea(const QMenu* menu, QAction* a) {
        const QRect r = menu->actionGeometry(a);
        return QRect(r.left(), r.top() + 1, 24, r.height() - 2);
    }
    QAction* firstSeparator(QMenu* menu) {
        for (QAction* a : menu->actions())
            if (a->isSeparator())
                return a;
        return nullptr;
    }

    std::vector<QPointer<QMenu>> opened;
};

struct LookCase {
    int styleMenu;
    bool programShortcuts; // #640A6E and #C20213
    bool programSeparator; // #B588CE
};

class MenuStyleLookTest : public MenuStyleTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(MenuStyleLookTest, FileMenuAndRecentPopupShowTheLookTheUserChose) {
    const LookCase c = GetParam();
    startWith(c.styleMenu, 1);
    const int kitStyle = c.styleMenu - 1;
    ASSERT_EQ(kit().menuStyle(), kitStyle);
    const MenuColorSet own = KitStyleColors(kitStyle);

    QMenu* file = fileMenu();
    ASSERT_EQ(file->style(), kit().style());
    ASSERT_EQ(window().commands().recentSubmenu()->style(), kit().style());
    const QImage image = grabOpen(file, item(MenuCommand::New));
    const QRect normal = shortcutArea(file, item(MenuCommand::Open));
    const QRect highlighted = shortcutArea(file, item(MenuCommand::New));

    // The background of the items is the kit's own.
    const QRect openItem = file->actionGeometry(item(MenuCommand::Open));
    EXPECT_EQ(image.pixelColor(openItem.right() - 3, openItem.top() + 1), qcolor(own.menuBack));

    const QColor ownNormal = qcolor(own.shortcutNormal);
    const QColor ownHighlighted = qcolor(own.shortcutHighlighted);
    if (c.programShortcuts) {
        EXPECT_GT(pixelsNear(image, normal, kShortcutNormal), 3);
        EXPECT_EQ(pixelsNear(image, normal, kShortcutHighlighted), 0);
        EXPECT_GT(pixelsNear(image, highlighted, kShortcutHighlighted), 3);
        EXPECT_EQ(pixelsNear(image, highlighted, kShortcutNormal), 0);
    } else {
        for (const QRect& area : {normal, highlighted}) {
            EXPECT_EQ(pixelsNear(image, area, kShortcutNormal), 0);
            EXPECT_EQ(pixelsNear(image, area, kShortcutHighlighted), 0);
        }
        EXPECT_GT(pixelsNear(image, normal, ownNormal, 12), 3);
        EXPECT_GT(pixelsNear(image, highlighted, ownHighlighted, 12), 3);
    }

    const QRect separatorRow = file->actionGeometry(firstSeparator(file));
    const QRect line(separatorRow.left(), separatorRow.center().y(), separatorRow.width(), 1);
    const int lineLength = separatorRow.width() / 2;
    if (c.programSeparator) {
        EXPECT_GT(pixelsNear(image, line, kSeparator, 0), lineLength);
    } else if (own.separator >= 0) {
        EXPECT_GT(pixelsNear(image, line, qcolor(own.separator), 0), lineLength);
        EXPECT_EQ(pixelsNear(image, image.rect(), kSeparator, 0), 0);
    } else {
        // Engraved: a dark line over a light one.
        EXPECT_GT(pixelsNear(image, line, QColor(128, 128, 128), 0), lineLength);
        EXPECT_GT(pixelsNear(image, line.translated(0, 1), Qt::white, 0), lineLength);
    }

    // No caption band on the File menu; the red caption on popup menu 2 only, in its band.
    EXPECT_EQ(file->contentsMargins().left(), 0);
    EXPECT_EQ(pixelsNear(image, image.rect(), kCaptionRed, 40), 0);
    file->hide();
    QMenu* recent = window().commands().recentPopup();
    const QImage popup = grabOpen(recent);
    const int band = recent->contentsMargins().left();
    ASSERT_GT(band, 8);
    EXPECT_EQ(kit().band(recent).caption, test::qs(kRecentFilesCaption));
    EXPECT_GT(pixelsNear(popup, QRect(0, 0, band + 1, popup.height()), kCaptionRed, 40), 20);
    EXPECT_EQ(pixelsNear(popup, QRect(band + 1, 0, popup.width(), popup.height()), kCaptionRed, 40),
              0);
    // The band is the style's gradient: its top and bottom ends differ as the style's do.
    const QColor top = popup.pixelColor(band - 2, 3);
    EXPECT_LE(std::abs(top.red() - qcolor(own.bandTop).red()), 12);
    // The whole caption fits along the band, also on the compact looks.
    EXPECT_GE(recent->height(),
              QFontMetrics(kit().band(recent).font).horizontalAdvance(kit().band(recent).caption) +
                  8);
    // The items of popup menu 2 start right of the band.
    EXPECT_GE(recent->actionGeometry(recent->actions().at(0)).left(), band);
}

INSTANTIATE_TEST_SUITE_P(Styles, MenuStyleLookTest,
                         ::testing::Values(LookCase{1, false, false}, LookCase{2, true, false},
                                           LookCase{3, true, false}, LookCase{4, false, false},
                                           LookCase{5, false, false}, LookCase{6, true, true},
                                           LookCase{7, false, false}),
                         [](const auto& info) {
                             return "StyleMenu" + std::to_string(info.param.styleMenu);
                         });

// The picture column of a row with a picture and of one without, pixel for pixel.
TEST_F(MenuStyleTest, PicturesOnlyWithIconMemuOnAndNeverOnPlatformMenus) {
    struct Case {
        int styleMenu;
        int iconMemu;
        bool pictures;
    };
    for (const Case c : {Case{3, 1, true}, Case{3, 0, false}, Case{1, 1, true}, Case{7, 2, false},
                         Case{0, 1, false}}) {
        SCOPED_TRACE("StyleMenu " + std::to_string(c.styleMenu) + " IconMemu " +
                     std::to_string(c.iconMemu));
        startWith(c.styleMenu, c.iconMemu);
        QMenu* file = fileMenu();
        const QImage image = grabOpen(file);
        const QImage withPicture = image.copy(columnArea(file, item(MenuCommand::New)));
        const QImage without = image.copy(columnArea(file, item(MenuCommand::SaveAs)));
        EXPECT_EQ(withPicture != without, c.pictures);
        file->hide();
        // Popup menu 1 follows the same setting.
        QMenu* editor = window().commands().editorPopup();
        const QImage popup = grabOpen(editor);
        EXPECT_EQ(popup.copy(columnArea(editor, item(MenuCommand::Cut))) !=
                      popup.copy(columnArea(editor, item(MenuCommand::SelectAll))),
                  c.pictures);
        editor->hide();
        session.reset();
    }
}

TEST_F(MenuStyleTest, StandardIsThePlatformsOwnMenusWithoutBands) {
    for (int styleMenu : {0, 8, 255}) {
        SCOPED_TRACE(styleMenu);
        startWith(styleMenu, 1);
        const StyledMenus menus = window().styledMenus();
        for (QWidget* m :
             {static_cast<QWidget*>(menus.menuBar), static_cast<QWidget*>(fileMenu()),
              static_cast<QWidget*>(menus.editorPopup), static_cast<QWidget*>(menus.recentPopup),
              static_cast<QWidget*>(menus.reportPopup)}) {
            EXPECT_EQ(m->style(), QApplication::style());
            EXPECT_FALSE(kit().isAttached(m));
        }
        const QImage popup = grabOpen(menus.recentPopup);
        EXPECT_EQ(menus.recentPopup->contentsMargins().left(), 0);
        EXPECT_EQ(pixelsNear(popup, popup.rect(), kCaptionRed, 40), 0);
        menus.recentPopup->hide();
        // Left as they were: the kit's start-up style.
        EXPECT_EQ(kit().menuStyle(), kDefaultKitStyle);
        session.reset();
    }
}

TEST_F(MenuStyleTest, ApplyingSwitchesStylesPicturesAndBackAgain) {
    MainWindow& w = startWith(3, 1);
    QMenu* file = fileMenu();
    Preferences& prefs = session->preferences();

    prefs.StyleMenu = 0;
    w.ApplyMenuStyle();
    EXPECT_EQ(file->style(), QApplication::style());
    EXPECT_FALSE(kit().isAttached(w.menuBar()));

    // Back to a style: selected anew, so the program's colours are made again.
    prefs.StyleMenu = 6;
    w.ApplyMenuStyle();
    EXPECT_EQ(file->style(), kit().style());
    EXPECT_EQ(kit().menuStyle(), 5);
    EXPECT_EQ(kit().GetMenuColors().separator, menuRgb(0xB5, 0x88, 0xCE));
    EXPECT_FALSE(kit().menuItemPicture(file, MenuCommand::About).isNull());

    // Pictures off removes them from every item of the table at once, and on brings them back.
    prefs.IconMemu = 0;
    w.ApplyMenuStyle();
    for (const MenuPictureRow& row : MenuPictureTable())
        EXPECT_TRUE(kit().menuItemPicture(w.styledMenus().menu(row.target), row.command).isNull())
            << row.command;
    prefs.IconMemu = 1;
    w.ApplyMenuStyle();
    EXPECT_FALSE(kit().menuItemPicture(file, MenuCommand::New).isNull());
    EXPECT_FALSE(
        kit().menuItemPicture(w.commands().reportPopup(), MenuCommand::ReportCopy).isNull());

    // Another style without the program's colours shows the kit's own.
    prefs.StyleMenu = 5;
    w.ApplyMenuStyle();
    EXPECT_EQ(kit().GetMenuColors(), KitStyleColors(4));
}

TEST_F(MenuStyleTest, ARelabelledRecentFileStaysKitDrawnWithItsBand) {
    startWith(3, 1);
    ASSERT_TRUE(window().documents().OpenDocument(makeFile("first.hex")));
    QMenu* recent = window().commands().recentPopup();
    QAction* slot1 = recent->actions().at(0);
    ASSERT_TRUE(slot1->text().endsWith(test::qs(dir.file("first.hex"))));
    EXPECT_EQ(recent->style(), kit().style());
    EXPECT_EQ(window().commands().recentSubmenu()->style(), kit().style());

    const QImage popup = grabOpen(recent);
    const QRect r = recent->actionGeometry(slot1);
    EXPECT_EQ(popup.pixelColor(r.right() - 3, r.top() + 1), qcolor(KitStyleColors(2).menuBack));
    EXPECT_GT(pixelsNear(popup, QRect(0, 0, recent->contentsMargins().left(), popup.height()),
                         kCaptionRed, 40),
              20);
    // The File submenu of the same items gets no band.
    recent->hide();
    QMenu* submenu = window().commands().recentSubmenu();
    const QImage sub = grabOpen(submenu);
    EXPECT_EQ(submenu->contentsMargins().left(), 0);
    EXPECT_EQ(pixelsNear(sub, sub.rect(), kCaptionRed, 40), 0);
}

} // namespace
} // namespace kalvo
