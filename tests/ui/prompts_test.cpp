// The Qt dialogs behind Prompts: what the user sees and what each button answers.
#include "testenv.h"
#include "ui/fonts.h"
#include "ui/prompts.h"
#include "ui/windowplace.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace kalvo {
namespace {

// Runs `act` on the modal dialog once it is up, from inside its own event loop.
template <typename Dialog> void whenShown(std::function<void(Dialog*)> act) {
    // The zero-delay timer fires from the event loop of the dialog that the caller opens next, and
    // qWaitFor polls until a modal widget of type Dialog is active. A wrong Dialog type keeps the
    // cast null until qWaitFor times out and the ASSERT fails.
    QTimer::singleShot(0, [act] {
        Dialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        }));
        act(dialog);
    });
}

// One message box case: the asked buttons and default, the Qt buttons and default expected on the
// box, the button pressed, and the answer expected back.
struct BoxCase {
    const char* name;
    PromptButtons buttons;
    PromptAnswer defaultButton;
    QMessageBox::StandardButtons expected;
    QMessageBox::StandardButton expectedDefault;
    QMessageBox::StandardButton pressed; // NoButton: Escape
    PromptAnswer answer;
};

class QtMessage : public ::testing::TestWithParam<BoxCase> {};

TEST_P(QtMessage, ShowsExactlyWhatWasAskedAndMapsTheAnswer) {
    const BoxCase& c = GetParam();
    QtPrompts prompts;
    MessageRequest request;
    request.title = "Kalvo v 1.2  - Сохранение файла";
    // The angle brackets and line break check that the text is shown as plain text, not read as
    // markup.
    request.text = "Файл <Новый>\nвторая строка";
    request.icon = PromptIcon::Question;
    request.buttons = c.buttons;
    request.defaultButton = c.defaultButton;

    // Set inside the callback so the test fails if the box never showed.
    bool checked = false;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle().toStdString(), request.title);
        EXPECT_EQ(box->text().toStdString(), request.text);
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->standardButtons(), c.expected);
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.expectedDefault);
        checked = true;
        if (c.pressed == QMessageBox::NoButton)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(c.pressed)->click();
    });
    EXPECT_EQ(prompts.message(request), c.answer);
    EXPECT_TRUE(checked);
}

using SB = QMessageBox;
// Escape maps to Cancel with Yes/No/Cancel but to No with Yes/No. The final lambda makes each
// case's name the test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Boxes, QtMessage,
    ::testing::Values(BoxCase{"SaveQuestionYes", PromptButtons::YesNoCancel, PromptAnswer::Yes,
                              SB::Yes | SB::No | SB::Cancel, SB::Yes, SB::Yes, PromptAnswer::Yes},
                      BoxCase{"SaveQuestionEscape", PromptButtons::YesNoCancel, PromptAnswer::Yes,
                              SB::Yes | SB::No | SB::Cancel, SB::Yes, SB::NoButton,
                              PromptAnswer::Cancel},
                      BoxCase{"ExistsNo", PromptButtons::YesNo, PromptAnswer::No, SB::Yes | SB::No,
                              SB::No, SB::No, PromptAnswer::No},
                      BoxCase{"ExistsEscape", PromptButtons::YesNo, PromptAnswer::No,
                              SB::Yes | SB::No, SB::No, SB::NoButton, PromptAnswer::No},
                      BoxCase{"ErrorOk", PromptButtons::Ok, PromptAnswer::Ok, SB::Ok, SB::Ok,
                              SB::Ok, PromptAnswer::Ok}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QtMessage, IconsMapToTheStandardOnes) {
    const std::pair<PromptIcon, QMessageBox::Icon> icons[] = {
        {PromptIcon::Error, QMessageBox::Critical},
        {PromptIcon::Warning, QMessageBox::Warning},
        {PromptIcon::Information, QMessageBox::Information},
        {PromptIcon::None, QMessageBox::NoIcon},
    };
    QtPrompts prompts;
    // Each pass opens a fresh box and accepts it at once; only the icon differs from a default
    // request.
    for (const auto& [icon, expected] : icons) {
        MessageRequest request;
        request.icon = icon;
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        whenShown<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->icon();
            box->accept();
        });
        prompts.message(request);
        EXPECT_EQ(shown, expected);
    }
}

// Window managers cut a title that does not fit beside the window's buttons; a box is never
// narrower than its title needs, nor wider than the screen.
TEST(QtMessage, BoxIsWideEnoughForItsTitle) {
    // Bold system title font, as the needed width is measured against it.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const int screenWidth = QApplication::primaryScreen()->availableGeometry().width();
    QtPrompts prompts;
    const std::string titles[] = {"Kalvo v 1.2  -  Чтение файла", "Kalvo v 1.2  - Сохранение файла",
                                  std::string(400, 'W')};
    for (const std::string& title : titles) {
        MessageRequest request;
        request.title = title;
        request.text = "Ок";
        request.icon = PromptIcon::Warning;
        int width = 0, needed = 0;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            const int buttons = box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
            // Needed width = title advance plus two title-bar heights standing in for the window
            // buttons. The 400-W title is wider than any screen, so the check below caps it at the
            // screen width.
            needed = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + 2 * buttons;
            width = box->width();
            box->accept();
        });
        prompts.message(request);
        EXPECT_GE(width, std::min(needed, screenWidth)) << title;
        EXPECT_LE(width, screenWidth) << title;
    }
}

// A box opens whole on the screen, frame included, wherever its owner stands.
TEST(QtMessage, BoxOpensWholeOnTheScreenWithItsFrame) {
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.resize(300, 200);
    // Only about 120 by 80 pixels of the owner lie inside the screen area, so a box centred on it
    // would hang off the edges.
    owner.move(area.right() - 120, area.bottom() - 80); // mostly past the right and bottom edges
    owner.show();
    QtPrompts prompts;
    MessageRequest request;
    request.title = "Kalvo v 1.2  -  Чтение файла";
    request.text = "Не удалось открыть файл\n/a/rather/long/path/to/a/build/of/the/firmware.hex";
    request.icon = PromptIcon::Warning;
    request.parent = &owner;
    QRect frame;
    whenShown<QMessageBox>([&](QMessageBox* box) {
        frame = box->frameGeometry();
        box->accept();
    });
    prompts.message(request);
    ASSERT_FALSE(frame.isEmpty());
    EXPECT_TRUE(area.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

// Before the window manager frames a window its frame is unknown (Qt then keeps only the inside
// on the screen, and a title bar could end above the top): a title bar and thin borders are
// assumed, and a window larger than the screen keeps its title bar in sight.
TEST(WindowPlace, AnUnframedWindowIsKeptOnTheScreenWithRoomForItsFrame) {
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    QWidget probe;
    // The assumed frame: title bar height plus 2, and 2 pixel borders on the sides and bottom.
    const int titleBar = probe.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2;
    struct Case {
        QPoint at;
        QSize size;
        QPoint placed;
    } cases[] = {
        {{area.left() + 10, area.top() + 40}, {200, 100}, {area.left() + 10, area.top() + 40}},
        {{area.right() - 50, area.bottom() - 20},
         {200, 100},
         {area.right() + 1 - 204, area.bottom() + 1 - 100 - titleBar - 2}},
        {{area.left() - 30, area.top() - 30}, {200, 100}, area.topLeft()},
        {{area.left() + 40, area.top() + 40},
         {200, area.height() + 50},
         {area.left() + 40, area.top()}},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(c.size);
        window.move(c.at);
        KeepOnScreen(&window);
        EXPECT_EQ(window.pos(), c.placed) << c.at.x() << "," << c.at.y();
    }
}

// The other letter case of each pattern follows the given one, a semicolon list becomes separate
// patterns ("*.pref;*.ini" gives four), and "*.*" becomes "*".
TEST(QtNameFilterTest, ListsBothLetterCasesAndEveryFileForStarDotStar) {
    EXPECT_EQ(QtNameFilter({"*.HEX файлы", "*.HEX"}), "*.HEX файлы (*.HEX *.hex)");
    EXPECT_EQ(QtNameFilter({"HEX файлы", "*.hex"}), "HEX файлы (*.hex *.HEX)");
    EXPECT_EQ(QtNameFilter({"Все файлы", "*.*"}), "Все файлы (*)");
    EXPECT_EQ(QtNameFilter({"Настройки", "*.pref;*.ini"}), "Настройки (*.pref *.PREF *.ini *.INI)");
}

TEST(QtFileDialog, SaveReturnsTheTypedNameAndTheFilterLeftSelected) {
    test::ScratchDir dir;
    QtPrompts prompts;
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.title = "Сохранение файла";
    request.filters = {{"HEX файлы", "*.hex"}, {"Все файлы", "*.*"}};
    request.directory = dir.path();
    test::WriteBytes(dir.file("abc"), "exists"); // no overwrite question from the dialog

    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle().toStdString(), request.title);
        // The first filter is selected on opening and shows with both cases of its pattern.
        EXPECT_EQ(dialog->selectedNameFilter().toStdString(), "HEX файлы (*.hex *.HEX)");
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        dialog->selectNameFilter(dialog->nameFilters().at(1));
        dialog->selectFile(QString::fromStdString(dir.file("abc")));
        // accept is reached through QDialog, where it is public; the call still runs the file
        // dialog's own override.
        static_cast<QDialog*>(dialog)->accept();
    });
    const FileDialogResult result = prompts.fileDialog(request);
    ASSERT_TRUE(result.accepted());
    EXPECT_EQ(result.paths, std::vector<std::string>{dir.file("abc")});
    // The second filter was left selected, so its index 1 comes back.
    EXPECT_EQ(result.filterIndex, 1);

    // A rejected dialog must come back as not accepted.
    whenShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(prompts.fileDialog(request).accepted());
}

// The import dialog takes a name that does not exist; the copy then reports the failure.
TEST(QtFileDialog, OpenAnyFileAcceptsANameThatIsNotThere) {
    test::ScratchDir dir;
    QtPrompts prompts;
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenAnyFile;
    request.title = "Загрузка файла настроек";
    request.fileName = "Orvane";
    request.filters = {{"pref", "*.pref"}, {"Все файлы", "*.*"}};
    request.directory = dir.path();
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        // The dialog is an open dialog, yet it returns the missing path as typed.
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        dialog->selectFile(QString::fromStdString(dir.file("missing.pref")));
        static_cast<QDialog*>(dialog)->accept();
    });
    const FileDialogResult result = prompts.fileDialog(request);
    EXPECT_EQ(result.paths, std::vector<std::string>{dir.file("missing.pref")});
}

// Starts from the face and size asked for, offers no effects, and answers face and points.
TEST(QtFontDialog, StartsFromTheGivenFontWithoutEffects) {
    QtPrompts prompts;
    FontRequest request;
    request.initial = {"DejaVu Serif", 11};
    whenShown<QFontDialog>([](QFontDialog* dialog) {
        EXPECT_EQ(dialog->currentFont().family(), "DejaVu Serif");
        EXPECT_EQ(dialog->currentFont().pointSize(), 11);
        // Effect check boxes must be hidden, so only face and size can be chosen.
        for (QCheckBox* effect : dialog->findChildren<QCheckBox*>())
            EXPECT_FALSE(effect->isVisibleTo(dialog)) << effect->text().toStdString();
        dialog->setCurrentFont(QFont("DejaVu Sans Mono", 12));
        dialog->accept();
    });
    // The chosen font comes back as face name and point size.
    const std::optional<FontChoice> chosen = prompts.chooseFont(request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (FontChoice{"DejaVu Sans Mono", 12}));

    whenShown<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(prompts.chooseFont(request).has_value());
}

// A face that is not installed shows through its substitute: the dialog starts on that face, so
// taking it as it is (or with another size) keeps the editors monospaced. Its sample shows a
// record line.
TEST(QtFontDialog, StartsFromTheFaceReallyShownWithARecordAsSample) {
    // Must run first so the missing editor face resolves to a fixed-pitch substitute; the two
    // assertions check both conditions the case depends on.
    InstallFontSubstitutes();
    ASSERT_FALSE(QFontDatabase::hasFamily(kEditorFontName)) << "the case needs it missing";
    const QFontInfo shown(QFont(kEditorFontName, 10));
    ASSERT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
    QtPrompts prompts;
    FontRequest request;
    request.initial = {kEditorFontName, 10};
    whenShown<QFontDialog>([&](QFontDialog* dialog) {
        // As the user sees it once the dialog has settled.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Gives the dialog time to settle on its current font before it is read.
        QTest::qWait(100);
        EXPECT_EQ(dialog->currentFont().family(), shown.family());
        EXPECT_EQ(QFontInfo(dialog->currentFont()).styleName(), shown.styleName());
        EXPECT_EQ(dialog->currentFont().pointSize(), 10);
        QStringList samples;
        // Only visible group boxes count, so exactly one sample line, holding kFontSampleText, is
        // expected.
        for (QGroupBox* group : dialog->findChildren<QGroupBox*>()) {
            if (!group->isVisibleTo(dialog))
                continue;
            for (QLineEdit* line : group->findChildren<QLineEdit*>()) {
                samples << line->text();
                // Tall enough to show the text in the face it samples.
                EXPECT_GE(line->height(), QFontMetrics(line->font()).height());
            }
        }
        EXPECT_EQ(samples, QStringList{QString::fromLatin1(kFontSampleText)});
        dialog->accept();
    });
    const std::optional<FontChoice> chosen = prompts.chooseFont(request);
    ASSERT_TRUE(chosen.has_value());
    // The answer names the substitute's family, not the requested face, with the size unchanged.
    EXPECT_EQ(*chosen, (FontChoice{shown.family().toStdString(), 10}));
}

TEST(QtColorDialog, StartsFromTheGivenColourAndAnswersAWindowsColour) {
    QtPrompts prompts;
    ColorRequest request;
    // The Windows colour is shown as the same RGB components in the dialog, and the colour picked
    // is turned back into a Windows colour.
    request.initial = winRgb(10, 20, 30);
    whenShown<QColorDialog>([](QColorDialog* dialog) {
        EXPECT_EQ(dialog->currentColor(), QColor(10, 20, 30));
        dialog->setCurrentColor(QColor(200, 100, 50));
        dialog->accept();
    });
    EXPECT_EQ(prompts.chooseColor(request), std::optional<WinColor>(winRgb(200, 100, 50)));
    // A rejected colour dialog answers nullopt.
    whenShown<QColorDialog>([](QColorDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(prompts.chooseColor(request).has_value());
}

} // namespace
} // namespace kalvo
