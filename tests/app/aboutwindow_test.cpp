// The About window on real widgets: its controls, one window at most through command 14, the
// links handed to a recording opener, and the hand over the banner and the e-mail link.
#include "app/aboutwindow.h"
#include "app/commandline.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <filesystem>

namespace kalvo {
namespace {

using test::qs;

const AboutDetails kDetails{QStringLiteral("Тестовый автор"),
                            QStringLiteral("someone@example.test"),
                            QUrl(QStringLiteral("https://example.test/kalvo"))};

class AboutWindowTest : public test::WindowTest {
protected:
    void TearDown() override {
        if (AboutWindow* w = AboutWindow::instance())
            delete w;
    }
    AboutWindow& openAbout() {
        AboutWindow* w = AboutWindow::open(&window(), kDetails,
                                           [this](const QUrl& url) { opened.push_back(url); });
        EXPECT_NE(w, nullptr);
        return *w;
    }
    std::vector<QUrl> opened;
};

QColor textColor(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

TEST_F(AboutWindowTest, ShowsItsControlsInPlaceWithTheirTextsAndColours) {
    start();
    AboutWindow& about = openAbout();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.windowTitle(), qs(AboutText::kTitle));
    EXPECT_EQ(about.parentWidget(), &window()); // owned by and kept above the main window
    EXPECT_TRUE(about.isWindow());
    // A dialog for the window manager, which keeps it above the main window, and for
    // assistive technology, which names it by its title.
    EXPECT_EQ(about.windowType(), Qt::Dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowHandle()->transientParent(), window().windowHandle());
    EXPECT_FALSE(about.isModal());
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(&about);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->role(), QAccessible::Dialog);
    EXPECT_EQ(shown->text(QAccessible::Name), qs(AboutText::kTitle));
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_EQ(about.minimumSize(), about.maximumSize()); // not resizable
    EXPECT_GE(about.width(), 200);
    EXPECT_GE(about.height(), 210);

    EXPECT_EQ(about.banner()->geometry(), QRect(16, 4, 168, 35));
    EXPECT_EQ(about.banner()->pixmap().size(), QSize(168, 35));
    const QString tip = about.banner()->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("C++"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(tip.contains(QStringLiteral("QScintilla 2."))) << tip.toStdString();

    EXPECT_EQ(about.description()->text(), qs(AboutText::kDescription));
    EXPECT_EQ(about.description()->pos(), QPoint(16, 50));
    EXPECT_EQ(about.description()->width(), 178);
    EXPECT_TRUE(about.description()->wordWrap());

    // The coloured name lies over the start of the description, exactly as wide as the name.
    QLabel* name = about.productName();
    EXPECT_EQ(name->text(), qs("Kalvo v 1.2"));
    EXPECT_EQ(name->pos(), QPoint(16, 50));
    EXPECT_EQ(name->width(),
              QFontMetrics(about.description()->font()).horizontalAdvance(qs("Kalvo v 1.2")));
    EXPECT_EQ(name->font(), about.description()->font());
    EXPECT_EQ(textColor(name), QColor(77, 2, 178));
    EXPECT_TRUE(qs(AboutText::kDescription).startsWith(name->text()));

    EXPECT_EQ(about.authorLabel()->text(), qs("Автор "));
    EXPECT_EQ(about.author()->text(), kDetails.author);
    EXPECT_EQ(about.emailLabel()->text(), qs("E-mail: "));
    EXPECT_EQ(about.email()->text(), kDetails.email);
    EXPECT_EQ(about.email()->toolTip(), qs("Связаться с автором"));
    EXPECT_EQ(textColor(about.email()), QColor(4, 5, 151));
    EXPECT_FALSE(about.email()->font().underline());
    EXPECT_EQ(about.okButton()->text(), qs("Ок"));
    EXPECT_EQ(about.okButton()->geometry(), QRect(60, 170, 70, 24));

    // Places as laid out, grown where a text needs it, and nothing cut.
    const std::vector<std::pair<QLabel*, QRect>> labels = {
        {about.authorLabel(), QRect(16, 120, 50, 16)},
        {about.author(), QRect(70, 120, 120, 16)},
        {about.emailLabel(), QRect(16, 142, 50, 16)},
        {about.email(), QRect(70, 142, 108, 16)},
    };
    for (const auto& [label, place] : labels) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->y(), place.y());
        EXPECT_GE(label->x(), place.x());
        EXPECT_GE(label->width(), std::max(place.width(), label->sizeHint().width()));
        EXPECT_LE(label->geometry().right(), about.width());
    }
}

TEST_F(AboutWindowTest, CommandOpensOneWindowAndOkOrCloseEndsIt) {
    start();
    window().dispatcher().dispatch(MenuCommand::About);
    AboutWindow* first = AboutWindow::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    first->showMinimized();
    window().dispatcher().dispatch(MenuCommand::About);
    EXPECT_EQ(AboutWindow::instance(), first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(window().findChildren<AboutWindow*>().size(), 1);
    EXPECT_TRUE(prompts.messages().empty()); // no "not implemented" box any more

    QTest::mouseClick(first->okButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([] { return AboutWindow::instance() == nullptr; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().findChildren<AboutWindow*>().empty(); }));

    window().dispatcher().dispatch(MenuCommand::About);
    AboutWindow* second = AboutWindow::instance();
    ASSERT_NE(second, nullptr);
    second->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return AboutWindow::instance() == nullptr; }));
}

// Enter presses "Ок" and Escape closes, as in any dialog; either way the window is gone.
TEST_F(AboutWindowTest, EnterAndEscapeEndIt) {
    start();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        AboutWindow& about = openAbout();
        QApplication::setActiveWindow(&about);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
        QPointer<AboutWindow> alive(&about);
        QTest::keyClick(&about, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); })) << key;
        EXPECT_EQ(AboutWindow::instance(), nullptr);
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(AboutWindowTest, BannerAndEmailHandTheirLinksOn) {
    start();
    AboutWindow& about = openAbout();
    QTest::mouseClick(about.banner(), Qt::LeftButton);
    QTest::mouseClick(about.email(), Qt::LeftButton);
    // Other buttons and labels open nothing.
    QTest::mouseClick(about.banner(), Qt::RightButton);
    QTest::mouseClick(about.author(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], kDetails.website);
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("mailto:someone@example.test")));
}

TEST_F(AboutWindowTest, PointerOverTheLinksIsAHandAndTheEmailLightsUp) {
    start();
    AboutWindow& about = openAbout();
    EXPECT_EQ(about.banner()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about.email()->cursor().shape(), Qt::PointingHandCursor);
    // Elsewhere in the window the pointer stays an arrow.
    EXPECT_EQ(about.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(about.description()->cursor().shape(), Qt::ArrowCursor);

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), about.email()->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(about.email(), &enter);
    EXPECT_EQ(textColor(about.email()), QColor(85, 86, 251));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about.email(), &leave);
    EXPECT_EQ(textColor(about.email()), QColor(4, 5, 151));
}

// The banner's README is looked up from the running program: under whatever prefix it was
// installed (the Debian package's /usr, make install's /usr/local or $HOME/.local), and in a
// build tree, where nothing is installed, the source's own.
TEST(AboutReadme, IsFoundRelativeToTheProgramWhereverItIsInstalled) {
    test::ScratchDir dir;
    const std::string root = dir.path();
    const std::string relative = "../share/doc/kalvo/README.md";
    for (const char* prefix : {"/usr", "/usr/local", "/home/user/.local"}) {
        const std::string doc = root + prefix + "/share/doc/kalvo";
        ASSERT_TRUE(std::filesystem::create_directories(doc));
        ASSERT_TRUE(test::WriteBytes(doc + "/README.md", "# Kalvo\n"));
        ASSERT_TRUE(std::filesystem::create_directories(root + prefix + "/bin"));
    }
    const std::string source = root + "/src/README.md";
    ASSERT_TRUE(std::filesystem::create_directories(root + "/src"));
    ASSERT_TRUE(test::WriteBytes(source, "# Kalvo\n"));
    ASSERT_TRUE(std::filesystem::create_directories(root + "/build/src/app"));
    struct Case {
        std::string executableDir, sourceReadme, expected;
    };
    const std::vector<Case> cases = {
        {root + "/usr/bin", source, root + "/usr/share/doc/kalvo/README.md"},
        {root + "/usr/local/bin", source, root + "/usr/local/share/doc/kalvo/README.md"},
        {root + "/home/user/.local/bin", "", root + "/home/user/.local/share/doc/kalvo/README.md"},
        // Not installed: the build tree's program opens the source's README.
        {root + "/build/src/app", source, source},
        // Nothing there at all: still where an installed one would be.
        {root + "/build/src/app", root + "/gone/README.md",
         root + "/build/src/share/doc/kalvo/README.md"},
        {"", source, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executableDir);
        EXPECT_EQ(FindReadme(c.executableDir, relative, c.sourceReadme), c.expected);
    }
    EXPECT_EQ(RunningExecutableDir(),
              std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

} // namespace
} // namespace kalvo
