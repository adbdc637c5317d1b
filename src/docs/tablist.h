// The document tabs: the tab strip, one editor control per tab, and the editor being shown.
#pragma once

#include "prefs/preferences.h"

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QTabBar;
class QStackedWidget;
class QWidget;
class QsciScintillaBase;

namespace kalvo {

struct EditorTab {
    std::string path;                    // file last read or written; empty for a new document
    QsciScintillaBase* editor = nullptr; // owned by the tab list's editor area
};

// Entry i of the list belongs to tab strip item i; there is always at least one tab once the
// first NewTab has run. Only the current tab's editor is visible, below the strip.
class TabList : public QObject {
    Q_OBJECT

public:
    TabList(const Preferences& prefs, QWidget* parent);
    ~TabList() override;

    // The tab strip with the editors below it, for the main window's central area.
    QWidget* widget() const { return m_widget; }
    QTabBar* tabBar() const { return m_bar; }
    // Puts a bar between the tab strip and the editors (hidden, it takes no room).
    void addBelowStrip(QWidget* bar);

    int count() const { return static_cast<int>(m_tabs.size()); }
    // The tab strip's selection, -1 while there is no tab.
    int currentIndex() const;
    const EditorTab& tab(int index) const { return m_tabs.at(static_cast<size_t>(index)); }
    const std::vector<EditorTab>& tabs() const { return m_tabs; }
    void setTabPath(int index, const std::string& path);
    std::string tabTitle(int index) const;
    void setTabTitle(int index, const std::string& title);

    QsciScintillaBase* CurrentEditor() const { return m_current; }
    bool IsEditor(const QObject* handle) const;
    // Zero-based caret line and column (a tab counts as the columns it spans); 0 for a
    // handle that is no editor.
    int CaretLine(QsciScintillaBase* editor) const;
    int CaretColumn(QsciScintillaBase* editor) const;
    QsciScintillaBase* EditorOfTab(int index) const;

    // Appends a tab with a new, empty editor and shows it.
    bool NewTab(const std::string& title);
    // Makes tab index the shown, selected and focused one; false for an invalid index.
    bool ShowTab(int index);
    // Index of the last tab whose path equals path byte for byte, or -1.
    int FindTabByPath(const std::string& path) const;
    // Takes the tab out and shows its neighbour; the only tab is reset to a new document
    // instead. True for an invalid index (nothing to do); false when no editor is left to show.
    bool RemoveTab(int index);

    // Writes path into the status bar's path field through onStatusPath.
    void showStatusPath(const std::string& path) const;

    // Called for every new editor right after SetupEditorView (live colouring attaches here).
    std::function<void(QsciScintillaBase*)> onEditorCreated;
    // Writes the status bar's path field; unset: nothing is shown.
    std::function<void(const std::string&)> onStatusPath;

signals:
    // The shown tab changed, by the user choosing a tab or by one of the operations above.
    void currentTabChanged(int index);
    // A new editor is set up (after onEditorCreated), before its tab is shown.
    void editorCreated(QsciScintillaBase* editor);
    // A middle click on tab index asks to close it.
    void closeClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onBarCurrentChanged(int index);
    void onEditorDestroyed(QObject* editor);
    void showEditorOnly(QsciScintillaBase* editor);
    void emitIfCurrentChanged();

    const Preferences& m_prefs;
    QWidget* m_widget = nullptr;
    QTabBar* m_bar = nullptr;
    QStackedWidget* m_stack = nullptr;
    int m_middlePressed = -1; // the tab under a middle button press, until its release
    std::vector<EditorTab> m_tabs;
    QsciScintillaBase* m_current = nullptr;
    int m_lastAnnounced = -1;
    QsciScintillaBase* m_lastAnnouncedEditor = nullptr;
    int m_busy = 0; // >0 while an operation moves the strip's selection itself
};

} // namespace kalvo
