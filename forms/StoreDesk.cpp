/*
 * Passes scans and store work to a worker on a second thread and takes the results back, both as
 * queued calls. The map of lent units is touched only on the window's thread and the store only on
 * the worker's, so neither needs a lock. The queue's order keeps scans, other work and the final
 * deletion in the order they were asked for.
 */
#include "forms/StoreDesk.h"

#include "forms/StoreDeskWorker.h"
#include "store/LendingStore.h"
#include "store/StoreError.h"

namespace desk {

StoreDesk::StoreDesk(std::unique_ptr<store::LendingStore> lendingStore)
    : m_worker(new StoreDeskWorker(std::move(lendingStore), this))
{
    // First of the outcome's receivers: what the desk knows is up to date before it is drawn.
    QObject::connect(this, &LendingDesk::decided, this, [this](const Outcome& outcome) {
        // A refused lend also names the holder, which corrects a stale entry here. NotFound and
        // Failed tell nothing about who has the unit, so the map stays.
        switch (outcome.decision) {
        case Decision::Lent:
        case Decision::AlreadyLentToStudent:
        case Decision::LentToAnother: held(outcome.scan.equipment, outcome.holder); break;
        case Decision::Returned:
        case Decision::NotLent: held(outcome.scan.equipment, std::nullopt); break;
        case Decision::NotFound:
        case Decision::Failed: break;
        }
    });
    m_thread.setObjectName(QStringLiteral("lending store"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Queued, so that start() runs on the worker's thread, where the timers it creates must live.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->start(); }, Qt::QueuedConnection);
}

StoreDesk::~StoreDesk()
{
    // The worker goes on its own thread, after whatever it is doing, which the store bounds.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker] {
            // Deleted before quit(), while still on the thread its timers belong to; wait()
            // returns once the event loop has ended.
            delete worker;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
}

void StoreDesk::submit(const Scan& scan)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, scan] { worker->scan(scan); }, Qt::QueuedConnection);
}

std::vector<HeldUnit> StoreDesk::holdings() const
{
    std::vector<HeldUnit> units;
    units.reserve(m_held.size());
    for (const auto& [equipment, holder] : m_held)
        units.push_back({equipment, holder});
    return units;
}

void StoreDesk::runOnStore(StoreWork work, std::function<void(const store::StoreError&)> failed)
{
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, work = std::move(work), failed = std::move(failed)] { worker->run(work, failed); },
        Qt::QueuedConnection);
}

void StoreDesk::post(std::function<void(StoreDesk&)> update)
{
    // With this desk as the receiver, Qt drops updates still queued when the desk is destroyed.
    QMetaObject::invokeMethod(this, [this, update = std::move(update)] { update(*this); }, Qt::QueuedConnection);
}

void StoreDesk::held(const std::string& equipment, const Holder& holder)
{
    if (holder)
        m_held[equipment] = *holder;
    else
        m_held.erase(equipment);
}

} // namespace desk
