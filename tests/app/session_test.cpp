// Start-up, the main window as built, commands, shortcuts and the exit path, on real widgets.
#include "app/application.h"
#include "app/mainwindow.h"
#include "app/session.h"
#include "commands/commandactions.h"
#include "commands/commanddispatcher.h"
#include "commands/core/menucommand.h"
#include "docs/tablist.h"
#include "editor/sci.h"
#include "files/doctexts.h"
#include "scriptedprompts.h"
#include "search/errorsearchwindow.h"
#include "testenv.h"
#include "ui/filelisting.h"
#include "ui/fonts.h"
#include "ui/qttranslations.h"
#include "ui/statusfields.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace kalvo {
namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

class SessionTest : public ::testing::Test {
protected:
    void writeSettings(const std::string& text) { ASSERT_TRUE(test::WriteBytes(settings, text)); }

    Session& start(const std::string& commandLine = {}) {
        session = std::make_unique<Session>(prompts, settings);
        EXPECT_TRUE(session->start({commandLine}));
        return *session;
    }
    MainWindow& window() { return *session->window(); }
    QsciScintillaBase* editor() { return window().tabs().CurrentEditor(); }
    Sci sci() { return Sci(editor()); }

    void makeModified() {
        sci().ptr(QsciScintillaBase::SCI_ADDTEXT, 3, ":10");
        ASSERT_NE(sci()(QsciScintillaBase::SCI_GETMODIFY), 0);
    }

    test::ScratchDir dir;
    std::string settings = dir.file("OrvaneToPIC.ini");
    test::ScriptedPrompts prompts;
    std::unique_ptr<Session> session;
};

// ---- start-up ---------------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    // Stored and expected geometry, given the primary screen's width and height.
    WindowGeometry (*stored)(int sw, int sh);
    WindowGeometry (*expected)(int sw, int sh);
};

class StartupGeometry : public SessionTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(StartupGeometry, OpensAtTheCorrectedPlace) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const WindowGeometry g = GetParam().stored(screen.width(), screen.height());
    writeSettings("[Window]\nX = " + std::to_string(g.X) + "\nY = " + std::to_string(g.Y) +
                  "\nW = " + std::to_string(g.W) + "\nH = " + std::to_string(g.H) + "\n");
    start();
    const WindowGeometry want = GetParam().expected(screen.width(), screen.height());
    EXPECT_EQ(window().pos(), QPoint(want.X, want.Y));
    EXPECT_EQ(window().size(), QSize(want.W, want.H));
    EXPECT_EQ(window().liveGeometry(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Corrections, StartupGeometry,
    ::testing::Values(GeometryCase{"AllFourOutOfRange",
                                   [](int, int) {
                                       return WindowGeometry{-60, -21, 39, 20};
                                   },
                                   [](int, int) {
                                       return WindowGeometry{10, 10, 500, 400};
                                   }},
                      GeometryCase{"AtTheLowLimits",
                                   [](int, int) {
                                       return WindowGeometry{-50, -20, 600, 450};
                                   },
                                   [](int, int) {
                                       return WindowGeometry{-50, -20, 600, 450};
                                   }},
                      GeometryCase{"XBeyondTheRightEdge",
                                   [](int sw, int) {
                                       return WindowGeometry{sw - 9, 50, 600, 450};
                                   },
                                   [](int, int) {
                                       return WindowGeometry{10, 50, 600, 450};
                                   }},
                      GeometryCase{"XAtTheRightLimit",
                                   [](int sw, int) {
                                       return WindowGeometry{sw - 10, 50, 600, 450};
                                   },
                                   [](int sw, int) {
                                       return WindowGeometry{sw - 10, 50, 600, 450};
                                   }},
                      GeometryCase{"YBelowTheBottomEdge",
                                   [](int, int sh) {
                                       return WindowGeometry{50, sh - 9, 600, 450};
                                   },
                                   [](int, int) {
                                       return WindowGeometry{50, 10, 600, 450};
                                   }},
                      GeometryCase{"YAtTheBottomLimit",
                                   [](int, int sh) {
                                       return WindowGeometry{50, sh - 10, 600, 450};
                                   },
                                   [](int, int sh) {
                                       return WindowGeometry{50, sh - 10, 600, 450};
                                   }},
                      GeometryCase{"WidthTooSmall",
                                   [](int, int) {
                                       return WindowGeometry{50, 60, 39, 450};
                                   },
                                   [](int, int) {
                                       return WindowGeometry{50, 60, 500, 450};
                                   }},
                      GeometryCase{"HeightTooSmall",
                                   [](int, int) {
                                       return WindowGeometry{50, 60, 600, 39};
                                   },
                                   [](int, int) {
                                       return WindowGeometry{50, 60, 600, 400};
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, StartupBuildsTheWindow) {
    start();
    MainWindow& w = window();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), qs(AppText::kTitle));
    EXPECT_EQ(w.tabs().count(), 1);
    EXPECT_EQ(w.tabs().tabTitle(0), doctext::kNewDocumentTitle);
    EXPECT_EQ(w.status().field(StatusField::TabNumber), qs(AppText::kTabNumberPrefix) + "1");
    EXPECT_EQ(w.status().field(StatusField::Path), QString());
    // The caret and tab fields are at least their widths (wider where the font needs it).
    for (int f : {StatusField::Caret, StatusField::TabNumber}) {
        EXPECT_GE(w.status().label(f)->width(), kStatusFieldWidths[size_t(f)]) << f;
    }
    EXPECT_EQ(w.status().label(StatusField::Divider)->width(), 1);
    QProgressBar* progress = w.progressBar();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(w.toolBar()->isAncestorOf(progress));
    EXPECT_EQ(progress->size(), QSize(98, 16));
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(SessionTest, HideErrorsItemShowsTheStoredSetting) {
    for (const char* value : {"0", "1"}) {
        writeSettings(std::string("[Pref_HEX]\nHEX_HideError = ") + value + "\n");
        start();
        EXPECT_EQ(window().commands().menuAction(MenuCommand::HideErrors)->isChecked(),
                  value[0] == '1');
    }
}

struct CommandLineCase {
    const char* name;
    const char* create; // "file", "dir" or "" (missing)
};

class StartupCommandLine : public SessionTest,
                           public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(StartupCommandLine, OpensOnlyAnExistingFile) {
    const std::string path = dir.file("a.hex");
    const std::string kind = GetParam().create;
    if (kind == "file") {
        ASSERT_TRUE(test::WriteBytes(path, ":00000001FF\n"));
    } else if (kind == "dir") {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    }
    start(path);
    EXPECT_TRUE(prompts.asked().empty());
    ASSERT_EQ(window().tabs().count(), 1);
    if (kind == "file") {
        EXPECT_EQ(window().tabs().tabTitle(0), "a.hex");
        EXPECT_EQ(window().tabs().tab(0).path, path);
        EXPECT_EQ(window().status().field(StatusField::Path).toStdString(), path);
        EXPECT_EQ(sci()(QsciScintillaBase::SCI_GETLENGTH), 12);
    } else {
        EXPECT_EQ(window().tabs().tabTitle(0), doctext::kNewDocumentTitle);
        EXPECT_EQ(window().tabs().tab(0).path, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Argument, StartupCommandLine,
                         ::testing::Values(CommandLineCase{"ExistingFile", "file"},
                                           CommandLineCase{"Folder", "dir"},
                                           CommandLineCase{"MissingPath", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, MenuEffectsAreOffWhileRunningAndBackAfterExit) {
    QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, true);
    start();
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_FadeMenu));
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
    ASSERT_TRUE(session->requestExit());
    EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_FadeMenu));
    EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
}

// Stored on a larger screen (or before the screen was shown at a larger scale), the window is
// made to fit the screen's free area, status bar included.
TEST_F(SessionTest, AWindowLargerThanTheScreenOpensWhollyOnIt) {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    writeSettings("[Window]\nX = 50\nY = 60\nW = " + std::to_string(room.width() * 2) +
                  "\nH = " + std::to_string(room.height() + 1) + "\n");
    start();
    EXPECT_EQ(window().pos(), room.topLeft());
    EXPECT_LE(window().width(), room.width());
    EXPECT_LT(window().height(), room.height());
    const QRect bar(window().statusBar()->mapToGlobal(QPoint(0, 0)), window().statusBar()->size());
    EXPECT_TRUE(room.contains(bar)) << bar.y() << "+" << bar.height() << " in " << room.height();
}

TEST(Fonts, SettingsFontNamesMapToInstalledFontsOfTheirKind) {
    InstallFontSubstitutes();
    EXPECT_TRUE(QFontInfo(QFont(kEditorFontName, 10)).fixedPitch());
    EXPECT_FALSE(QFontInfo(QFont(kInterfaceFontName, 8)).fixedPitch());
    EXPECT_TRUE(CaptionFont().bold());
}

TEST(Translations, StandardButtonsSpeakTheInterfacesLanguage) {
    ASSERT_TRUE(InstallQtTranslations());
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Отмена"));
}

// Whatever the environment's locale (C under the test runner), the file dialogs list sizes and
// dates as the interface writes them, in columns wide enough to show them whole.
TEST(Translations, FileDialogsListSizesAndDatesInTheInterfacesLocale) {
    ASSERT_TRUE(InstallQtTranslations());
    test::ScratchDir dir;
    const std::string path = dir.file("a-rather-long-file-name-of-a-build.hex");
    ASSERT_TRUE(test::WriteBytes(path, ":00000001FF\n"));
    const std::string folder = dir.file("builds");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(dir.path()));
    PrepareFileDialog(dialog);
    auto* listing = dynamic_cast<FileListing*>(dialog.proxyModel());
    ASSERT_NE(listing, nullptr);
    auto* files = qobject_cast<QFileSystemModel*>(listing->sourceModel());
    ASSERT_NE(files, nullptr);
    dialog.show();
    const QModelIndex name = listing->mapFromSource(files->index(QString::fromStdString(path)));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return name.isValid() && !name.siblingAtColumn(3).data().toString().isEmpty(); }));
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QString size = name.siblingAtColumn(1).data().toString();
    const QString date = name.siblingAtColumn(3).data().toString();
    EXPECT_EQ(size, russian.formattedDataSize(12));
    EXPECT_FALSE(size.contains(QStringLiteral("byte"))) << size.toStdString();
    EXPECT_EQ(date, russian.toString(QFileInfo(QString::fromStdString(path)).lastModified(),
                                     QLocale::ShortFormat));
    const QModelIndex folderName =
        listing->mapFromSource(files->index(QString::fromStdString(folder)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return folderName.isValid(); }));
    EXPECT_EQ(folderName.siblingAtColumn(2).data().toString(), QStringLiteral("Папка"));

    auto* view = dialog.findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible());
    const QFontMetrics metrics = view->fontMetrics();
    // The type is found after the listing shows; the columns follow their texts.
    for (int column = 0; column < 4; ++column) {
        const QString text = name.siblingAtColumn(column).data().toString();
        // The first column also holds the file's icon.
        const int needed =
            metrics.horizontalAdvance(text) + (column == 0 ? view->iconSize().width() : 0);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return view->header()->sectionSize(column) >= needed; }, 2000))
            << column << " " << text.toStdString() << ": " << view->header()->sectionSize(column)
            << " < " << needed;
    }
    EXPECT_LE(view->header()->length(), view->viewport()->width() + 1) << "no column cut off";
}

// ---- exit path ----------------------------------------------------------------------------

TEST_F(SessionTest, FirstStartWritesTheSettingsFileOnExit) {
    ASSERT_FALSE(test::FileExists(settings));
    start();
    window().move(123, 45);
    window().resize(640, 380);
    ASSERT_TRUE(session->requestExit());
    EXPECT_FALSE(window().isVisible());

    Preferences prefs;
    WindowGeometry geometry{0, 0, 0, 0};
    RecentFileSlots recent;
    LoadPreferences(settings, prefs, geometry, recent);
    EXPECT_EQ(geometry, (WindowGeometry{123, 45, 640, 380}));
    EXPECT_EQ(prefs, Preferences());
    const std::string text = test::ReadBytes(settings);
    EXPECT_EQ(text.rfind("[Window]", 0), 0u) << text;
}

// The window system's close request and the Exit command take the same path.
struct CloseWay {
    const char* name;
    void (*request)(MainWindow&);
};

class CloseRequest : public SessionTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(CloseRequest, AsksAboutUnsavedWorkAndCancelKeepsRunning) {
    start();
    makeModified();
    const std::string before = test::ReadBytes(settings);

    prompts.answer(PromptAnswer::Cancel);
    GetParam().request(window());
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0].title, doctext::kSaveQuestionTitle);
    EXPECT_EQ(prompts.messages()[0].text, doctext::kSaveQuestionText);
    EXPECT_FALSE(session->exited());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(test::ReadBytes(settings), before) << "nothing saved on a cancelled exit";

    prompts.clearRecord();
    prompts.answer(PromptAnswer::No);
    GetParam().request(window());
    EXPECT_EQ(prompts.messages().size(), 1u);
    EXPECT_TRUE(session->exited());
    EXPECT_FALSE(window().isVisible());
    EXPECT_NE(test::ReadBytes(settings).find("[Window]"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseRequest,
    ::testing::Values(CloseWay{"WindowClose",
                               [](MainWindow& w) {
                                   w.close();
                               }},
                      CloseWay{"ExitCommand",
                               [](MainWindow& w) {
                                   w.commands().menuAction(MenuCommand::Exit)->trigger();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- commands -----------------------------------------------------------------------------

TEST_F(SessionTest, CommandsWithoutActionShowTheNotImplementedBox) {
    start();
    // Every command of the table has its action; an unused id gets the box.
    const std::set<int> notWired = {13};
    std::vector<int> ids;
    for (const CommandSpec& c : CommandTable()) {
        ids.push_back(c.id);
    }
    for (int id = MenuCommand::RecentFirst; id <= MenuCommand::RecentLast; ++id) {
        ids.push_back(id);
    }
    ids.push_back(13); // unused ids behave alike
    for (int id : ids) {
        EXPECT_EQ(window().dispatcher().isWired(id), notWired.count(id) == 0) << id;
        if (!notWired.count(id)) {
            continue;
        }
        prompts.clearRecord();
        prompts.answer(PromptAnswer::Ok);
        window().dispatcher().dispatch(id);
        ASSERT_EQ(prompts.messages().size(), 1u) << id;
        const MessageRequest box = prompts.messages()[0];
        EXPECT_EQ(box.title, "");
        EXPECT_EQ(box.text, AppText::kNotImplemented);
        EXPECT_EQ(box.icon, PromptIcon::Warning);
        EXPECT_EQ(box.buttons, PromptButtons::Ok);
    }
    EXPECT_FALSE(session->exited());
}

TEST_F(SessionTest, ErrorSearchCommandOpensOneWindowAndItsReportCommandsReachIt) {
    start();
    sci().ptr(QsciScintillaBase::SCI_SETTEXT, 0, ":00000001FF\n:00000001FE\n");
    window().dispatcher().dispatch(MenuCommand::ErrorSearch);
    ErrorSearchWindow* search = ErrorSearchWindow::instance();
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->parentWidget(), &window());

    search->lineByLineBox()->click();
    search->runSearch();
    EXPECT_NE(sci()(QsciScintillaBase::SCI_MARKERGET, 1), 0); // the bad second line is marked

    search->showMinimized();
    window().dispatcher().dispatch(MenuCommand::ErrorSearch);
    EXPECT_EQ(ErrorSearchWindow::instance(), search);
    EXPECT_FALSE(search->isMinimized());
    EXPECT_TRUE(search->lineByLineBox()->isChecked());

    window().dispatcher().dispatch(MenuCommand::ReportSelectAll);
    QApplication::clipboard()->clear();
    window().dispatcher().dispatch(MenuCommand::ReportCopy);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Проверка завершена")));
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(SessionTest, WiredCommandsReachTheirOperations) {
    start();
    QAction* newTab = window().commands().menuAction(MenuCommand::New);
    newTab->trigger();
    EXPECT_EQ(window().tabs().count(), 2);
    window().commands().menuAction(MenuCommand::CloseTab)->trigger();
    EXPECT_EQ(window().tabs().count(), 1);

    prompts.cancelDialog().cancelDialog().cancelDialog();
    window().commands().menuAction(MenuCommand::Open)->trigger();
    window().commands().menuAction(MenuCommand::Save)->trigger(); // no file yet: Save As
    window().commands().menuAction(MenuCommand::SaveAs)->trigger();
    const auto dialogs = prompts.fileDialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[0].kind, FileDialogKind::OpenFiles);
    EXPECT_EQ(dialogs[1].kind, FileDialogKind::SaveFile);
    EXPECT_EQ(dialogs[2].kind, FileDialogKind::SaveFile);
}

// Every registered key reaches the program while the editor has the focus, and the editor's
// own bindings for those keys (undo, select all, cut, paste ...) do not run.
TEST_F(SessionTest, ShortcutsWinOverTheEditorsKeyBindings) {
    start();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    sci().ptr(QsciScintillaBase::SCI_ADDTEXT, 11, ":00000001FF");
    sci()(QsciScintillaBase::SCI_SETSEL, 3, 5);
    QApplication::clipboard()->setText("pasted");
    editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }));

    // The commands only record that they ran, so any change to the editor came from its own
    // key bindings.
    std::vector<int> got;
    std::vector<int> expected;
    for (const CommandSpec& c : CommandTable()) {
        if (!c.shortcut.empty()) {
            window().dispatcher().wire(c.id, [&got, id = c.id] { got.push_back(id); });
        }
    }
    for (const CommandSpec& c : CommandTable()) {
        if (c.shortcut.empty() || c.id == MenuCommand::New) {
            continue;
        }
        expected.push_back(c.id);
        const QKeySequence key(qs(c.shortcut), QKeySequence::PortableText);
        QTest::keySequence(editor(), key);
    }
    EXPECT_EQ(got, expected);
    // The editor saw none of the keys: text, selection and undo history as they were.
    EXPECT_EQ(sci()(QsciScintillaBase::SCI_GETLENGTH), 11);
    EXPECT_EQ(sci()(QsciScintillaBase::SCI_GETSELECTIONSTART), 3);
    EXPECT_EQ(sci()(QsciScintillaBase::SCI_GETSELECTIONEND), 5);
    EXPECT_NE(sci()(QsciScintillaBase::SCI_CANUNDO), 0);
    QTest::keySequence(editor(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(got.back(), MenuCommand::New);
}

// A control that claims editing keys for itself (a line edit overrides Ctrl+A) still leaves
// them to the program while it sits in the main window.
TEST_F(SessionTest, ShortcutsWinOverControlsThatClaimTheKeys) {
    start();
    QApplication::setActiveWindow(&window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    auto* field = new QLineEdit("text", window().statusBar());
    field->show();
    field->setFocus();
    field->deselect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));

    int selectAll = 0;
    window().dispatcher().wire(MenuCommand::SelectAll, [&] { ++selectAll; });
    QTest::keySequence(field, QKeySequence(Qt::CTRL | Qt::Key_A));
    EXPECT_EQ(selectAll, 1);
    EXPECT_FALSE(field->hasSelectedText());
}

} // namespace
} // namespace kalvo
