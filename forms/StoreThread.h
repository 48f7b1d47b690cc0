#pragma once

#include "forms/StoreWork.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

// The store's work off the window's thread: one piece after another on a thread of its own,
// each handed back to the window's thread when done. The window's own calls on the store hold
// it (hold()), so those and the pieces never overlap.
class StoreThread : public QObject {
public:
    explicit StoreThread(store::LendingStore& store);
    // Waits for the piece that runs, which the store's own time limits bound; drops the rest.
    ~StoreThread() override;

    void run(StoreWork work, std::function<void()> done);

    std::unique_lock<std::recursive_mutex> hold() { return std::unique_lock(m_inUse); }
    // Holds the store only when no piece runs on it now.
    std::unique_lock<std::recursive_mutex> holdIfFree() { return std::unique_lock(m_inUse, std::try_to_lock); }

private:
    void work();

    store::LendingStore& m_store;
    std::recursive_mutex m_inUse;
    std::mutex m_queueLock;
    std::condition_variable m_queued;
    std::deque<std::pair<StoreWork, std::function<void()>>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};
