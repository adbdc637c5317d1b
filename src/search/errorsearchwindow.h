// The error search window: pick the checks, run them over the shown document, read the report.
#pragma once

#include "prefs/preferences.h"

#include <QWidget>
#include <chrono>
#include <functional>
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

    // The report popup's commands: copy the report's selection, select the whole report.
    void copyReport();
    void selectAllReport();
    // What "Поиск..." does; returns when the run has ended. Does nothing during a run.
    void runSearch();
    bool isRunning() const { return m_running; }

    // Time between two looks at the event queue during a run; 0 looks at every poll.
    void setPollSlice(std::chrono::milliseconds slice) { m_pollSlice = slice; }

    QCheckBox* lineByLineBox() const { return m_lineByLine; }
    QCheckBox* missingLinesBox() const { return m_missingLines; }
    QCheckBox* repeatedLinesBox() const { return m_repeatedLines; }
    QLabel* currentActionLabel() const { return m_currentAction; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* searchButton() const { return m_search; }
    QsciScintillaBase* report() const { return m_report; }
    QMenu* reportMenu() const { return m_popup.menu; }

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

    EditorSource m_currentEditor;
    Prompts& m_prompts;
    const Preferences& m_prefs;
    ReportPopup m_popup;
    std::chrono::milliseconds m_pollSlice{15};
    bool m_running = false;

    QCheckBox* m_lineByLine = nullptr;
    QCheckBox* m_missingLines = nullptr;
    QCheckBox* m_repeatedLines = nullptr;
    QLabel* m_currentAction = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_search = nullptr;
    QsciScintillaBase* m_report = nullptr;
};

} // namespace kalvo
