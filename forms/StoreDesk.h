#pragma once

#include "forms/LendingDesk.h"

#include <QThread>

#include <functional>
#include <map>
#include <memory>

namespace store {
class LendingStore;
struct Loan;
class StoreError;
} // namespace store

namespace desk {

class StoreDeskWorker;

// The desk with a lending store. The store lives on a thread of its own: connecting, every
// statement, reconnecting and following the other desks happen there, never on the window's
// thread. A store reached over the network gets a journal (Outbox): each scan is kept on disk
// before its outcome is shown, decided by the store while it answers and by this desk from
// what it last knew while it does not, and sent by itself, in order, once the store is back.
class StoreDesk : public LendingDesk {
    Q_OBJECT
public:
    explicit StoreDesk(std::unique_ptr<store::LendingStore> lendingStore);
    ~StoreDesk() override;

    void submit(const Scan& scan) override;
    std::vector<HeldUnit> holdings() const override;
    bool keepsLendingState() const override { return true; }
    int unsent() const override { return m_unsent; }
    bool following() const override { return m_following; }

    // Runs work on the store's thread, after every scan submitted before it, with this desk's
    // transactions not yet in the store (as the lending history lists them); what it returns
    // then runs on the window's thread. A StoreError it throws goes to failed instead, there too.
    using StoreWork = std::function<std::function<void()>(store::LendingStore&, const std::vector<store::Loan>& unsent)>;
    void runOnStore(StoreWork work, std::function<void(const store::StoreError&)> failed);

private:
    friend class StoreDeskWorker;
    // From the store's thread, each run on the window's thread in the order posted.
    void post(std::function<void(StoreDesk&)> update);
    void held(const std::string& equipment, const Holder& holder);

    QThread m_thread;
    StoreDeskWorker* m_worker; // lives on m_thread
    std::map<std::string, std::string> m_held; // CP932: what this desk knows is lent
    int m_unsent = 0;
    bool m_following = true;
};

} // namespace desk
