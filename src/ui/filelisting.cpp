// Sizes and dates of Qt's file dialogs in the program's locale.
#include "ui/filelisting.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace kalvo {

namespace {
// Columns of Qt's file system model: name, size, type, date.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;
} // namespace

QVariant FileListing::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid() || index.column() < kSizeColumn ||
        index.column() > kDateColumn)
        return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == kTypeColumn) {
        // Files are typed by the MIME database, which follows the program's locale; a folder's
        // type is a text of Qt's that its Russian translation lacks.
        if (info.isDir())
            return QStringLiteral("Папка");
        return QIdentityProxyModel::data(index, role);
    }
    if (index.column() == kSizeColumn)
        return info.isDir() ? QString() : QLocale().formattedDataSize(info.size());
    return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
}

void PrepareFileDialog(QFileDialog& dialog) {
    // A proxy model keeps the dialog Qt's own, whose texts the program's translations cover.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FileListing(&dialog));
    dialog.setViewMode(QFileDialog::Detail);

    // The new model left every column at the header's default width: the size, type and date
    // columns take what their texts need, the name the rest.
    if (auto* view = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }

    // Room for a long name beside the other three columns, as far as the screen allows.
    const QFontMetrics metrics = dialog.fontMetrics();
    const QString date =
        QLocale().toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59)), QLocale::ShortFormat);
    const int columns = metrics.horizontalAdvance(QString(40, QLatin1Char('n'))) +
                        metrics.horizontalAdvance(QLocale().formattedDataSize(999 * 1024 * 1024)) +
                        metrics.horizontalAdvance(QString(24, QLatin1Char('n'))) +
                        metrics.horizontalAdvance(date) + 12 * metrics.averageCharWidth();
    const int sidebar = 24 * metrics.averageCharWidth();
    QSize size = dialog.sizeHint().expandedTo(QSize(columns + sidebar, 28 * metrics.height()));
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    dialog.resize(size);
}

} // namespace kalvo
