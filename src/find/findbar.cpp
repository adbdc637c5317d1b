// The find bar below the tab strip.
#include "find/findbar.h"

#include "commands/core/menucommand.h"
#include "editor/documentaddresses.h"
#include "editor/editordatafind.h"
#include "editor/editorfind.h"
#include "editor/sci.h"
#include "ui/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>

namespace kalvo {

namespace {

using B = QsciScintillaBase;
using U = std::uintptr_t;

// Bytes counted per turn of the event loop: a small fraction of a frame even when nearly every
// byte starts a candidate.
constexpr std::size_t kSliceBytes = 256 * 1024;

} // namespace

// Builds a grid of three rows: the find field and its buttons in row 0, the replace row in row 1
// (shown only by open(true)), and the count and note in row 2. Two single-shot timers with a zero
// interval push work to a later turn of the event loop. The bar starts hidden.
FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(2);
    // The bar takes the width the window has: it must never widen the main window, whose size
    // is the user's.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());

    m_find = new QLineEdit(this);
    m_find->setClearButtonEnabled(true);
    auto* findLabel = new QLabel(qs(FindText::kFind), this);
    findLabel->setBuddy(m_find);
    auto* previous = new QPushButton(qs(FindText::kPrevious), this);
    auto* next = new QPushButton(qs(FindText::kNext), this);
    m_case = new QCheckBox(qs(FindText::kMatchCase), this);
    m_data = new QCheckBox(qs(FindText::kInData), this);
    m_count = new QLabel(this);
    m_note = new QLabel(this);
    // A long note gives way to the controls; the whole of it stays in the tooltip.
    m_note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_note->setIndent(8);
    auto* closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("✕"));
    closeButton->setToolTip(qs(FindText::kClose));
    closeButton->setAutoRaise(true);
    // With tab focus only, clicking a button leaves the focus in the field being typed in, so
    // typing can go on after Next or Replace.
    for (QWidget* w : std::initializer_list<QWidget*>{previous, next, closeButton})
        w->setFocusPolicy(Qt::TabFocus);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(m_find, 1);
    findRow->addWidget(previous);
    findRow->addWidget(next);
    findRow->addWidget(m_case);
    findRow->addWidget(m_data);
    findRow->addStretch(0);
    findRow->addWidget(closeButton);
    grid->addWidget(findLabel, 0, 0);
    grid->addLayout(findRow, 0, 1);
    // The count and the note have a line of their own: beside the controls they would not fit
    // a window of the default width.
    auto* infoRow = new QHBoxLayout;
    infoRow->addWidget(m_count);
    infoRow->addWidget(m_note, 1);
    grid->addLayout(infoRow, 2, 1);

    // The replace field and its buttons share one widget so open can show or hide them together;
    // the label sits in column 0 outside that widget and is shown or hidden beside it.
    m_replaceRow = new QWidget(this);
    auto* replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    m_replace = new QLineEdit(m_replaceRow);
    m_replaceLabel = new QLabel(qs(FindText::kReplaceWith), this);
    m_replaceLabel->setBuddy(m_replace);
    auto* replace = new QPushButton(qs(FindText::kReplace), m_replaceRow);
    auto* replaceAllButton = new QPushButton(qs(FindText::kReplaceAll), m_replaceRow);
    replaceRow->addWidget(m_replace, 1);
    replaceRow->addWidget(replace);
    replaceRow->addWidget(replaceAllButton);
    replaceRow->addStretch(1);
    grid->addWidget(m_replaceLabel, 1, 0);
    grid->addWidget(m_replaceRow, 1, 1);

    // Each countSlice restarts this timer when work remains, so counting runs one slice per turn
    // of the event loop. It ends simply by not being restarted, or by stop() in restartCount and
    // close.
    m_slices = new QTimer(this);
    m_slices->setSingleShot(true);
    m_slices->setInterval(0);
    connect(m_slices, &QTimer::timeout, this, &FindBar::countSlice);
    // Defers markView past the modification notice, during which indicators are not set.
    m_markLater = new QTimer(this);
    m_markLater->setSingleShot(true);
    m_markLater->setInterval(0);
    connect(m_markLater, &QTimer::timeout, this, &FindBar::markView);

    connect(m_find, &QLineEdit::textEdited, this, &FindBar::searchAsTyped);
    // The modifiers are read when Enter arrives: Enter searches forward, Shift+Enter backward.
    connect(m_find, &QLineEdit::returnPressed, this,
            [this] { findNext(!(QApplication::keyboardModifiers() & Qt::ShiftModifier)); });
    connect(m_replace, &QLineEdit::returnPressed, this, &FindBar::replaceOne);
    // Changing case sensitivity changes which bytes match, so the count starts over and the marks
    // are redrawn. Unlike an edit of the text, this does not move the selection.
    connect(m_case, &QCheckBox::toggled, this, [this] {
        restartCount();
        markView();
    });
    connect(m_data, &QCheckBox::toggled, this, [this](bool inData) {
        // Digits match either case in the data.
        m_case->setEnabled(!inData);
        searchAsTyped();
    });
    connect(previous, &QPushButton::clicked, this, [this] { findNext(false); });
    connect(next, &QPushButton::clicked, this, [this] { findNext(true); });
    connect(replace, &QPushButton::clicked, this, &FindBar::replaceOne);
    connect(replaceAllButton, &QPushButton::clicked, this, [this] { replaceAll(); });
    connect(closeButton, &QToolButton::clicked, this, &FindBar::close);
    hide();
}

// The finder is built anew from the fields on each call, so every caller sees the current text and
// check boxes. toStdString gives UTF-8, the bytes the editor text is searched in.
DocumentFinder FindBar::finder() const {
    return DocumentFinder(m_find->text().toStdString(), m_case->isChecked(), m_data->isChecked());
}

QsciScintillaBase* FindBar::editor() const {
    return m_editor;
}

// Setting the same editor again returns at once so a running count is not restarted. Otherwise the
// old editor's marks are cleared and all three connections dropped, so its notices no longer reach
// the bar. A null editor leaves the bar detached.
void FindBar::setEditor(QsciScintillaBase* editor) {
    if (editor == m_editor)
        return;
    if (m_editor)
        ClearMatchMarks(m_editor);
    disconnect(m_modified);
    disconnect(m_updateUi);
    disconnect(m_replaced);
    m_editor = editor;
    if (!m_editor)
        return;
    // The indicator is set up before any notice can ask for marks.
    SetUpFindIndicator(m_editor);
    // Only insertions and deletions change the matches; other modification types are ignored, as
    // is everything while the bar is hidden.
    m_modified = connect(m_editor, &B::SCN_MODIFIED, this, [this](int, int type) {
        // Indicators are not set while the control reports a change; after it, they are.
        if (isVisible() && (type & (B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT))) {
            restartCount();
            m_markLater->start();
        }
    });
    // MarkMatches covers only the lines in view, so a vertical scroll must mark the newly shown
    // lines.
    m_updateUi = connect(m_editor, &B::SCN_UPDATEUI, this, [this](int updated) {
        if (isVisible() && (updated & B::SC_UPDATE_V_SCROLL))
            markView();
    });
    // A file opened into this tab replaces its document without a change notice.
    if (const DocumentAddresses* addresses = DocumentAddresses::of(m_editor)) {
        m_replaced = connect(addresses, &DocumentAddresses::replaced, this, [this] {
            if (isVisible()) {
                restartCount();
                m_markLater->start();
            }
        });
    }
    // When the bar is showing, a tab switch counts and marks the new document at once.
    if (isVisible()) {
        restartCount();
        markView();
    }
}

// The selection becomes the search text only when it is non-empty, at most 200 bytes and free of
// CR and LF. A selection from 10 to 15 gives a 5-byte text. The anchor moves to the selection
// start even when the text is not taken, so the search as typed begins there.
void FindBar::open(bool withReplace) {
    if (m_editor) {
        const Sci sci(m_editor);
        const long start = sci(B::SCI_GETSELECTIONSTART);
        const long end = sci(B::SCI_GETSELECTIONEND);
        const std::string_view text = EditorText(m_editor);
        if (end > start && end - start <= 200) {
            const std::string_view picked =
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
            if (picked.find_first_of("\r\n") == std::string_view::npos)
                m_find->setText(QString::fromStdString(std::string(picked)));
        }
        m_anchor = start;
    }
    m_replaceRow->setVisible(withReplace);
    m_replaceLabel->setVisible(withReplace);
    // show() comes before restartCount and markView, since both do nothing but clear while the bar
    // is hidden.
    show();
    setNote({});
    m_find->setFocus(Qt::ShortcutFocusReason);
    m_find->selectAll();
    restartCount();
    markView();
}

// Resetting m_countAt makes counting() false and makes a slice already queued return at once.
void FindBar::close() {
    m_slices->stop();
    m_countAt.reset();
    hide();
    if (m_editor) {
        ClearMatchMarks(m_editor);
        m_editor->setFocus(Qt::OtherFocusReason);
    }
}

// Only a bare Escape closes the bar; every other key goes to QWidget's handling.
void FindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The label's width policy lets a long note be cut off, so the tooltip carries all of it.
void FindBar::setNote(std::string_view text) {
    m_note->setText(qs(text));
    m_note->setToolTip(m_note->text());
}

QString FindBar::countText() const {
    return m_count->text();
}

QString FindBar::noteText() const {
    return m_note->text();
}

// While m_countAt holds a position the text with the ellipsis shows the running total; after the
// last slice the plain text shows the final one.
void FindBar::showCount() {
    if (finder().empty()) {
        m_count->clear();
        return;
    }
    m_count->setText(qs(m_countAt ? FindText::kCounting : FindText::kCount).arg(m_counted));
}

// Forward searches start at the selection end and backward ones at its start, so the match already
// selected is not found again. An empty field reopens the bar, keeping the replace row only if it
// was already showing. A problem from the finder is shown as the note instead of searching.
bool FindBar::findNext(bool forward) {
    if (!m_editor)
        return false;
    if (m_find->text().isEmpty()) {
        open(m_replaceRow->isVisible() && isVisible());
        return false;
    }
    const DocumentFinder f = finder();
    if (!f.problem().empty()) {
        setNote(f.problem());
        return false;
    }
    const Sci sci(m_editor);
    const std::string_view text = EditorText(m_editor);
    const auto match =
        forward ? f.next(text, static_cast<std::size_t>(sci(B::SCI_GETSELECTIONEND)))
                : f.previous(text, static_cast<std::size_t>(sci(B::SCI_GETSELECTIONSTART)));
    if (!match) {
        setNote(FindText::kNotFound);
        return false;
    }
    setNote(!match->wrapped ? std::string_view{}
                            : (forward ? FindText::kWrappedToStart : FindText::kWrappedToEnd));
    SelectMatch(m_editor, static_cast<long>(match->start), static_cast<long>(match->end));
    // The anchor follows the match, so the next search as typed starts from it.
    m_anchor = static_cast<long>(match->start);
    return true;
}

// Searching only from start to start + 1 finds a match that begins exactly at the selection start.
// The selection counts as a match only when that match also ends at the selection end. With "abc"
// at 10 and the selection 10 to 13, it is replaced; any other selection just moves on to the next
// match.
void FindBar::replaceOne() {
    if (!m_editor || m_find->text().isEmpty())
        return;
    const DocumentFinder f = finder();
    const Sci sci(m_editor);
    const long start = sci(B::SCI_GETSELECTIONSTART);
    const long end = sci(B::SCI_GETSELECTIONEND);
    const std::string_view text = EditorText(m_editor);
    // Only a selection that is a match is replaced; otherwise this first finds one.
    const auto at =
        f.find(text, static_cast<std::size_t>(start), static_cast<std::size_t>(start) + 1);
    const bool selected = at && at->start == static_cast<std::size_t>(start) &&
                          at->end == static_cast<std::size_t>(end);
    if (selected && f.inData()) {
        replaceOneInData(*at);
        return;
    }
    if (selected) {
        const std::string replacement = m_replace->text().toStdString();
        // The replacement is passed with its length, and the caret is set after it so findNext
        // continues past the new text. For example, start 10 and replacement "xy" put the caret at
        // 12.
        sci(B::SCI_SETTARGETRANGE, U(start), end);
        sci.ptr(B::SCI_REPLACETARGET, replacement.size(), replacement.data());
        const long after = start + static_cast<long>(replacement.size());
        sci(B::SCI_SETSEL, U(after), after);
    }
    findNext(true);
}

std::size_t FindBar::replaceAll() {
    if (!m_editor || m_find->text().isEmpty())
        return 0;
    // Data mode takes its own path; only text mode goes through ReplaceAllMatches.
    if (m_data->isChecked())
        return replaceAllInData();
    const std::size_t replaced =
        ReplaceAllMatches(m_editor, finder().text(), m_replace->text().toStdString());
    setNote(replaced ? qs(FindText::kReplaced).arg(replaced).toStdString()
                     : std::string(FindText::kNotFound));
    return replaced;
}

// DataReplaceProblem returns an empty string only when the replacement can be parsed. Checking it
// first is what keeps the dereference of ParseHexBytes below from reaching an empty optional. The
// range from match.start to match.start + 1 limits the change to this one match.
void FindBar::replaceOneInData(const TextMatch& match) {
    const std::string needle = m_find->text().toStdString();
    const std::string replacement = m_replace->text().toStdString();
    if (const std::string problem = DataReplaceProblem(needle, replacement); !problem.empty()) {
        setNote(problem);
        return;
    }
    ReplaceDataMatches(m_editor, finder().data(), *ParseHexBytes(replacement), match.start,
                       match.start + 1);
    const Sci sci(m_editor);
    sci(B::SCI_SETSEL, U(match.end), static_cast<long>(match.end));
    findNext(true);
}

// The same problem check protects the dereference. The range from 0 to the text size covers the
// whole document.
std::size_t FindBar::replaceAllInData() {
    const std::string needle = m_find->text().toStdString();
    const std::string replacement = m_replace->text().toStdString();
    if (const std::string problem = DataReplaceProblem(needle, replacement); !problem.empty()) {
        setNote(problem);
        return 0;
    }
    const DataReplacement r = ReplaceDataMatches(
        m_editor, finder().data(), *ParseHexBytes(replacement), 0, EditorText(m_editor).size());
    setNote(r.matches ? qs(FindText::kReplaced).arg(r.matches).toStdString()
                      : std::string(FindText::kNotFound));
    return r.matches;
}

// Clearing m_selectedAfterAnchor lets the running count select the first match after the anchor
// later. Emptying the field puts the caret back at the anchor.
void FindBar::searchAsTyped() {
    setNote({});
    m_selectedAfterAnchor = false;
    if (m_editor && m_find->text().isEmpty()) {
        // Back where typing started.
        const Sci sci(m_editor);
        sci(B::SCI_SETSEL, U(m_anchor), m_anchor);
    }
    markView();
    // The part in view first: the match the user is looking at needs no full scan.
    if (m_editor && !m_find->text().isEmpty()) {
        const DocumentFinder f = finder();
        setNote(f.problem());
        const PositionRange view = LinesInView(m_editor);
        const std::string_view text = EditorText(m_editor);
        // The search in view runs only when the anchor is in view. It searches only from the
        // anchor to the end of the view; a match found there is selected and the flag set, so
        // countSlice will not select another.
        if (m_anchor >= view.start && m_anchor < view.end) {
            if (const auto at = f.find(text, static_cast<std::size_t>(m_anchor),
                                       static_cast<std::size_t>(view.end))) {
                SelectMatch(m_editor, static_cast<long>(at->start), static_cast<long>(at->end));
                m_selectedAfterAnchor = true;
            }
        }
    }
    restartCount();
}

// The count and the first match start over each time. With no editor, an empty search or a hidden
// bar nothing is counted, and the label shows the cleared state. Otherwise counting starts at byte
// 0 in the next slice.
void FindBar::restartCount() {
    m_counted = 0;
    m_firstMatch.reset();
    if (!m_editor || finder().empty() || !isVisible()) {
        m_countAt.reset();
        m_slices->stop();
        showCount();
        return;
    }
    m_countAt = 0;
    showCount();
    m_slices->start();
}

// Each slice covers begin up to kSliceBytes bytes further, cut at the text end. A match may start
// inside the slice and run past its end. An empty document ends in the first slice, since end 0 is
// already the text size.
void FindBar::countSlice() {
    if (!m_editor || !m_countAt)
        return;
    const DocumentFinder f = finder();
    const std::string_view text = EditorText(m_editor);
    const std::size_t begin = *m_countAt;
    const std::size_t end = std::min(text.size(), begin + kSliceBytes);
    std::size_t next = end;
    // A one-byte text needle cannot run over the slice end, so counting without positions may
    // leave next at end. For any other needle forEach records where the last match ends.
    if (!f.inData() && f.text().needle().size() == 1) {
        m_counted += f.count(text, begin, end);
        if (!m_firstMatch)
            m_firstMatch = f.find(text, begin, end);
    } else {
        f.forEach(text, begin, end, [&](const TextMatch& at) {
            ++m_counted;
            if (!m_firstMatch)
                m_firstMatch = at;
            next = at.end;
        });
    }
    // The search as typed: the first match at or after where typing started, once reached.
    const std::size_t anchor = static_cast<std::size_t>(m_anchor);
    // Once a slice reaches past the anchor, the first match from the anchor on is selected. With
    // the anchor at 300000, the slice from 0 to 262144 is skipped, and the next one searches from
    // 300000 to 524288.
    if (!m_selectedAfterAnchor && end > anchor) {
        if (const auto at = f.find(text, std::max(begin, anchor), end)) {
            SelectMatch(m_editor, static_cast<long>(at->start), static_cast<long>(at->end));
            m_selectedAfterAnchor = true;
        }
    }
    // On the last slice, if no match at or after the anchor was selected, the first match in the
    // document is selected with the wrap note, or the note says nothing was found. Setting the
    // flag stops this from happening twice.
    if (end >= text.size()) {
        m_countAt.reset();
        if (!m_selectedAfterAnchor) {
            if (m_firstMatch) {
                SelectMatch(m_editor, static_cast<long>(m_firstMatch->start),
                            static_cast<long>(m_firstMatch->end));
                setNote(FindText::kWrappedToStart);
            } else {
                setNote(FindText::kNotFound);
            }
            m_selectedAfterAnchor = true;
        }
        showCount();
        return;
    }
    // A match running over the slice's end was counted; the next slice starts after it.
    m_countAt = std::max(next, end);
    showCount();
    m_slices->start();
}

// Only the lines in view are marked. A hidden bar or an empty search clears the marks instead.
void FindBar::markView() {
    if (!m_editor)
        return;
    if (!isVisible() || finder().empty()) {
        ClearMatchMarks(m_editor);
        return;
    }
    MarkMatches(m_editor, finder(), LinesInView(m_editor));
}

// Commands reach the bar only while it shows and a line edit inside it has the focus. Any other id
// returns false, so the caller handles it.
bool FindBar::runEditCommand(int id) {
    auto* field = qobject_cast<QLineEdit*>(focusWidget());
    if (!isVisible() || !field || !isAncestorOf(field))
        return false;
    switch (id) {
    case MenuCommand::Undo:
        field->undo();
        break;
    case MenuCommand::Redo:
        field->redo();
        break;
    case MenuCommand::Cut:
        field->cut();
        break;
    case MenuCommand::Copy:
        field->copy();
        break;
    case MenuCommand::Paste:
        field->paste();
        if (field == m_find)
            searchAsTyped();
        break;
    case MenuCommand::SelectAll:
        field->selectAll();
        break;
    default:
        return false;
    }
    return true;
}

} // namespace kalvo
