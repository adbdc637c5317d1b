// A box that picks one item of a long list.
#include "ui/listbox.h"

#include "ui/qtext.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kalvo {

// Splits the filter on spaces and drops empty words, so an empty or all-blank filter has no words
// and std::all_of matches every item.
bool ListItemMatches(const QString& item, const QString& filter) {
    const QStringList words = filter.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::all_of(words.begin(), words.end(), [&](const QString& word) {
        if (item.contains(word, Qt::CaseInsensitive))
            return true;
        // Example: word "p16f" against "PIC16F877A" fails the plain search, but it is longer than
        // one character, starts with p and has a digit next, so "16f" is searched and found.
        return word.size() > 1 && word.front().toLower() == QLatin1Char('p') && word[1].isDigit() &&
               item.contains(word.mid(1), Qt::CaseInsensitive);
    });
}

// Items are added in the request's order, so a list row is also the request's index, which
// chosen() returns.
ListBox::ListBox(const ListRequest& request, QWidget* parent)
    : QDialog(parent), m_search(new QLineEdit(this)), m_list(new QListWidget(this)) {
    setWindowTitle(qs(request.title));
    auto* layout = new QVBoxLayout(this);
    auto* label =
        new QLabel(qs(request.label.empty() ? ListBoxText::kSearch : request.label), this);
    label->setBuddy(m_search);
    layout->addWidget(label);
    m_search->setClearButtonEnabled(true);
    // The clear button is a child that setClearButtonEnabled makes; if none is found it simply
    // gets no accessible name.
    if (auto* clear = m_search->findChild<QToolButton*>())
        clear->setAccessibleName(qs(ListBoxText::kClear));
    m_search->setAccessibleName(label->text());
    layout->addWidget(m_search);
    for (const std::string& item : request.items)
        m_list->addItem(qs(item));
    m_list->setAccessibleName(qs(request.title));
    m_list->setUniformItemSizes(true); // a thousand rows are laid out at once
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(qs(ListBoxText::kOk));
    buttons->button(QDialogButtonBox::Cancel)->setText(qs(ListBoxText::kCancel));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_search, &QLineEdit::textChanged, this, &ListBox::narrow);
    connect(m_list, &QListWidget::itemActivated, this, [this] {
        // An activated row counts only when chosen() accepts it, so a hidden or unselected row
        // cannot close the box.
        if (chosen() >= 0)
            accept();
    });
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this] { m_ok->setEnabled(chosen() >= 0); });
    // Up, Down, Page Up and Page Down in the search field move through the list.
    m_search->installEventFilter(this);
    // An index outside the list is ignored: nothing is selected and Ok starts disabled.
    if (request.current >= 0 && request.current < m_list->count())
        m_list->setCurrentRow(request.current);
    m_ok->setEnabled(chosen() >= 0);
    m_search->setFocus();
    // Wide enough for the longest item beside the scroll bar, within half the screen.
    int widest = 0;
    for (int row = 0; row < m_list->count(); ++row)
        widest =
            std::max(widest, m_list->fontMetrics().horizontalAdvance(m_list->item(row)->text()));
    const QMargins margins = layout->contentsMargins();
    // Example: longest item 300 px, frame 1, scroll bar 16, margins 9 and 9 give 300 + 2 + 16 + 12
    // + 18 = 348, well under half of a 1920-pixel screen.
    const int wanted = widest + 2 * m_list->frameWidth() +
                       m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12 +
                       margins.left() + margins.right();
    // With no screen known, half equals wanted, so std::min leaves the wanted width.
    const int half = screen() ? screen()->availableGeometry().width() / 2 : wanted;
    // The width is never below the layout's own hint or the title's width; the height starts at
    // 420 whatever the item count.
    resize(std::max({sizeHint().width(), TitleBarWidth(this), std::min(wanted, half)}), 420);
}

int ListBox::chosen() const {
    const QListWidgetItem* item = m_list->currentItem();
    // A current item alone is not enough: it must also be shown and selected, else -1.
    return item && !item->isHidden() && item->isSelected() ? m_list->row(item) : -1;
}

bool ListBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
            key == Qt::Key_PageDown) {
            // The copy carries no modifiers, so Shift or Ctrl with these keys moves the list the
            // same way.
            QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(m_list, &copy);
            // Returning true keeps the line edit from also handling the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ListBox::narrow(const QString& filter) {
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        const bool shown = ListItemMatches(item->text(), filter);
        // Every row is tested again on each change of the filter, not only the ones shown before.
        item->setHidden(!shown);
        if (shown && !first)
            first = item;
    }
    // The item chosen stays while it is shown; else the first one shown is taken.
    QListWidgetItem* current = m_list->currentItem();
    if (!current || current->isHidden())
        current = first;
    // With nothing shown, current is null, which leaves no current item, so chosen() gives -1 and
    // Ok is disabled.
    m_list->setCurrentItem(current);
    if (current)
        m_list->scrollToItem(current);
    m_ok->setEnabled(chosen() >= 0);
}

} // namespace kalvo
