// Opening files into tabs and saving them, with every question and failure box of the commands.
#include "docs/documents.h"

#include "app/prompts.h"
#include "docs/docpaths.h"
#include "docs/doctexts.h"
#include "docs/safesave.h"
#include "docs/tablist.h"
#include "hex/sci.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <Qsci/qsciscintillabase.h>
#include <new>

namespace kalvo {

namespace {

std::string str(std::string_view s) {
    return std::string(s);
}

QString qpath(const std::string& path) {
    return QString::fromStdString(path);
}

enum class ReadStatus { Ok, OpenFailed, TooLarge, NoMemory, ReadFailed };

// Reads the whole file in one block. opened() is told once the file is open for reading.
template <typename Opened>
ReadStatus readWholeFile(const std::string& path, QByteArray& bytes, Opened opened) {
    if (QFileInfo(qpath(path)).isDir())
        return ReadStatus::OpenFailed;
    QFile file(qpath(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return ReadStatus::OpenFailed;
    opened();
    const qint64 size = file.size();
    if (size < 0 || size > kMaxDocumentBytes)
        return ReadStatus::TooLarge;
    try {
        bytes.resize(static_cast<qsizetype>(size));
    } catch (const std::bad_alloc&) {
        return ReadStatus::NoMemory;
    }
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n < 0)
            return ReadStatus::ReadFailed;
        if (n == 0)
            break; // shrank since its size was taken
        got += n;
    }
    // Pseudo-files report a size of 0 (or too small); read on until the real end.
    char more[65536];
    for (;;) {
        const qint64 n = file.read(more, sizeof more);
        if (n < 0)
            return ReadStatus::ReadFailed;
        if (n == 0)
            break;
        if (got + n > kMaxDocumentBytes)
            return ReadStatus::TooLarge;
        try {
            bytes.resize(static_cast<qsizetype>(got));
            bytes.append(more, static_cast<qsizetype>(n));
        } catch (const std::bad_alloc&) {
            return ReadStatus::NoMemory;
        }
        got += n;
    }
    bytes.resize(static_cast<qsizetype>(got));
    return ReadStatus::Ok;
}

// Hands the bytes to the editor in one piece, zero bytes included, as an unmodified document
// without undo history. False when the editor cannot hold them; its text is then unchanged.
bool setEditorBytes(QsciScintillaBase* editor, const QByteArray& bytes) {
    Sci sci(editor);
    sci(QsciScintillaBase::SCI_SETSTATUS, 0);
    // Reserving first fails before the old text is touched.
    sci(QsciScintillaBase::SCI_ALLOCATE, static_cast<std::uintptr_t>(bytes.size()) + 1);
    if (sci(QsciScintillaBase::SCI_GETSTATUS) != 0) {
        sci(QsciScintillaBase::SCI_SETSTATUS, 0);
        return false;
    }
    // The load is not an undoable edit; collecting it would copy the whole text once more.
    // Change notifications are held back too: the control would convert the whole text for
    // them, and nobody needs to hear about a document being replaced as a whole.
    const long eventMask = sci(QsciScintillaBase::SCI_GETMODEVENTMASK);
    sci(QsciScintillaBase::SCI_SETMODEVENTMASK, 0);
    sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
    sci(QsciScintillaBase::SCI_CLEARALL);
    sci.ptr(QsciScintillaBase::SCI_APPENDTEXT, static_cast<std::uintptr_t>(bytes.size()),
            bytes.constData());
    sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
    sci(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<std::uintptr_t>(eventMask));
    const bool ok = sci(QsciScintillaBase::SCI_GETSTATUS) == 0;
    if (!ok) {
        sci(QsciScintillaBase::SCI_SETSTATUS, 0);
        sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
        sci(QsciScintillaBase::SCI_CLEARALL); // never show a part as the whole file
        sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
    }
    sci(QsciScintillaBase::SCI_SETSAVEPOINT);
    sci(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    return ok;
}

} // namespace

Documents::Documents(TabList& tabs, Prompts& prompts, QWidget* dialogParent)
    : m_tabs(tabs), m_prompts(prompts), m_dialogParent(dialogParent) {}

void Documents::recent(const std::string& path) const {
    if (addRecentFile)
        addRecentFile(path);
}

void Documents::OpenFileDialog() {
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFiles;
    request.title = str(doctext::kOpenDialogTitle);
    request.filters = {{str(doctext::kOpenFilterHex), str(doctext::kOpenPatternHex)},
                       {str(doctext::kFilterAll), str(doctext::kPatternAll)}};
    request.selectedFilter = 0;
    if (openDialogDirectory)
        request.directory = openDialogDirectory();
    request.parent = m_dialogParent;
    const FileDialogResult chosen = m_prompts.fileDialog(request);
    for (const std::string& path : chosen.paths) {
        OpenDocument(path);
        if (m_tabs.count() >= kOpenTabLimit)
            break;
    }
}

bool Documents::OpenDocument(const std::string& path) {
    const int open = m_tabs.FindTabByPath(path);
    if (open >= 0)
        return m_tabs.ShowTab(open);

    // The whole file is read before any tab is touched, so a failure leaves the tabs as they
    // were instead of an empty tab that looks like the file.
    QByteArray bytes;
    const ReadStatus status = readWholeFile(path, bytes, [&] { recent(path); });
    if (status != ReadStatus::Ok) {
        reportReadFailure(static_cast<int>(status), path);
        return false;
    }
    QThread::msleep(100);

    const int current = m_tabs.currentIndex();
    QsciScintillaBase* target = m_tabs.EditorOfTab(current);
    int targetIndex = current;
    bool reuse = false;
    if (target) {
        Sci sci(target);
        reuse = sci(QsciScintillaBase::SCI_GETMODIFY) == 0 &&
                sci(QsciScintillaBase::SCI_GETLENGTH) == 0 &&
                sci(QsciScintillaBase::SCI_CANREDO) == 0;
    }
    if (reuse) {
        m_tabs.setTabTitle(current, FileNameOf(path));
    } else {
        m_tabs.NewTab(FileNameOf(path));
        targetIndex = m_tabs.currentIndex();
        target = m_tabs.EditorOfTab(targetIndex);
        if (!target) {
            m_prompts.beep(BeepKind::Error);
            return false;
        }
    }
    if (!setEditorBytes(target, bytes)) {
        reportReadFailure(static_cast<int>(ReadStatus::NoMemory), path);
        return false;
    }
    m_tabs.setTabPath(targetIndex, path);
    m_tabs.showStatusPath(path);
    return true;
}

PromptAnswer Documents::ask(std::string title, std::string text, PromptIcon icon,
                            PromptButtons buttons, PromptAnswer defaultButton) {
    MessageRequest box;
    box.title = std::move(title);
    box.text = std::move(text);
    box.icon = icon;
    box.buttons = buttons;
    box.defaultButton = defaultButton;
    box.parent = m_dialogParent;
    return m_prompts.message(box);
}

void Documents::reportReadFailure(int status, const std::string& path) {
    std::string text;
    switch (static_cast<ReadStatus>(status)) {
    case ReadStatus::TooLarge:
    case ReadStatus::NoMemory:
        text = str(doctext::kMemoryText);
        break;
    default:
        text = doctext::ReadErrorText(path);
        break;
    }
    ask(str(doctext::kReadTitle), std::move(text), PromptIcon::Error, PromptButtons::Ok,
        PromptAnswer::Ok);
}

bool Documents::LoadFileIntoEditor(QsciScintillaBase* editor, const std::string& path) {
    if (!editor)
        return false;
    QByteArray bytes;
    const ReadStatus status = readWholeFile(path, bytes, [&] { recent(path); });
    if (status == ReadStatus::Ok && setEditorBytes(editor, bytes))
        return true;
    reportReadFailure(static_cast<int>(status == ReadStatus::Ok ? ReadStatus::NoMemory : status),
                      path);
    return false;
}

bool Documents::WriteEditorToFile(QsciScintillaBase* editor, const std::string& path) {
    if (!editor)
        return false;
    const auto writeError = [&] {
        ask(str(doctext::kWriteTitle), doctext::WriteErrorText(path), PromptIcon::Error,
            PromptButtons::Ok, PromptAnswer::Ok);
    };

    const QFileInfo info(qpath(path));
    if (info.exists() && info.isFile() && !(info.permissions() & QFileDevice::WriteOwner)) {
        if (ask(str(doctext::kAttentionTitle), doctext::ReadOnlyQuestionText(path),
                PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::No) != PromptAnswer::Yes)
            return false;
        if (!QFile::setPermissions(qpath(path), info.permissions() | QFileDevice::WriteOwner)) {
            writeError();
            return false;
        }
    }

    Sci sci(editor);
    const auto length = static_cast<size_t>(sci(QsciScintillaBase::SCI_GETLENGTH));
    const auto* text =
        reinterpret_cast<const char*>(sci(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    if (!Saved(SaveFileBytes(path, std::string_view(text, length)))) {
        writeError();
        return false;
    }
    recent(path);
    return true;
}

bool Documents::finishSaving(int index, QsciScintillaBase* editor, const std::string& path) {
    if (!WriteEditorToFile(editor, path))
        return false;
    Sci{editor}(QsciScintillaBase::SCI_SETSAVEPOINT);
    m_tabs.setTabPath(index, path);
    m_tabs.showStatusPath(path);
    m_tabs.setTabTitle(index, FileNameOf(path));
    return true;
}

bool Documents::SaveDocument() {
    const int index = m_tabs.currentIndex();
    QsciScintillaBase* editor = m_tabs.EditorOfTab(index);
    if (!editor)
        return false;
    const std::string path = m_tabs.tab(index).path;
    if (path.empty())
        return SaveDocumentAs();
    return finishSaving(index, editor, path);
}

bool Documents::SaveDocumentAs() {
    for (;;) {
        const int index = m_tabs.currentIndex();
        QsciScintillaBase* editor = m_tabs.EditorOfTab(index);
        if (!editor)
            return false;
        FileDialogRequest request;
        request.kind = FileDialogKind::SaveFile;
        request.title = str(doctext::kSaveDialogTitle);
        request.filters = {{str(doctext::kSaveFilterHex), str(doctext::kSavePatternHex)},
                           {str(doctext::kFilterAll), str(doctext::kPatternAll)}};
        request.selectedFilter = 0;
        request.directory = DirectoryOf(m_tabs.tab(index).path);
        request.parent = m_dialogParent;
        const FileDialogResult chosen = m_prompts.fileDialog(request);
        if (!chosen.accepted())
            return false;
        const std::string path = SaveTargetPath(chosen.paths.front(), chosen.filterIndex);
        if (QFileInfo::exists(qpath(path))) {
            if (ask(str(doctext::kAttentionTitle), doctext::ExistsQuestionText(path),
                    PromptIcon::Question, PromptButtons::YesNo,
                    PromptAnswer::No) != PromptAnswer::Yes)
                continue;
        }
        return finishSaving(index, editor, path);
    }
}

int Documents::CloseTab(int index) {
    if (index < 0 || index >= m_tabs.count()) {
        m_prompts.beep(BeepKind::Warning);
        return kCloseNothing;
    }
    QsciScintillaBase* editor = m_tabs.EditorOfTab(index);
    if (!editor) {
        m_prompts.beep(BeepKind::Error);
        return kCloseNothing;
    }
    Sci sci(editor);
    if (sci(QsciScintillaBase::SCI_GETMODIFY) != 0) {
        // The question names no file, so the document it is about is shown first.
        m_tabs.ShowTab(index);
        switch (ask(str(doctext::kSaveQuestionTitle), str(doctext::kSaveQuestionText),
                    PromptIcon::Question, PromptButtons::YesNoCancel, PromptAnswer::Yes)) {
        case PromptAnswer::Yes:
            // A save that did not complete keeps the tab: closing it would lose the work.
            if (!SaveDocument())
                return kCloseCancelled;
            break;
        case PromptAnswer::No:
            sci(QsciScintillaBase::SCI_SETSAVEPOINT);
            break;
        default:
            return kCloseCancelled;
        }
    }
    return m_tabs.RemoveTab(index) ? kCloseDone : kCloseCancelled;
}

int Documents::CloseAllTabs() {
    for (int index = m_tabs.count() - 1; index >= 0; --index) {
        if (CloseTab(index) == kCloseCancelled)
            return kCloseCancelled;
    }
    return kCloseDone;
}

} // namespace kalvo
