// The error search window: pick the checks, run them over the shown document, read the report.
#pragma once

#include "prefs/preferences.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QsciScintillaBase;

namespace kalvo {

class Prompts;
class TabList;

namespace SearchWindowText {
inline constexpr std::string_view Title = "Поиск ошибок в HEX файле";
inline constexpr std::string_view LineByLine = "Построчная проверка";
inline constexpr std::string_view MissingLines = "Поиск пропущенных строк";
inline constexpr std::string_view RepeatedLines = "Поиск повторяющихся строк";
inline constexpr std::string_view CurrentAction = "Текущее действие:";
inline constexpr std::string_view Cancel = "Отмена";
inline constexpr std::string_view Search = "Поиск...";
inline constexpr std::string_view ErrorsFound = "Найденные ошибки";
} // namespace SearchWindowText

// The report's context menu (popup menu 3) and its "Копировать" item, whose enabled state the
// window sets before each showing. Both null: the window builds its own menu from the command
// table, its items calling copyReport() and selectAllReport().
struct ReportPopup {
    QMenu* menu = nullptr;
    QAction* copy = nullptr;
};

// What the window asks of the program's tabs about the document a report belongs to. Unset
// parts: the report's document is not named, and a double click only moves its caret.
struct ReportDocumentTabs {
    // The file the editor's document was read from or written to; empty for a new document.
    std::function<std::string(QsciScintillaBase*)> path;
    // The editor's tab title, for a document without a file.
    std::function<std::string(QsciScintillaBase*)> title;
    // Makes the editor's tab the shown one.
    std::function<void(QsciScintillaBase*)> show;
};

// The 1-based document line a report line names first ("    В строке 5 ошибка ...",
// "    Данные в строках 3 и 9 одинаковы"); none for a line that names no document line.
std::optional<long> ReportNamedLine(std::string_view reportLine);

// At most one exists at a time (open() enforces it); it deletes itself when closed, dropping its
// report. A run happens inside the click on "Поиск...": it blocks, keeps the program painted
// and lets only "Отмена" through (see CancelPoll).
class ErrorSearchWindow : public QWidget {
    Q_OBJECT

public:
    // The editor of the shown tab, or null when the tab has none.
    using EditorSource = std::function<QsciScintillaBase*()>;

    // Builds the window hidden, centred over owner. prompts and prefs must outlive it;
    // prefs.HEX_DataFormat is read at the start of each run.
    ErrorSearchWindow(QWidget* owner, EditorSource currentEditor, Prompts& prompts,
                      const Preferences& prefs, ReportPopup popup = {});
    ~ErrorSearchWindow() override;

    // The search command: restores and activates the existing window, or creates and shows one.
    static ErrorSearchWindow* open(QWidget* owner, EditorSource currentEditor, Prompts& prompts,
                                   const Preferences& prefs, ReportPopup popup = {});
    // The open window, or null.
    static ErrorSearchWindow* instance();
    // The CurrentEditor of tabs when IsEditor holds for it.
    static EditorSource editorOf(const TabList& tabs);
    // Names the report's document and shows its tab through tabs.
    static ReportDocumentTabs documentTabsOf(TabList& tabs);
    void setDocumentTabs(ReportDocumentTabs tabs) { m_tabs = std::move(tabs); }

    // A double click on a report line: the report's document shows the line it names, with the
    // caret at its start, in the main window brought forward. False when the line names none
    // or the document is gone.
    bool goToReportLine(long reportLine);

    // The report popup's commands: copy the report's selection, select the whole report.
    void copyReport();
    void selectAllReport();
    // What "Поиск..." does; returns when the run has ended. Does nothing during a run.
    void runSearch();
    bool isRunning() const { return m_running; }

    // Time between two looks at the event queue during a run; 0 looks at every poll.
    void setPollSlice(std::chrono::milliseconds slice) { m_pollSlice = slice; }
    // Reports of more lines than this are shown unwrapped, with a horizontal scroll bar.
    void setWrapLimit(long lines) { m_wrapLimit = lines; }

    QCheckBox* lineByLineBox() const { return m_lineByLine; }
    QCheckBox* missingLinesBox() const { return m_missingLines; }
    QCheckBox* repeatedLinesBox() const { return m_repeatedLines; }
    QLabel* currentActionLabel() const { return m_currentAction; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* searchButton() const { return m_search; }
    QsciScintillaBase* report() const { return m_report; }
    QMenu* reportMenu() const { return m_popup.menu; }
    // The name of the document the report belongs to (its whole path in the tooltip).
    QLabel* documentLabel() const { return m_documentName; }
    QsciScintillaBase* reportDocument() const;

signals:
    void runStarted();
    void runFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setUpReport();
    void buildOwnPopup();
    void updateSearchEnabled();
    void showReportPopup(const QPoint& globalPos);
    void nameReportDocument(QsciScintillaBase* document);

    EditorSource m_currentEditor;
    Prompts& m_prompts;
    const Preferences& m_prefs;
    ReportPopup m_popup;
    std::chrono::milliseconds m_pollSlice{15};
    // Scintilla wraps every line of a long report at the first caret move past them, at about
    // 1.5 microseconds a line: beyond this many lines the user would wait over a fifth of a
    // second for a key, and seconds for a report of millions of lines.
    long m_wrapLimit = 150'000;
    bool m_running = false;

    QCheckBox* m_lineByLine = nullptr;
    QCheckBox* m_missingLines = nullptr;
    QCheckBox* m_repeatedLines = nullptr;
    QLabel* m_currentAction = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_search = nullptr;
    QsciScintillaBase* m_report = nullptr;
    QLabel* m_documentName = nullptr;
    ReportDocumentTabs m_tabs;
    // The editor of the last run's document; null before a run and once its tab is closed.
    QPointer<QsciScintillaBase> m_reportDocument;
};

} // namespace kalvo
