// Qt dialogs behind the Prompts seam.
#include "ui/prompts.h"

#include "files/doctexts.h"
#include "ui/filelisting.h"
#include "ui/listbox.h"
#include "ui/optionsbox.h"
#include "ui/qtext.h"
#include "ui/valuebox.h"
#include "ui/windowplace.h"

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
#include <QStringList>
#include <QStyle>
#include <algorithm>

namespace kalvo {

namespace {

QWidget* ownerOf(QWidget* parent) {
    if (parent)
        return parent;
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QMessageBox::StandardButton standardButton(PromptAnswer answer) {
    switch (answer) {
    case PromptAnswer::Ok:
        return QMessageBox::Ok;
    case PromptAnswer::Cancel:
        return QMessageBox::Cancel;
    case PromptAnswer::Yes:
        return QMessageBox::Yes;
    case PromptAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

QMessageBox::Icon boxIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// QMessageBox sizes itself from its text and buttons when shown and again when its font or
// style changes, allowing its title only a little room; whatever size it picks, it is widened
// to its title's.
class TitledMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QMessageBox::resizeEvent(event);
        const int wanted = TitleBarWidth(this);
        if (width() < wanted)
            setFixedWidth(wanted);
    }
    // Qt's own placement keeps only the inside on the screen while the frame is unknown (a box
    // with no other window of its program, such as the fault box, or a tall box on a small or
    // scaled screen): the title bar could end above the screen's top.
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        KeepOnScreen(this);
    }
};

} // namespace

// The width a box's title needs in the window manager's title bar: the text in the system's
// title font made bold (as most window managers draw it), beside room for four title-bar
// buttons (window menu, minimise, maximise, close). Never wider than the screen.
int TitleBarWidth(const QWidget* box) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int buttons = 4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
    const int width = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + buttons;
    const QScreen* screen = box->screen();
    return screen ? std::min(width, screen->availableGeometry().width()) : width;
}

std::string QtNameFilter(const FileFilter& filter) {
    QStringList patterns;
    for (const QString& p : qs(filter.pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = p.trimmed();
        if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
            patterns << QStringLiteral("*");
            continue;
        }
        // Listing is case-sensitive on most systems; "*.HEX" is meant to find x.hex too.
        for (const QString& variant : {pattern, pattern.toLower(), pattern.toUpper()}) {
            if (!patterns.contains(variant))
                patterns << variant;
        }
    }
    return (qs(filter.label) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
            QLatin1Char(')'))
        .toStdString();
}

PromptAnswer QtPrompts::message(const MessageRequest& request) {
    QMessageBox::StandardButtons buttons;
    PromptAnswer escape = PromptAnswer::Ok;
    switch (request.buttons) {
    case PromptButtons::Ok:
        buttons = QMessageBox::Ok;
        escape = PromptAnswer::Ok;
        break;
    case PromptButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        escape = PromptAnswer::Cancel;
        break;
    case PromptButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        escape = PromptAnswer::No;
        break;
    case PromptButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = PromptAnswer::Cancel;
        break;
    }
    TitledMessageBox box(boxIcon(request.icon), qs(request.title), qs(request.text), buttons,
                         ownerOf(request.parent));
    box.setTextFormat(Qt::PlainText); // texts such as "<Новый>" are not markup
    box.setDefaultButton(standardButton(request.defaultButton));
    box.setEscapeButton(standardButton(escape));
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    default:
        return escape;
    }
}

FileDialogResult QtPrompts::fileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(ownerOf(request.parent), qs(request.title), qs(request.directory));
    PrepareFileDialog(dialog);
    switch (request.kind) {
    case FileDialogKind::OpenFiles:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogKind::OpenFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogKind::OpenAnyFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogKind::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The caller asks its own question about an existing file, after adding its suffix.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        break;
    case FileDialogKind::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    QStringList filters;
    for (const FileFilter& f : request.filters)
        filters << qs(QtNameFilter(f));
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (request.selectedFilter >= 0 && request.selectedFilter < filters.size())
            dialog.selectNameFilter(filters[request.selectedFilter]);
    }
    if (!request.fileName.empty())
        dialog.selectFile(qs(request.fileName));

    FileDialogResult result;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    for (const QString& file : dialog.selectedFiles())
        result.paths.push_back(file.toStdString());
    result.filterIndex =
        std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    return result;
}

std::optional<WinColor> QtPrompts::chooseColor(const ColorRequest& request) {
    const WinColor c = request.initial;
    const QColor initial(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                         static_cast<int>((c >> 16) & 0xFF));
    const QColor chosen =
        QColorDialog::getColor(initial, ownerOf(request.parent), qs(request.title));
    if (!chosen.isValid())
        return std::nullopt;
    return winRgb(chosen.red(), chosen.green(), chosen.blue());
}

std::optional<FontChoice> QtPrompts::chooseFont(const FontRequest& request) {
    QFont initial(qs(request.initial.name), request.initial.pointSize);
    // The dialog lists installed faces only: a name that is not installed (it stands in
    // through a substitute) would start it on some default face, and a change of size alone
    // would then switch to that face. It starts from the face really shown instead.
    const QFontInfo shown(initial);
    initial.setFamily(shown.family());
    // Its own style too, or the dialog selects the first style it lists (an oblique one).
    initial.setStyleName(shown.styleName());
    // Qt's own dialog, so that its effects (strike-out, underline) can be hidden: only the face
    // and the size are taken.
    QFontDialog dialog(initial, ownerOf(request.parent));
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    if (!request.title.empty())
        dialog.setWindowTitle(qs(request.title));
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
        if (!group->findChildren<QCheckBox*>().isEmpty())
            group->hide();
        else if (auto* sample = group->findChild<QLineEdit*>()) {
            sample->setText(QString::fromLatin1(kFontSampleText));
            sample->setCursorPosition(0); // the line's start in view: colon, count, address
            // The sample shares its row with the hidden effects, which gave it its height:
            // without them it would get none. Room for the face a little larger than now.
            sample->setMinimumHeight(2 * sample->sizeHint().height());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont chosen = dialog.selectedFont();
    // Whole points, tenths dropped.
    return FontChoice{chosen.family().toStdString(), static_cast<int>(chosen.pointSizeF())};
}

void QtPrompts::beep(BeepKind) {
    QApplication::beep();
}

bool QtPrompts::askValue(const ValueRequest& request) {
    ValueBox box(request, ownerOf(request.parent));
    return box.exec() == QDialog::Accepted;
}

std::optional<std::vector<int>> QtPrompts::chooseOptions(const OptionsRequest& request) {
    OptionsBox box(request, ownerOf(request.parent));
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.chosen();
}

std::optional<int> QtPrompts::chooseFromList(const ListRequest& request) {
    ListBox box(request, ownerOf(request.parent));
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.chosen();
}

void ShowOutOfMemory(Prompts& prompts, QWidget* parent, std::string title) {
    MessageRequest box;
    box.title = std::move(title);
    box.text = std::string(doctext::kMemoryText);
    box.icon = PromptIcon::Error;
    box.buttons = PromptButtons::Ok;
    box.defaultButton = PromptAnswer::Ok;
    box.parent = parent;
    prompts.message(box);
}

} // namespace kalvo
