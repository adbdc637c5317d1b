// Recovery files of the open documents, and the offer of those a crashed instance left behind.
#include "docs/recoverykeeper.h"

#include "docs/core/recoveryfile.h"
#include "docs/core/recoverytexts.h"
#include "docs/core/recoverywriter.h"
#include "docs/documents.h"
#include "docs/tablist.h"
#include "editor/sci.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QWidget>
#include <Qsci/qsciscintillabase.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

namespace kalvo {

namespace {

using B = QsciScintillaBase;

// Reads the monotonic clock, so a change of the wall clock can neither stretch nor cut a pause;
// the values are only ever subtracted from one another.
qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string str(std::string_view s) {
    return std::string(s);
}

// Seconds since the epoch shown in local time, day first, as the start-up question lists them.
std::string keptAtText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds)
        .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
        .toStdString();
}

// One line of the start-up question about a kept document.
std::string entryLine(const Leftovers::Entry& entry) {
    const RecoveredText& content = entry.content;
    std::string line = "• ";
    line += content.header.path.empty() ? str(recoverytext::kNewDocument) : content.header.path;
    line += " — ";
    line += recoverytext::kKeptAt;
    line += keptAtText(content.header.keptAt);
    // A damaged file with a matching checksum but fewer bytes than its header promised was cut
    // short: promised 5000 with 3000 read gives the cut-short note with both sizes. Any other
    // damage gives the checksum note.
    if (content.state == RecoveryState::Damaged) {
        if (!content.checksumMismatch && content.promised > content.text.size())
            line += recoverytext::CutShortNote(content.text.size(), content.promised);
        else
            line += recoverytext::kChecksumNote;
    }
    return line;
}

} // namespace

std::string SnapshotText(QsciScintillaBase* editor) {
    const Sci sci(editor);
    const auto length = static_cast<size_t>(sci(B::SCI_GETLENGTH));
    // Gathers the text behind the gap once; the pointer stays good until the next change.
    const auto* bytes = reinterpret_cast<const char*>(sci(B::SCI_GETCHARACTERPOINTER));
    // This copy is the one allocation that may throw std::bad_alloc; writeChanged catches it.
    return std::string(bytes, length);
}

RecoveryKeeper::RecoveryKeeper(TabList& tabs, Prompts& prompts, QWidget* dialogParent,
                               std::string folder)
    : QObject(nullptr), m_tabs(tabs), m_prompts(prompts), m_dialogParent(dialogParent),
      m_folder(std::move(folder)) {
    // The instance gives every file name the writer and the keeper use, so it is made first.
    m_instance = std::make_unique<RecoveryInstance>(m_folder);
    m_writer =
        std::make_unique<RecoveryWriter>(m_folder, [this](const std::string&, bool, int error) {
            // The callback runs on the writer's thread, so it only turns the error into text and
            // queues onJobDone on this object's thread, where every other member is used.
            const QString reason = error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
            QMetaObject::invokeMethod(
                this, [this, error, reason] { onJobDone(error, reason); }, Qt::QueuedConnection);
        });
    // Single shot: changed starts it once per quiet spell, and onTimer restarts it while the pause
    // is not yet long enough.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &RecoveryKeeper::onTimer);
    // Slot numbers start at 1 in tab order and only grow, so no two editors of this instance share
    // a recovery file name.
    for (const EditorTab& tab : m_tabs.tabs()) {
        if (tab.editor)
            attach(tab.editor, m_nextSlot++);
    }
    connect(&m_tabs, &TabList::editorCreated, this,
            [this](QsciScintillaBase* editor) { attach(editor, m_nextSlot++); });
}

RecoveryKeeper::~RecoveryKeeper() {
    // Joins the thread; its last reports are dropped with this object.
    m_writer.reset();
}

void RecoveryKeeper::attach(QsciScintillaBase* editor, int number) {
    m_slots[editor] = Slot{number, false};
    connect(editor, &B::SCN_MODIFIED, this, [this, editor](int, int type) {
        // Only inserted or deleted text marks a document; other modification events are ignored.
        if (type & (B::SC_MOD_INSERTTEXT | B::SC_MOD_DELETETEXT))
            changed(editor);
    });
    connect(editor, &B::SCN_SAVEPOINTREACHED, this, [this, editor] { atSavePoint(editor); });
    // forget takes a QObject because by the time destroyed is sent the editor is no longer a
    // QsciScintillaBase; the map is keyed by QObject for this lookup.
    connect(editor, &QObject::destroyed, this, &RecoveryKeeper::forget);
}

std::string RecoveryKeeper::fileOf(QsciScintillaBase* editor) const {
    const auto slot = m_slots.find(editor);
    if (slot == m_slots.end())
        return {};
    return m_folder + "/" + m_instance->fileName(slot->second.number);
}

void RecoveryKeeper::changed(QsciScintillaBase* editor) {
    // The typing path: a flag and a clock read; the timer is started once per quiet spell.
    auto slot = m_slots.find(editor);
    if (slot == m_slots.end())
        return;
    slot->second.dirty = true;
    m_lastChange = nowMs();
    // Only the first change of a spell sets m_firstChange; later changes just move m_lastChange,
    // and onTimer measures from both.
    if (!m_timer->isActive()) {
        m_firstChange = m_lastChange;
        m_timer->start(kPauseMs);
    }
}

void RecoveryKeeper::atSavePoint(QsciScintillaBase* editor) {
    auto slot = m_slots.find(editor);
    if (slot == m_slots.end())
        return;
    // Saved, closed without saving, loaded or undone back to the file: nothing to keep.
    slot->second.dirty = false;
    m_writer->remove(m_instance->fileName(slot->second.number));
}

void RecoveryKeeper::forget(QObject* editor) {
    const auto slot = m_slots.find(editor);
    if (slot == m_slots.end())
        return;
    m_writer->remove(m_instance->fileName(slot->second.number));
    m_slots.erase(slot);
}

void RecoveryKeeper::onTimer() {
    const qint64 now = nowMs();
    const qint64 quiet = now - m_lastChange;
    // Worked example: changes at 0 and 1500 ms, timer fires at 2000: quiet is 500, so it waits
    // 1500 more and writes at 3500. Typing that never pauses is written once 30000 ms have passed
    // since the spell's first change.
    if (quiet < kPauseMs && now - m_firstChange < kLongestWaitMs) {
        m_timer->start(static_cast<int>(kPauseMs - quiet));
        return;
    }
    writeChanged();
}

void RecoveryKeeper::writeChanged() {
    // Every dirty document is written, not only the one whose change started the timer.
    for (auto& [handle, slot] : m_slots) {
        if (!slot.dirty)
            continue;
        // Cleared before the snapshot, so a snapshot that fails is not tried again until the
        // document changes once more.
        slot.dirty = false;
        auto* editor = static_cast<QsciScintillaBase*>(handle);
        const std::string name = m_instance->fileName(slot.number);
        const Sci sci(editor);
        // Changed but back at its save point: the kept file is removed instead of written.
        if (sci(B::SCI_GETMODIFY) == 0) {
            m_writer->remove(name);
            continue;
        }
        RecoveryHeader header;
        // The path comes from the tab holding this editor; with no match it stays empty, as for a
        // new document.
        for (const EditorTab& tab : m_tabs.tabs()) {
            if (tab.editor == editor)
                header.path = tab.path;
        }
        header.keptAt = QDateTime::currentSecsSinceEpoch();
        // One copy of the text, made here in one block and freed by the writer once on disk.
        std::string text;
        try {
            text = SnapshotText(editor);
        } catch (const std::bad_alloc&) {
            // A snapshot that could not be had is counted and reported like a failed write.
            onJobDone(ENOMEM, QString::fromLocal8Bit(std::strerror(ENOMEM)));
            continue;
        }
        m_writer->write(name, std::move(header), std::move(text));
    }
}

void RecoveryKeeper::onJobDone(int error, QString reason) {
    emit jobDone(error);
    if (!error)
        return;
    // Every failure is counted, but only the first reason is kept and only one box is ever shown.
    ++m_failures;
    if (m_reported)
        return;
    if (m_problem.isEmpty())
        m_problem = reason;
    reportProblem();
}

void RecoveryKeeper::reportProblem() {
    if (m_reported)
        return;
    // Not over another dialog the user is busy with: once it is gone.
    if (QApplication::activeModalWidget()) {
        // Tried again each second until no modal dialog is open; m_reported is set only once the
        // box is really shown.
        QTimer::singleShot(1000, this, &RecoveryKeeper::reportProblem);
        return;
    }
    m_reported = true;
    MessageRequest box;
    box.title = str(recoverytext::kTitle);
    box.text = str(recoverytext::kWriteFailedText) + m_folder + "\n(" + m_problem.toStdString() +
               ").\n" + str(recoverytext::kWriteFailedTail);
    box.icon = PromptIcon::Warning;
    box.parent = m_dialogParent;
    m_prompts.message(box);
}

void RecoveryKeeper::finish() {
    // Stopped first so that no write is queued after the removals; drain then waits for all of
    // them before the lock is released.
    m_timer->stop();
    for (auto& [handle, slot] : m_slots) {
        slot.dirty = false;
        m_writer->remove(m_instance->fileName(slot.number));
    }
    m_writer->drain();
    m_instance->release();
}

void RecoveryKeeper::offerLeftovers(Documents& documents) {
    // Files of this instance's own id are not offered.
    Leftovers found = Leftovers::Find(m_folder, m_instance->id());
    const auto ask = [&](std::string text, PromptIcon icon, PromptButtons buttons,
                         PromptAnswer defaultButton) {
        MessageRequest box;
        box.title = str(recoverytext::kTitle);
        box.text = std::move(text);
        box.icon = icon;
        box.buttons = buttons;
        box.defaultButton = defaultButton;
        box.parent = m_dialogParent;
        return m_prompts.message(box);
    };

    if (!found.unreadable().empty()) {
        std::string text = str(recoverytext::kSetAsideText);
        for (const std::string& file : found.unreadable()) {
            const std::string aside = Leftovers::SetAside(file);
            // An empty name from SetAside is listed under the file's own name.
            text += "\n• " + (aside.empty() ? file : aside);
        }
        ask(std::move(text), PromptIcon::Warning, PromptButtons::Ok, PromptAnswer::Ok);
    }
    if (found.entries().empty())
        return;

    std::string question = str(recoverytext::kQuestionHead) + "\n\n";
    for (const Leftovers::Entry& entry : found.entries())
        question += entryLine(entry) + "\n";
    question += "\n" + str(recoverytext::kQuestionTail);
    if (ask(std::move(question), PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes) ==
        PromptAnswer::Yes) {
        for (const Leftovers::Entry& entry : found.entries()) {
            QsciScintillaBase* editor =
                documents.OpenRecovered(entry.content.header.path, entry.content.text);
            const auto slot = m_slots.find(editor);
            // A recovered document that got no tab, or whose editor is not watched, keeps its file
            // for the next start.
            if (!editor || slot == m_slots.end())
                continue; // the file stays for the next start
            // The file becomes this instance's own at once (rename is atomic), after the
            // removal the tab's save point asked for has run.
            m_writer->drain();
            const std::string own = m_folder + "/" + m_instance->fileName(slot->second.number);
            if (std::rename(entry.file.c_str(), own.c_str()) != 0)
                continue;
        }
        return;
    }
    // Asked only after the offer is declined; declining this too leaves the files for the next
    // start.
    if (ask(str(recoverytext::kDiscardQuestion), PromptIcon::Warning, PromptButtons::YesNo,
            PromptAnswer::No) == PromptAnswer::Yes) {
        for (const Leftovers::Entry& entry : found.entries())
            std::remove(entry.file.c_str());
    }
}

} // namespace kalvo
