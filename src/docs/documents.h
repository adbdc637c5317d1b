// Opening files into tabs, saving them, and the questions asked before a modified tab closes.
#pragma once

#include "ui/prompts.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QWidget;
class QsciScintillaBase;

namespace kalvo {

class LoadedDocument;
class TabList;

// Results of CloseTab.
enum CloseTabResult : int { kCloseCancelled = 0, kCloseDone = 1, kCloseNothing = 2 };

class Documents {
public:
    Documents(TabList& tabs, Prompts& prompts, QWidget* dialogParent);

    // The Open command: several files; stops adding once the tab limit is reached.
    void OpenFileDialog();
    // Shows the tab already holding path, or reads the file into the shown new empty tab or
    // into a new tab. Reports its own failures; true when the file is shown.
    bool OpenDocument(const std::string& path);
    // Reads the whole file as bytes into the editor, as an unmodified document without undo
    // history; on failure the editor keeps its text. The same path OpenDocument takes.
    bool LoadFileIntoEditor(QsciScintillaBase* editor, const std::string& path);
    // Writes the editor's bytes exactly, to the file a symbolic link names; the file keeps its
    // owner, group, mode and hard links. Renames a new file over it when that keeps all of
    // these, else writes it in place with its old bytes kept to put back. On failure the old
    // file stays as it was and the write box is shown.
    bool WriteEditorToFile(QsciScintillaBase* editor, const std::string& path);
    // Shows a document kept by the recovery files as a modified tab with this path (empty: a
    // new document), in the shown new empty tab or in a new tab. Its save point is the file as
    // it is on disk now (empty when unreadable), so undo leads back there and nothing is
    // written to the file before a save. The tab's editor, null when it could not be held.
    QsciScintillaBase* OpenRecovered(const std::string& path, std::string_view text);
    // True when the document was written (Save As for a tab without file).
    bool SaveDocument();
    bool SaveDocumentAs();
    // 0 cancelled (also when the save asked for did not complete), 1 dealt with, 2 nothing done.
    int CloseTab(int index);
    // From the last tab to the first; 0 as soon as one is cancelled, else 1.
    int CloseAllTabs();

    // Told of every file opened for reading or created for writing (the recent-files list).
    std::function<void(const std::string&)> addRecentFile;
    // Starting directory of the Open dialog; unset or empty: the dialog's default.
    std::function<std::string()> openDialogDirectory;

private:
    // Reads a regular file and builds its document; reports its own failures (null).
    std::unique_ptr<LoadedDocument> loadFile(const std::string& path);
    // The shown tab when it is a new empty one (titled title now), else a new tab; -1 when no
    // editor could be had.
    int tabForDocument(const std::string& title);
    bool finishSaving(int index, QsciScintillaBase* editor, const std::string& path);
    void recent(const std::string& path) const;
    void reportReadFailure(int status, const std::string& path);
    // A message box over the dialog parent.
    PromptAnswer ask(std::string title, std::string text, PromptIcon icon, PromptButtons buttons,
                     PromptAnswer defaultButton);

    TabList& m_tabs;
    Prompts& m_prompts;
    QWidget* m_dialogParent;
};

} // namespace kalvo
