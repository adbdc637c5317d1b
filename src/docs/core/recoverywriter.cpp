// The recovery writer's thread and its queue.
#include "docs/core/recoverywriter.h"

#include <algorithm>

namespace kalvo {

RecoveryWriter::RecoveryWriter(std::string folder, Done done)
    : m_folder(std::move(folder)), m_done(std::move(done)), m_thread([this] { run(); }) {}

RecoveryWriter::~RecoveryWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void RecoveryWriter::write(const std::string& name, RecoveryHeader header, std::string text) {
    {
        std::lock_guard lock(m_mutex);
        // Only the last job for a file can be a waiting write (a removal after it would have
        // dropped it); replace it rather than write a text that is already old.
        const auto last = std::find_if(m_jobs.rbegin(), m_jobs.rend(),
                                       [&](const Job& job) { return job.name == name; });
        if (last != m_jobs.rend() && !last->remove) {
            last->header = std::move(header);
            last->text = std::move(text);
        } else {
            m_jobs.push_back({name, false, std::move(header), std::move(text)});
        }
    }
    m_wake.notify_one();
}

void RecoveryWriter::remove(const std::string& name) {
    {
        std::lock_guard lock(m_mutex);
        // A write still waiting for this file would only be removed again.
        std::erase_if(m_jobs, [&](const Job& job) { return job.name == name && !job.remove; });
        m_jobs.push_back({name, true, {}, {}});
    }
    m_wake.notify_one();
}

void RecoveryWriter::drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void RecoveryWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            if (m_stop)
                return;
            continue;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        const int error = job.remove ? RemoveRecoveryFile(m_folder, job.name)
                                     : WriteRecoveryFile(m_folder, job.name, job.header, job.text);
        job.text = std::string(); // the copy goes as soon as it is on disk
        if (m_done)
            m_done(job.name, job.remove, error);
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

} // namespace kalvo
