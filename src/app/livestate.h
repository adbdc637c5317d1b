// Keeps the main window in line with the editor in front: caret and tab fields, the modified
// mark of the shown tab, the enabled editing commands, and where the keyboard goes.
#pragma once

#include "commands/core/livetexts.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <tuple>
#include <vector>

class QWindow;
class QsciScintillaBase;

namespace kalvo {

class CaretPlaceField;
class CommandActions;
class StatusFields;
class TabList;

// Runs from the signals that can change what it shows (editor notifications, tab changes,
// focus, activation, clipboard), never from mouse movement; every value is cached and written
// only when it changes.
class LiveState : public QObject {
    Q_OBJECT

public:
    LiveState(QWidget* window, TabList& tabs, StatusFields& status, CommandActions& commands);

    // Follows the editor's text, caret, selection and save point.
    void attachEditor(QsciScintillaBase* editor);
    // A window of the program besides the main one (About, preferences, error search):
    // switching to it and back is no return from another program.
    void addProgramWindow(QWidget* window);

    // Also kept current by refresh(); may be null.
    void setCaretPlaceField(CaretPlaceField* field) { m_place = field; }
    // Called after every refresh with the editor in front (null for none).
    std::function<void(QsciScintillaBase*)> onRefresh;

    // Status fields 0 and 1, the shown tab's title and the editing commands; force rewrites the
    // commands' enabled states whatever the cache holds.
    void refresh(bool force = false);
    // Enables the menu items (and the toolbar's undo and redo buttons) from the editor's four
    // states; only states that changed since the last call are written, all of them with force.
    void RefreshEditCommands(QsciScintillaBase* editor, bool force);

private:
    void onEditorSignal(QObject* editor);
    void onFocusChanged(QWidget* old, QWidget* now);
    void onFocusWindowChanged(QWindow* window);
    void refreshTitleAndNumber();
    void refreshCaret();
    void focusCurrentEditor();

    QWidget* m_window;
    TabList& m_tabs;
    StatusFields& m_status;
    CommandActions& m_commands;
    CaretPlaceField* m_place = nullptr;
    std::vector<QPointer<QWidget>> m_programWindows;
    bool m_foreground = false;
    bool m_clipboardHasText = false;

    EditCommandCache m_editCommands;
    ShownValue<std::pair<int, int>> m_caret;
    ShownValue<int> m_tabNumber;
    ShownValue<std::tuple<const QObject*, int, bool>> m_titleState;
};

} // namespace kalvo
