// The folder of the PIC device data, in the preferences.
#include "prefswindow/devicefolderfield.h"

#include "pic/devicedata.h"
#include "ui/prompts.h"
#include "ui/qtext.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kalvo {

// prompts may be null, and then browsing does nothing. Finishing an edit rechecks the folder, so
// the status line always describes the typed text.
DeviceFolderField::DeviceFolderField(Prompts* prompts, QWidget* parent)
    : QWidget(parent), m_prompts(prompts), m_edit(new QLineEdit(this)),
      m_browse(new QToolButton(this)), m_status(new QLabel(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    auto* label = new QLabel(qs(DeviceFolderText::kLabel), this);
    label->setBuddy(m_edit);
    grid->addWidget(label, 0, 0, 1, 2);
    // An empty field means the default folder, so the placeholder shows that folder.
    m_edit->setPlaceholderText(qs(DeviceText::kDefaultFolder));
    m_edit->setToolTip(qs(DeviceFolderText::kDefaultTip) + qs(DeviceText::kDefaultFolder));
    m_edit->setAccessibleName(label->text());
    grid->addWidget(m_edit, 1, 0);
    m_browse->setText(qs(DeviceFolderText::kBrowse));
    m_browse->setToolTip(qs(DeviceFolderText::kBrowseTip));
    m_browse->setAccessibleName(qs(DeviceFolderText::kBrowseTip));
    grid->addWidget(m_browse, 1, 1);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_status, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    connect(m_browse, &QToolButton::clicked, this, &DeviceFolderField::browse);
    connect(m_edit, &QLineEdit::editingFinished, this, &DeviceFolderField::check);
}

// setText does not emit editingFinished, so the status is refreshed here directly.
void DeviceFolderField::setFolder(const std::string& folder) {
    m_edit->setText(QString::fromStdString(folder));
    check();
}

// A trailing slash is dropped by cleanPath, so "/usr/share/gputils/" becomes "/usr/share/gputils".
// A lone "/" has size 1 and is kept.
std::string DeviceFolderField::folder() const {
    QString text = m_edit->text().trimmed();
    // "/usr/share/gputils/" is the same folder as "/usr/share/gputils".
    if (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text = QDir::cleanPath(text);
    return text.toStdString();
}

void DeviceFolderField::browse() {
    if (!m_prompts)
        return;
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.title = std::string(DeviceFolderText::kBrowseTitle);
    // The dialog opens at the field's folder, or at the default one when the field is empty.
    request.directory = folder().empty() ? std::string(DeviceText::kDefaultFolder) : folder();
    request.parent = window();
    const FileDialogResult result = m_prompts->fileDialog(request);
    if (!result.accepted())
        return;
    m_edit->setText(QString::fromStdString(result.paths.front()));
    check();
}

void DeviceFolderField::check() {
    const std::string chosen = folder();
    // An empty field checks the default folder. The status shows the number of device keys found,
    // or the text that available() put into missing.
    const DeviceLibrary library(chosen.empty() ? std::string(DeviceText::kDefaultFolder) : chosen);
    std::string missing;
    if (library.available(&missing))
        m_status->setText(qs(DeviceFolderText::kFound).arg(library.keys().size()));
    else
        m_status->setText(QString::fromStdString(missing));
}

} // namespace kalvo
