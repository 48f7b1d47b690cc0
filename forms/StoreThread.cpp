/*
 * Runs queued store work in order on one worker thread and posts each completion back to the
 * window's thread. m_queueLock covers the queue and the stop flag, m_inUse the store itself, so
 * queueing never waits for a running piece.
 */
#include "forms/StoreThread.h"

// m_thread is the last member declared, so the locks and the queue exist before work() uses them.
StoreThread::StoreThread(store::LendingStore& store) : m_store(store), m_thread([this] { work(); }) {}

StoreThread::~StoreThread()
{
    {
        const std::lock_guard lock(m_queueLock);
        m_stopping = true;
        // Pieces dropped here never get their `done` called.
        m_queue.clear();
    }
    m_queued.notify_one();
    m_thread.join();
}

void StoreThread::run(StoreWork work, std::function<void()> done)
{
    {
        const std::lock_guard lock(m_queueLock);
        m_queue.emplace_back(std::move(work), std::move(done));
    }
    m_queued.notify_one();
}

void StoreThread::work()
{
    for (;;) {
        std::pair<StoreWork, std::function<void()>> piece;
        {
            std::unique_lock lock(m_queueLock);
            m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            piece = std::move(m_queue.front());
            m_queue.pop_front();
        }
        {
            const std::lock_guard inUse(m_inUse);
            piece.first(m_store);
        }
        // Posted to this object, whose thread is the window's; dropped when it is gone.
        QMetaObject::invokeMethod(this, std::move(piece.second), Qt::QueuedConnection);
    }
}
