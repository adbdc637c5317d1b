// Opening files into tabs and saving them, with every question and failure box of the commands.
#include "docs/documents.h"

#include "docs/tablist.h"
#include "editor/documentaddresses.h"
#include "editor/editorview.h"
#include "editor/sci.h"
#include "files/docpaths.h"
#include "files/doctexts.h"
#include "files/safesave.h"
#include "ui/prompts.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <Qsci/qsciscintillabase.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvo {

namespace {

std::string str(std::string_view s) {
    return std::string(s);
}

QString qpath(const std::string& path) {
    return QString::fromStdString(path);
}

enum class ReadStatus { Ok, OpenFailed, TooLarge, NoMemory, ReadFailed };

// Closes a descriptor when the read ends, however it ends.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// A file's text built in a control of its own, away from every tab, so that running out of
// memory while the control takes it in damages nothing the user has; only a whole document is
// then handed to a tab.
class LoadedDocument {
public:
    // An empty unmodified document without undo history, with room for `size` bytes; null when
    // the control cannot be had or cannot hold them.
    static std::unique_ptr<LoadedDocument> start(std::size_t size) {
        auto loaded = std::make_unique<LoadedDocument>();
        try {
            loaded->m_holder = std::make_unique<QsciScintillaBase>();
            const Sci sci(loaded->m_holder.get());
            // Nobody listens to this control; its changes need not be announced, and the
            // load is no undoable edit (collecting it would copy the whole text once more).
            sci(QsciScintillaBase::SCI_SETMODEVENTMASK, 0);
            sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
            // One more byte than the text: the buffer then never grows while the blocks come.
            sci(QsciScintillaBase::SCI_ALLOCATE, static_cast<std::uintptr_t>(size) + 1);
            if (sci(QsciScintillaBase::SCI_GETSTATUS) != 0)
                return nullptr;
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return loaded;
    }

    // Adds bytes at the end of the text as they are; false when the control cannot hold them.
    // A CR LF split between two blocks is joined into one line end by the control itself.
    bool append(const char* bytes, std::size_t size) {
        const Sci sci(m_holder.get());
        const long before = sci(QsciScintillaBase::SCI_GETLENGTH);
        try {
            sci.ptr(QsciScintillaBase::SCI_APPENDTEXT, static_cast<std::uintptr_t>(size), bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return sci(QsciScintillaBase::SCI_GETSTATUS) == 0 &&
               sci(QsciScintillaBase::SCI_GETLENGTH) == before + static_cast<long>(size);
    }

    // Makes the document the editor's own; the editor's previous document is released.
    void moveInto(QsciScintillaBase* editor) {
        const Sci holder(m_holder.get());
        const Sci sci(editor);
        const long document = holder(QsciScintillaBase::SCI_GETDOCPOINTER);
        sci(QsciScintillaBase::SCI_SETDOCPOINTER, 0, document);
        m_holder.reset(); // the editor is now the document's only owner
        sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
        sci(QsciScintillaBase::SCI_SETSAVEPOINT);
        sci(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        // A whole document put in announces no change: what follows the text reads it now.
        FitLineNumberMargin(editor);
        if (const DocumentAddresses* addresses = DocumentAddresses::of(editor))
            addresses->follow();
    }

private:
    std::unique_ptr<QsciScintillaBase> m_holder;
};

namespace {

// Bytes read at a time: the file goes straight into the control block by block, so the text is
// never held twice (a whole copy of a large file beside the control's own raised the peak of an
// opening by the file's size).
constexpr std::size_t kReadBlockBytes = std::size_t{1} << 20;

// Reads the whole file into a new document; `loaded` is null unless the read is Ok.
// opened() is told once the file is open for reading. Only regular files are read: a FIFO, a
// device or a folder is refused without waiting for a writer or reading forever.
template <typename Opened>
ReadStatus readDocument(const std::string& path, std::unique_ptr<LoadedDocument>& loaded,
                        Opened opened) {
    loaded.reset();
    FileDescriptor file;
    do
        file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (file.fd < 0 && errno == EINTR);
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return ReadStatus::OpenFailed;
    opened();
    const qint64 size = info.st_size;
    if (size < 0 || size > kMaxDocumentBytes)
        return ReadStatus::TooLarge;
    std::unique_ptr<char[]> block;
    std::unique_ptr<LoadedDocument> document;
    try {
        block = std::make_unique<char[]>(kReadBlockBytes);
    } catch (const std::bad_alloc&) {
        return ReadStatus::NoMemory;
    }
    document = LoadedDocument::start(static_cast<std::size_t>(size));
    if (!document)
        return ReadStatus::NoMemory;
    // Read to the real end, whatever size was reported: pseudo-files report 0 (or too little),
    // and a file may have grown or shrunk since.
    qint64 got = 0;
    for (;;) {
        ssize_t n = 0;
        do
            n = ::read(file.fd, block.get(), kReadBlockBytes);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return ReadStatus::ReadFailed;
        if (n == 0)
            break;
        if (got + n > kMaxDocumentBytes)
            return ReadStatus::TooLarge;
        if (!document->append(block.get(), static_cast<std::size_t>(n)))
            return ReadStatus::NoMemory;
        got += n;
    }
    loaded = std::move(document);
    return ReadStatus::Ok;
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

    // The whole file is read and taken in by a control before any tab is touched, so a
    // failure leaves the tabs as they were instead of an empty tab that looks like the file.
    std::unique_ptr<LoadedDocument> loaded = loadFile(path);
    if (!loaded)
        return false;
    QThread::msleep(100);

    const int targetIndex = tabForDocument(FileNameOf(path));
    if (targetIndex < 0)
        return false;
    loaded->moveInto(m_tabs.EditorOfTab(targetIndex));
    m_tabs.setTabPath(targetIndex, path);
    m_tabs.showStatusPath(path);
    return true;
}

int Documents::tabForDocument(const std::string& title) {
    const int current = m_tabs.currentIndex();
    if (QsciScintillaBase* shown = m_tabs.EditorOfTab(current)) {
        Sci sci(shown);
        if (sci(QsciScintillaBase::SCI_GETMODIFY) == 0 &&
            sci(QsciScintillaBase::SCI_GETLENGTH) == 0 &&
            sci(QsciScintillaBase::SCI_CANREDO) == 0) {
            m_tabs.setTabTitle(current, title);
            return current;
        }
    }
    m_tabs.NewTab(title);
    const int index = m_tabs.currentIndex();
    if (!m_tabs.EditorOfTab(index)) {
        m_prompts.beep(BeepKind::Error);
        return -1;
    }
    return index;
}

QsciScintillaBase* Documents::OpenRecovered(const std::string& path, std::string_view text) {
    std::unique_ptr<LoadedDocument> loaded;
    if (path.empty() || readDocument(path, loaded, [] {}) != ReadStatus::Ok)
        loaded = LoadedDocument::start(0); // an unreadable file is taken as empty
    if (!loaded) {
        ask(str(doctext::kReadTitle), str(doctext::kMemoryText), PromptIcon::Error,
            PromptButtons::Ok, PromptAnswer::Ok);
        return nullptr;
    }
    const int index =
        tabForDocument(path.empty() ? str(doctext::kNewDocumentTitle) : FileNameOf(path));
    if (index < 0)
        return nullptr;
    QsciScintillaBase* editor = m_tabs.EditorOfTab(index);
    loaded->moveInto(editor);
    m_tabs.setTabPath(index, path);
    m_tabs.showStatusPath(path);
    // The recovered text replaces the file's as one undoable step away from the save point.
    Sci sci(editor);
    sci(QsciScintillaBase::SCI_SETTARGETSTART, 0);
    sci(QsciScintillaBase::SCI_SETTARGETEND, sci(QsciScintillaBase::SCI_GETLENGTH));
    sci.ptr(QsciScintillaBase::SCI_REPLACETARGET, static_cast<std::uintptr_t>(text.size()),
            text.data());
    sci(QsciScintillaBase::SCI_GOTOPOS, 0);
    if (sci(QsciScintillaBase::SCI_GETSTATUS) != 0) {
        sci(QsciScintillaBase::SCI_SETSTATUS, 0);
        ask(str(doctext::kReadTitle), str(doctext::kMemoryText), PromptIcon::Error,
            PromptButtons::Ok, PromptAnswer::Ok);
        return nullptr;
    }
    return editor;
}

std::unique_ptr<LoadedDocument> Documents::loadFile(const std::string& path) {
    std::unique_ptr<LoadedDocument> loaded;
    const ReadStatus status = readDocument(path, loaded, [&] { recent(path); });
    if (!loaded)
        reportReadFailure(static_cast<int>(status), path);
    return loaded;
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
    std::unique_ptr<LoadedDocument> loaded = loadFile(path);
    if (!loaded)
        return false;
    loaded->moveInto(editor);
    return true;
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
