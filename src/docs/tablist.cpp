// The document tabs: a tab strip above a stack of editor controls, one per tab.
#include "docs/tablist.h"

#include "editor/editorview.h"
#include "editor/sci.h"
#include "files/doctexts.h"

#include <QMouseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>

namespace kalvo {

namespace {
// Counts nested operations that move the strip's selection themselves, so that the strip's
// own change signal is not taken for the user's choice.
class BusyScope {
public:
    // The counter is held by reference, so nested scopes share it, and the destructor lowers it
    // again on every way out of the enclosing block.
    explicit BusyScope(int& busy) : m_busy(busy) { ++m_busy; }
    ~BusyScope() { --m_busy; }

private:
    int& m_busy;
};

// The strip draws "&" as a mnemonic mark; a title shows every character it has.
QString tabLabel(const std::string& title) {
    return QString::fromStdString(title).replace(QLatin1Char('&'), QLatin1String("&&"));
}
} // namespace

// The TabList object and its container widget both hang off the same parent, so the parent's
// widget tree owns the strip, the stack and every editor placed in the stack.
TabList::TabList(const Preferences& prefs, QWidget* parent) : QObject(parent), m_prefs(prefs) {
    m_widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QTabBar(m_widget);
    m_bar->setExpanding(false);
    m_bar->setUsesScrollButtons(true);
    m_bar->setFocusPolicy(Qt::NoFocus); // the editor keeps the keyboard, as in the loop's rule
    m_stack = new QStackedWidget(m_widget);
    layout->addWidget(m_bar);
    // Stretch 1 gives the stack all the height the strip does not take.
    layout->addWidget(m_stack, 1);
    // While m_busy is above zero, onBarCurrentChanged ignores this signal, so only the user's
    // choices go through ShowTab from here.
    connect(m_bar, &QTabBar::currentChanged, this, &TabList::onBarCurrentChanged);
    m_bar->installEventFilter(this);
}

void TabList::addBelowStrip(QWidget* bar) {
    // Index 1 lies between the strip (0) and the stack, so a later call lands above bars added
    // earlier.
    static_cast<QVBoxLayout*>(m_widget->layout())->insertWidget(1, bar);
}

bool TabList::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_bar)
        return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::MiddleButton)
        return false;
    // tabAt gives -1 off every tab; a press there is recorded as -1, and a release can never match
    // it because of the index >= 0 test.
    const int index = m_bar->tabAt(mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        m_middlePressed = index;
        // Middle presses and releases are consumed, so the strip itself never receives them.
        return true;
    }
    // Like a button: the press and the release on the same tab.
    const bool same = index >= 0 && index == m_middlePressed;
    m_middlePressed = -1;
    if (same)
        emit closeClicked(index);
    return true;
}

TabList::~TabList() {
    // The editors die with the widget tree; stop listening before that happens.
    for (auto& t : m_tabs) {
        if (t.editor)
            disconnect(t.editor, nullptr, this, nullptr);
    }
}

int TabList::currentIndex() const {
    return m_bar->currentIndex();
}

void TabList::setTabPath(int index, const std::string& path) {
    if (index >= 0 && index < count())
        m_tabs[static_cast<size_t>(index)].path = path;
}

std::string TabList::tabTitle(int index) const {
    // Undoes tabLabel's doubling: a label "a&&b" gives the title "a&b".
    return m_bar->tabText(index).replace(QLatin1String("&&"), QLatin1String("&")).toStdString();
}

void TabList::setTabTitle(int index, const std::string& title) {
    if (index >= 0 && index < m_bar->count())
        m_bar->setTabText(index, tabLabel(title));
}

bool TabList::IsEditor(const QObject* handle) const {
    if (!handle)
        return false;
    // Entries of destroyed editors were set to null by onEditorDestroyed, and removed editors are
    // erased, so a handle matches only while its editor is alive and listed.
    return std::any_of(m_tabs.begin(), m_tabs.end(),
                       [handle](const EditorTab& t) { return t.editor == handle; });
}

int TabList::CaretLine(QsciScintillaBase* editor) const {
    if (!IsEditor(editor))
        return 0;
    Sci sci(editor);
    return static_cast<int>(
        sci(QsciScintillaBase::SCI_LINEFROMPOSITION, sci(QsciScintillaBase::SCI_GETCURRENTPOS)));
}

int TabList::CaretColumn(QsciScintillaBase* editor) const {
    if (!IsEditor(editor))
        return 0;
    Sci sci(editor);
    return static_cast<int>(
        sci(QsciScintillaBase::SCI_GETCOLUMN, sci(QsciScintillaBase::SCI_GETCURRENTPOS)));
}

QsciScintillaBase* TabList::EditorOfTab(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    // The entry may hold null after its editor was destroyed elsewhere; the check turns that into
    // nullptr.
    QsciScintillaBase* editor = m_tabs[static_cast<size_t>(index)].editor;
    return IsEditor(editor) ? editor : nullptr;
}

bool TabList::NewTab(const std::string& title) {
    bool shown = false;
    {
        BusyScope busy(m_busy);
        // The entry and strip item are added while busy, so the strip's own change signal (the
        // first tab becomes current at once) is ignored. The entry's editor stays null until after
        // both creation callbacks, so during them IsEditor rejects the new editor.
        m_tabs.push_back(EditorTab{});
        m_bar->addTab(tabLabel(title));

        auto* editor = new QsciScintillaBase(m_stack);
        m_stack->addWidget(editor);
        connect(editor, &QObject::destroyed, this, &TabList::onEditorDestroyed);
        SetupEditorView(editor, m_prefs);
        if (onEditorCreated)
            onEditorCreated(editor);
        emit editorCreated(editor);

        m_tabs.back().editor = editor;
        m_current = editor;
        m_bar->setCurrentIndex(count() - 1);
        editor->setFocus();
        // This nested ShowTab runs while the counter is still raised, so its announcement is held
        // back; the one after the block reports the change once.
        shown = ShowTab(m_bar->currentIndex());
    }
    emitIfCurrentChanged();
    return shown;
}

bool TabList::ShowTab(int index) {
    if (index < 0 || index >= count())
        return false;
    {
        BusyScope busy(m_busy);
        QsciScintillaBase* editor = m_tabs[static_cast<size_t>(index)].editor;
        // For a tab whose editor is gone, m_current and the visible widget stay on the previous
        // editor while the strip selects the new index; the call still returns true.
        if (IsEditor(editor))
            m_current = editor;
        m_bar->setCurrentIndex(index);
        if (IsEditor(m_current))
            showEditorOnly(m_current);
        // The path field follows the shown tab, whoever switched it.
        showStatusPath(m_tabs[static_cast<size_t>(index)].path);
    }
    emitIfCurrentChanged();
    return true;
}

int TabList::FindTabByPath(const std::string& path) const {
    // Scanning from the end gives the last match; an empty path matches the tabs of new documents.
    for (int i = count() - 1; i >= 0; --i) {
        if (m_tabs[static_cast<size_t>(i)].path == path)
            return i;
    }
    return -1;
}

// Trace: with three tabs, removing index 1 erases it and shows index 0. With two, removing either
// leaves one and takes the else branch without a reset, since itemsBefore is 2. With one, nothing
// is erased and the tab is reset. A tab whose editor is gone is never erased.
bool TabList::RemoveTab(int index) {
    if (index < 0 || index >= count())
        return true;
    bool result = false;
    {
        BusyScope busy(m_busy);
        const int itemsBefore = m_bar->count();
        QsciScintillaBase* editor = m_tabs[static_cast<size_t>(index)].editor;
        QsciScintillaBase* removed = nullptr;
        if (count() > 1 && IsEditor(editor)) {
            m_tabs.erase(m_tabs.begin() + index);
            m_bar->removeTab(index);
            removed = editor;
            if (m_current == removed)
                m_current = nullptr;
        }

        if (count() > 1) {
            // The left neighbour takes the removed tab's place; removing the first tab shows the
            // new first one.
            const int shown = index > 0 ? index - 1 : 0;
            m_bar->setCurrentIndex(shown);
            QsciScintillaBase* next = m_tabs[static_cast<size_t>(shown)].editor;
            if (IsEditor(next)) {
                showEditorOnly(next);
                m_current = next;
                result = true;
            }
        } else {
            QsciScintillaBase* only = m_tabs.front().editor;
            if (IsEditor(only)) {
                // itemsBefore < 2 tells a lone tab asked to close apart from the last survivor of
                // a removal.
                if (index == 0 && itemsBefore < 2) {
                    // The only tab is kept and becomes a newborn document.
                    Sci sci(only);
                    // Undo collection is off so the clearing itself cannot be undone.
                    sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
                    sci(QsciScintillaBase::SCI_CLEARALL);
                    sci(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
                    sci(QsciScintillaBase::SCI_MARKERDELETE, 0, -1);
                    m_bar->setTabText(0, QString::fromUtf8(doctext::kNewDocumentTitle.data(),
                                                           doctext::kNewDocumentTitle.size()));
                    // Emptying the undo buffer and setting the save point make the reset text
                    // count as unmodified.
                    sci(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
                    sci(QsciScintillaBase::SCI_SETSAVEPOINT);
                    m_tabs.front().path.clear();
                }
                showEditorOnly(only);
                m_current = only;
                result = true;
            }
        }

        if (removed) {
            // Runs while still busy, so it only brings m_current and the path field in line with
            // the strip's selection without announcing.
            ShowTab(m_bar->currentIndex());
            // Deferred: the removal may run inside one of the editor's own event handlers.
            m_stack->removeWidget(removed);
            removed->hide();
            disconnect(removed, nullptr, this, nullptr);
            removed->deleteLater();
        }
        // Covers every branch, including when nothing was erased.
        const int selected = m_bar->currentIndex();
        if (selected >= 0 && selected < count())
            showStatusPath(m_tabs[static_cast<size_t>(selected)].path);
    }
    emitIfCurrentChanged();
    return result;
}

void TabList::showStatusPath(const std::string& path) const {
    if (onStatusPath)
        onStatusPath(path);
}

void TabList::onBarCurrentChanged(int index) {
    // The strip reports -1 when it has no tab left; there is nothing to show then.
    if (m_busy > 0 || index < 0)
        return;
    ShowTab(index);
}

void TabList::onEditorDestroyed(QObject* editor) {
    // Someone else destroyed an editor: keep the entry but never hand out the dead handle.
    for (auto& t : m_tabs) {
        if (t.editor == editor)
            t.editor = nullptr;
    }
    if (m_current == editor)
        m_current = nullptr;
}

void TabList::showEditorOnly(QsciScintillaBase* editor) {
    // The stack keeps exactly one editor visible and gives it the area below the strip.
    m_stack->setCurrentWidget(editor);
    editor->setFocus();
}

void TabList::emitIfCurrentChanged() {
    if (m_busy > 0)
        return;
    const int index = currentIndex();
    // Both are compared. Example: tabs A, B, C, showing A; removing index 0 shows B at index 0, so
    // the index stays 0 but the editor changed and the signal fires.
    if (index == m_lastAnnounced && m_current == m_lastAnnouncedEditor)
        return;
    m_lastAnnounced = index;
    m_lastAnnouncedEditor = m_current;
    emit currentTabChanged(index);
}

} // namespace kalvo
