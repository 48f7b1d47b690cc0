#pragma once

#include "forms/LendingDesk.h"
#include "forms/Outbox.h"
#include "forms/StoreDesk.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class QSocketNotifier;
class QTimer;

namespace store {
class LendingStore;
class StoreError;
struct ScanOrigin;
struct SendResult;
} // namespace store

namespace desk {

// The store's side of a StoreDesk: everything here runs on the store's thread, and tells the
// window's thread only by StoreDesk::post.
class StoreDeskWorker : public QObject {
public:
    StoreDeskWorker(std::unique_ptr<store::LendingStore> lendingStore, StoreDesk* desk);
    ~StoreDeskWorker() override;

    void start();
    void scan(const Scan& scan);
    void run(const StoreDesk::StoreWork& work, const std::function<void(const store::StoreError&)>& failed);

private:
    struct Sent {
        Outcome outcome;
        std::optional<std::string> conflict;
    };

    // The store's decision on a scan (texts in UTF-8 inside, CP932 in the outcome).
    Sent send(const Outbox::Entry& entry, const store::ScanOrigin* origin);
    Sent sentAs(const Outbox::Entry& entry, const store::SendResult& result);
    // The desk's own decision from what it knows, and what it showed, into the entry.
    Outcome decideHere(Outbox::Entry& entry) const;
    void applyHere(const Outbox::Entry& entry, const Outcome& outcome);
    void scanWithoutJournal(const Outbox::Entry& entry);
    void scanWhileAway(Outbox::Entry& entry);
    // Keeps the entry, numbered, on disk; false (and the failure shown) when it cannot.
    bool journal(Outbox::Entry& entry);
    void postFailure(const Outbox::Entry& entry, const std::exception& journalError);
    void acknowledge(const Outbox::Entry& entry);
    store::ScanOrigin originOf(const Outbox::Entry& entry) const;
    // The store answered: when, and its clock as measured then.
    void contact();

    // Connects, sends what is unsent, then reads every holding; offline when any of it fails.
    void reach();
    void unreachable(const store::StoreError& error);
    void postKnown();
    void replayNext();
    void readEveryHolding();
    void follow();
    void watch();
    void ping();
    void goOffline();
    // Tries the store on a connection of its own, off this thread, until it answers; then reach().
    void probe();
    void postState();
    void hold(const std::string& equipment, const std::optional<std::string>& holder);
    // The journal's copy of the store's holdings brought up to date, while they are the store's.
    void keepHoldings();

    std::unique_ptr<store::LendingStore> m_store;
    StoreDesk* m_desk;
    std::unique_ptr<Outbox> m_outbox; // for a store over the network, when it could be opened
    QString m_toldFailure;            // the last failure the operator was told of
    std::chrono::milliseconds m_clockOffset{0};
    std::map<std::string, std::string> m_known; // UTF-8: the store's holdings and the unsent on top
    bool m_online = false;
    bool m_holdingsChanged = false; // since the journal's copy was written
    std::deque<Outbox::Entry> m_replay; // what is being sent late, in order
    bool m_replaying = false;
    std::size_t m_sentTogether;         // per exchange while replaying: halved after a failed one
    QStringList m_conflicts;            // found by this replay
    std::chrono::steady_clock::time_point m_lastContact;
    std::thread m_prober;
    std::atomic<bool> m_probing{false};
    std::mutex m_stopMutex;
    std::condition_variable m_stopped;
    bool m_stopping = false; // under m_stopMutex
    QTimer* m_ping = nullptr;
    QSocketNotifier* m_otherDesks = nullptr;
};

} // namespace desk
