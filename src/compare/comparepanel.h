// The panel of "Сравнить с файлом...": where the shown document and another one put different
// memory, range by range, following the edits of both.
#pragma once

#include "pic/imagecompare.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMainWindow;
class QTimer;
class QTreeWidget;

namespace kalvo {

class CommandDispatcher;
class Documents;
class Prompts;
class TabList;
struct Preferences;

class ComparePanel : public QWidget {
    Q_OBJECT

public:
    ComparePanel(TabList& tabs, Documents& documents, Prompts& prompts, const Preferences& prefs,
                 QWidget* parent = nullptr);

    // The command: asks for a file, opens it in a tab (or takes the tab that has it open) and
    // compares the shown document, as it is, with it.
    void compareWithFile();
    // Compares two open documents and shows the panel.
    void compare(QsciScintillaBase* a, QsciScintillaBase* b);
    // The next (+1) or previous (-1) difference, wrapping round: its row is selected and the
    // caret put on its record.
    void step(int direction);
    // Shows the tab of A (side 0) or B (side 1) with the caret on the record holding the row's
    // first byte; the other side when that one holds nothing there.
    void goTo(int row, int side);

    QTreeWidget* list() const { return m_list; }
    QLabel* summary() const { return m_summary; }
    QComboBox* otherChoice() const { return m_other; }
    const std::vector<DiffRange>& ranges() const { return m_ranges; }
    QsciScintillaBase* documentA() const { return m_a; }
    QsciScintillaBase* documentB() const { return m_b; }

    // Rows beyond these are counted, not listed.
    static constexpr std::size_t kMaxRows = 5000;

private:
    void recompute();
    void watch(QsciScintillaBase* editor);
    void fillOtherChoice();
    int indexOf(QsciScintillaBase* editor) const;
    std::string titleOf(QsciScintillaBase* editor) const;
    // "<document>, строка 12: <what is wrong>" for a document without a memory image.
    std::string badRecordText(QsciScintillaBase* editor, std::string_view text, int line) const;

    TabList& m_tabs;
    Documents& m_documents;
    Prompts& m_prompts;
    const Preferences& m_prefs;
    QPointer<QsciScintillaBase> m_a;
    QPointer<QsciScintillaBase> m_b;
    std::vector<QMetaObject::Connection> m_watches;
    std::vector<DiffRange> m_ranges;
    CompareOptions m_options;
    QLabel* m_title = nullptr;
    QComboBox* m_other = nullptr;
    QLabel* m_summary = nullptr;
    QTreeWidget* m_list = nullptr;
    QTimer* m_settle = nullptr; // edits come in bursts: one comparison after they pause
    QTimer* m_refresh = nullptr;
};

// Puts the panel, hidden, in a dock at the bottom of the window and wires its three commands.
ComparePanel* AttachComparePanel(QMainWindow* window, TabList& tabs, Documents& documents,
                                 Prompts& prompts, const Preferences& prefs,
                                 CommandDispatcher& dispatcher);

} // namespace kalvo
