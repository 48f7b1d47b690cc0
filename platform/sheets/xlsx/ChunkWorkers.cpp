/*
 * Runs a queue of chunk jobs between one submitting thread and the workers. A job is queued by
 * submit, picked by a worker through m_taken, parsed without the lock and marked done; takeFirst
 * then waits for the front job, so results keep their order even when a later chunk finishes
 * first.
 */
#include "platform/sheets/xlsx/ChunkWorkers.h"

namespace sheets::xlsx {

ChunkWorkers::ChunkWorkers(Parse parse) : m_parse(std::move(parse))
{
    try {
        for (int i = 0; i < kThreads; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a thread not yet
        // joined would end the program.
        stop();
        throw;
    }
}

ChunkWorkers::~ChunkWorkers()
{
    stop();
}

void ChunkWorkers::submit(const Chunk& chunk)
{
    std::unique_ptr<Job> job;
    if (m_spare.empty()) {
        job = std::make_unique<Job>();
    } else {
        job = std::move(m_spare.back());
        m_spare.pop_back();
        job->cells.clear();
        // A done flag left set would let takeFirst hand the job back before it is parsed.
        job->failed = job->done = false;
    }
    job->xml.assign(chunk.xml);
    job->first = chunk.first;
    job->last = chunk.last;
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    // Workers and takeFirst wait on the same condition, so waking just one thread could wake the
    // wrong one.
    m_changed.notify_all();
}

std::unique_ptr<ChunkWorkers::Job> ChunkWorkers::takeFirst()
{
    std::unique_lock lock(m_mutex);
    // At least one job must be queued, since the condition looks at the front.
    m_changed.wait(lock, [&] { return m_jobs.front()->done; });
    std::unique_ptr<Job> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // The removed job was among the taken ones; the index moves down with the queue.
    --m_taken;
    return job;
}

void ChunkWorkers::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        // Jobs not yet taken are dropped, while a parse under way is finished before its thread
        // joins.
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void ChunkWorkers::work()
{
    std::string scratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || m_taken < m_jobs.size(); });
        if (m_stopping)
            return;
        // The reference stays good without the lock: the queue holds pointers, and a job leaves it
        // only once done.
        Job& job = *m_jobs[m_taken++];
        lock.unlock();
        try {
            m_parse({job.xml, job.first, job.last}, job.cells, scratch);
        } catch (...) {
            job.failed = true;
        }
        lock.lock();
        job.done = true;
        m_changed.notify_all();
    }
}

} // namespace sheets::xlsx
