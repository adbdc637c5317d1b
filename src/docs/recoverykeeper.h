// Keeps a recovery file for every modified document: written from a snapshot on the writer's
// thread about two seconds after typing pauses, removed when the document is saved, closed
// without saving, or back at its save point. At start it offers the files of instances that
// ended without their exit.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

class QTimer;
class QWidget;
class QsciScintillaBase;

namespace kalvo {

class Documents;
class Prompts;
class RecoveryInstance;
class RecoveryWriter;
class TabList;

// The document's bytes copied once into a block of their own (what a recovery file is written
// from); throws std::bad_alloc when that block cannot be had.
std::string SnapshotText(QsciScintillaBase* editor);

class RecoveryKeeper : public QObject {
    Q_OBJECT

public:
    // Quiet time after the last change before its document is written.
    static constexpr int kPauseMs = 2000;
    // Typing that never pauses is written at least this often.
    static constexpr int kLongestWaitMs = 30000;

    // Watches every editor of tabs, those there now and those made later. folder: where the
    // files go (created 0700 when missing).
    RecoveryKeeper(TabList& tabs, Prompts& prompts, QWidget* dialogParent, std::string folder);
    // Waits for the writes under way. The files stay, as they would after a crash.
    ~RecoveryKeeper() override;

    // Asks once about the recovery files no running instance holds and reopens them as
    // modified tabs on "Да".
    void offerLeftovers(Documents& documents);
    // The orderly exit, every document settled: this instance's files and lock go.
    void finish();

    // The recovery file of an editor's document (it exists only while there are unsaved
    // changes), empty for an editor not watched.
    std::string fileOf(QsciScintillaBase* editor) const;
    // Writes and removals that failed so far.
    int failures() const { return m_failures; }

signals:
    // A write or removal has run on the writer's thread (error 0: it worked).
    void jobDone(int error);

private:
    struct Slot {
        int number = 0;
        bool dirty = false;
    };
    void attach(QsciScintillaBase* editor, int number);
    void changed(QsciScintillaBase* editor);
    void atSavePoint(QsciScintillaBase* editor);
    void forget(QObject* editor);
    void onTimer();
    void writeChanged();
    void onJobDone(int error, QString reason);
    void reportProblem();

    TabList& m_tabs;
    Prompts& m_prompts;
    QPointer<QWidget> m_dialogParent;
    std::string m_folder;
    std::unique_ptr<RecoveryInstance> m_instance;
    std::unique_ptr<RecoveryWriter> m_writer;
    std::map<QObject*, Slot> m_slots;
    int m_nextSlot = 1;
    QTimer* m_timer = nullptr;
    qint64 m_lastChange = 0;  // ms on the monotonic clock
    qint64 m_firstChange = 0; // of the changes not yet written
    int m_failures = 0;
    QString m_problem; // what failed first, until it is shown
    bool m_reported = false;
};

} // namespace kalvo
