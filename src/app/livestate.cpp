// Keeps the main window in line with the editor in front.
#include "app/livestate.h"

#include "app/caretplacefield.h"
#include "commands/commandactions.h"
#include "commands/core/menucommand.h"
#include "commands/editcommands.h"
#include "docs/tablist.h"
#include "editor/sci.h"
#include "ui/qtext.h"
#include "ui/statusfields.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTabBar>
#include <QWindow>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>

namespace kalvo {

namespace {
using B = QsciScintillaBase;

void setEnabled(QAction* action, bool enabled) {
    if (action)
        action->setEnabled(enabled);
}
} // namespace

LiveState::LiveState(QWidget* window, TabList& tabs, StatusFields& status, CommandActions& commands)
    : QObject(window), m_window(window), m_tabs(tabs), m_status(status), m_commands(commands) {
    connect(&m_tabs, &TabList::currentTabChanged, this, [this] { refresh(); });
    connect(qApp, &QApplication::focusChanged, this, &LiveState::onFocusChanged);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &LiveState::onFocusWindowChanged);
    m_clipboardHasText = ClipboardHasText();
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        m_clipboardHasText = ClipboardHasText();
        RefreshEditCommands(m_tabs.CurrentEditor(), false);
    });
}

void LiveState::attachEditor(QsciScintillaBase* editor) {
    // Caret moves, selections and text changes all end in an update notification; the save
    // point and undo history change with modifications and save points.
    connect(editor, &B::SCN_UPDATEUI, this, [this, editor] { onEditorSignal(editor); });
    connect(editor, &B::SCN_SAVEPOINTREACHED, this, [this, editor] { onEditorSignal(editor); });
    connect(editor, &B::SCN_SAVEPOINTLEFT, this, [this, editor] { onEditorSignal(editor); });
    // Styling passes report every style change as a modification too; only text changes
    // matter here.
    connect(editor, &B::SCN_MODIFIED, this, [this, editor](int, int type) {
        if (type & (B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT))
            onEditorSignal(editor);
    });
}

void LiveState::addProgramWindow(QWidget* window) {
    // Closed windows leave null pointers behind; drop them and never list a window twice.
    std::erase_if(m_programWindows, [](const auto& w) { return w.isNull(); });
    if (window && std::find(m_programWindows.begin(), m_programWindows.end(), window) ==
                      m_programWindows.end())
        m_programWindows.emplace_back(window);
}

void LiveState::onEditorSignal(QObject* editor) {
    // Hidden editors change too (loading, resetting); only the one in front is shown.
    if (editor == m_tabs.CurrentEditor())
        refresh();
}

void LiveState::refresh(bool force) {
    QsciScintillaBase* editor = m_tabs.CurrentEditor();
    RefreshEditCommands(editor, force);
    refreshTitleAndNumber();
    refreshCaret();
    if (m_place)
        m_place->update(m_tabs.IsEditor(editor) ? editor : nullptr);
    if (onRefresh)
        onRefresh(m_tabs.IsEditor(editor) ? editor : nullptr);
}

void LiveState::RefreshEditCommands(QsciScintillaBase* editor, bool force) {
    if (!m_tabs.IsEditor(editor))
        return;
    const EditCommandStates s = ReadEditCommandStates(editor, m_clipboardHasText);
    const unsigned changed = m_editCommands.update(s, force);
    // Menu items are shared by the main menu and popup menu 1. The toolbar's Cut, Copy and
    // Paste stay enabled: those commands do nothing when there is nothing to do.
    if (changed & EditState::CanUndo) {
        setEnabled(m_commands.menuAction(MenuCommand::Undo), s.canUndo);
        setEnabled(m_commands.toolbarAction(MenuCommand::Undo), s.canUndo);
    }
    if (changed & EditState::CanRedo) {
        setEnabled(m_commands.menuAction(MenuCommand::Redo), s.canRedo);
        setEnabled(m_commands.toolbarAction(MenuCommand::Redo), s.canRedo);
    }
    if (changed & EditState::CanPaste)
        setEnabled(m_commands.menuAction(MenuCommand::Paste), s.canPaste);
    if (changed & EditState::Selection) {
        setEnabled(m_commands.menuAction(MenuCommand::Cut), s.selection);
        setEnabled(m_commands.menuAction(MenuCommand::Copy), s.selection);
    }
}

void LiveState::refreshTitleAndNumber() {
    QsciScintillaBase* editor = m_tabs.CurrentEditor();
    const int index = m_tabs.currentIndex();
    if (!m_tabs.IsEditor(editor) || index < 0 || index >= m_tabs.tabBar()->count())
        return;
    const bool modified = Sci(editor)(B::SCI_GETMODIFY) != 0;
    if (!m_titleState.change({editor, index, modified}))
        return;
    if (m_tabNumber.change(index))
        m_status.setField(StatusField::TabNumber, qs(TabNumberFieldText(index)));
    const std::string title = m_tabs.tabTitle(index);
    const std::string wanted = TitleWithModifiedMark(title, modified);
    if (wanted != title)
        m_tabs.setTabTitle(index, wanted);
}

void LiveState::refreshCaret() {
    QsciScintillaBase* editor = m_tabs.CurrentEditor();
    if (!m_tabs.IsEditor(editor))
        return;
    const int line = m_tabs.CaretLine(editor);
    const int column = m_tabs.CaretColumn(editor);
    if (m_caret.change({line, column}))
        m_status.setField(StatusField::Caret, qs(CaretFieldText(line, column)));
}

void LiveState::focusCurrentEditor() {
    QsciScintillaBase* editor = m_tabs.CurrentEditor();
    if (m_tabs.IsEditor(editor))
        editor->setFocus();
}

void LiveState::onFocusChanged(QWidget*, QWidget* now) {
    QTabBar* strip = m_tabs.tabBar();
    if (now && (now == strip || strip->isAncestorOf(now))) {
        // Queued: the strip is still taking the focus while this runs.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QWidget* focused = QApplication::focusWidget();
                QTabBar* bar = m_tabs.tabBar();
                if (focused && (focused == bar || bar->isAncestorOf(focused)))
                    focusCurrentEditor();
            },
            Qt::QueuedConnection);
    }
    refresh();
}

void LiveState::onFocusWindowChanged(QWindow* window) {
    const bool main = window && window == m_window->windowHandle();
    bool own = main;
    for (const QPointer<QWidget>& w : m_programWindows) {
        if (w && window && w->windowHandle() == window)
            own = true;
    }
    if (main && !m_foreground) {
        // Back from another program (or from a dialog): the caret's editor gets the keyboard.
        m_foreground = true;
        focusCurrentEditor();
    } else if (!own && m_foreground) {
        m_foreground = false;
    }
    refresh();
}

} // namespace kalvo
