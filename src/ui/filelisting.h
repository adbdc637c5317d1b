// What Qt's own file dialogs list, in the interface's language whatever the environment says.
#pragma once

#include <QIdentityProxyModel>

class QFileDialog;

namespace kalvo {

// Qt's file list writes sizes and dates in the environment's locale ("15 Dec", "bytes") and a
// folder's type in English; this view of it writes them in the program's language and locale
// (QLocale()), and leaves everything else as it is.
class FileListing : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

// Lists the dialog's files through a FileListing and opens it wide enough that the name, size,
// type and date columns show whole (within the screen).
void PrepareFileDialog(QFileDialog& dialog);

} // namespace kalvo
