// The find bar below the tab strip: incremental search with the matches in view marked, the
// match count, next and previous with wrap-around, replace and replace all; in the text as
// typed or among the data bytes of the records.
#pragma once

#include "hex/documentfinder.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string_view>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QsciScintillaBase;

namespace kalvo {

namespace FindText {
inline constexpr std::string_view kFind = "Найти:";
inline constexpr std::string_view kReplaceWith = "Заменить на:";
inline constexpr std::string_view kMatchCase = "Учитывать регистр";
inline constexpr std::string_view kInData = "В данных";
inline constexpr std::string_view kPrevious = "Назад";
inline constexpr std::string_view kNext = "Далее";
inline constexpr std::string_view kReplace = "Заменить";
inline constexpr std::string_view kReplaceAll = "Заменить все";
inline constexpr std::string_view kClose = "Закрыть панель поиска (Esc)";
inline constexpr std::string_view kCount = "Совпадений: %1";
inline constexpr std::string_view kCounting = "Совпадений: %1…";
inline constexpr std::string_view kNotFound = "Не найдено";
inline constexpr std::string_view kWrappedToStart = "Поиск продолжен с начала документа";
inline constexpr std::string_view kWrappedToEnd = "Поиск продолжен с конца документа";
inline constexpr std::string_view kReplaced = "Заменено: %1";
} // namespace FindText

class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent);

    // The editor searched from now on (the shown tab's); null: none.
    void setEditor(QsciScintillaBase* editor);
    QsciScintillaBase* editor() const;

    // Shows the bar with the editor's one-line selection as the search text and the focus in
    // the search field (the replace field too with withReplace).
    void open(bool withReplace);
    // Hides the bar, takes the marks away and gives the focus back to the text.
    void close();

    // The next (previous) match from the selection, wrapping round with a note; opens the bar
    // when there is nothing to search for yet. False when nothing was found.
    bool findNext(bool forward = true);
    // Replaces the selected match and goes to the next one.
    void replaceOne();
    // Every match at once, one undo step; the number replaced.
    std::size_t replaceAll();

    // Undo, redo, cut, copy, paste and select all of the main window's commands, for the field
    // being typed in; false when the focus is not in one of the bar's fields.
    bool runEditCommand(int id);

    QLineEdit* findField() const { return m_find; }
    QLineEdit* replaceField() const { return m_replace; }
    QCheckBox* matchCaseBox() const { return m_case; }
    // Searches bytes in the data of data records; replacing keeps the checksums right.
    QCheckBox* inDataBox() const { return m_data; }
    QWidget* replaceRow() const { return m_replaceRow; }
    QString countText() const;
    QString noteText() const;
    // True while the whole-document count of the last search is still running in slices.
    bool counting() const { return m_countAt.has_value(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DocumentFinder finder() const;
    void replaceOneInData(const TextMatch& match);
    std::size_t replaceAllInData();
    void searchAsTyped();
    void restartCount();
    void countSlice();
    void markView();
    void setNote(std::string_view text);
    void showCount();

    QPointer<QsciScintillaBase> m_editor;
    QMetaObject::Connection m_modified;
    QMetaObject::Connection m_updateUi;
    QMetaObject::Connection m_replaced;
    QLineEdit* m_find = nullptr;
    QLineEdit* m_replace = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_data = nullptr;
    QWidget* m_replaceRow = nullptr;
    QLabel* m_replaceLabel = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_note = nullptr;
    QTimer* m_slices = nullptr;
    QTimer* m_markLater = nullptr;
    long m_anchor = 0;                    // where typing started searching from
    bool m_selectedAfterAnchor = false;   // the search as typed has shown its match
    std::optional<std::size_t> m_countAt; // the next byte to count from, while counting
    std::size_t m_counted = 0;
    std::optional<TextMatch> m_firstMatch; // for the wrap of the search as typed
};

} // namespace kalvo
