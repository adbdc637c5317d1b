// The thread that writes and removes recovery files, so that the interface never waits for a
// disk. Jobs for one file run in the order given; a write still waiting is replaced by a newer
// one for the same file, so at most one pending copy of a document's text is held.
#pragma once

#include "docs/core/recoveryfile.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kalvo {

class RecoveryWriter {
public:
    // done(name, removed, error) runs on the writer's thread after each job (error 0: done).
    using Done = std::function<void(const std::string& name, bool removed, int error)>;

    RecoveryWriter(std::string folder, Done done);
    // Finishes the jobs already given, then ends the thread.
    ~RecoveryWriter();
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    // text is moved in and freed once written.
    void write(const std::string& name, RecoveryHeader header, std::string text);
    void remove(const std::string& name);
    // Blocks until every job given so far has run.
    void drain();

private:
    struct Job {
        std::string name;
        bool remove = false;
        RecoveryHeader header;
        std::string text;
    };
    void run();

    std::string m_folder;
    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace kalvo
