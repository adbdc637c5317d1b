// A box that picks one item of a long list, narrowed by what is typed in its search field.
#pragma once

#include "ui/prompts.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace kalvo {

namespace ListBoxText {
inline constexpr std::string_view kOk = "ОК";
inline constexpr std::string_view kCancel = "Отмена";
inline constexpr std::string_view kSearch = "Поиск";
inline constexpr std::string_view kClear = "Очистить";
} // namespace ListBoxText

// Every word of `filter` is found in `item`, case aside; a word "p16f877a" is also found as
// "16f877a", the way device names are written with the maker's letter in front.
bool ListItemMatches(const QString& item, const QString& filter);

class ListBox : public QDialog {
    Q_OBJECT

public:
    ListBox(const ListRequest& request, QWidget* parent);

    // The request's index of the selected item; -1 when none is shown selected.
    int chosen() const;
    QLineEdit* search() const { return m_search; }
    QListWidget* list() const { return m_list; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void narrow(const QString& filter);

    QLineEdit* m_search;
    QListWidget* m_list;
    QPushButton* m_ok = nullptr;
};

} // namespace kalvo
