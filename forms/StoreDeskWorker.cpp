#include "forms/StoreDeskWorker.h"

#include "forms/ReplayConflict.h"
#include "forms/StoreFailure.h"
#include "platform/vcl/Ansi.h"
#include "store/LendingStore.h"
#include "store/LoanHistory.h"
#include "store/StoreError.h"

#include <QSocketNotifier>
#include <QTimer>

#include <future>

namespace desk {

namespace {

using Clock = std::chrono::steady_clock;

// While away, the store is tried this often; while idle, the connection is tested this often,
// so a dropped one is noticed within the ping's interval plus the store's answer bound.
constexpr std::chrono::milliseconds kRetryEvery{1000};
constexpr std::chrono::milliseconds kPingWhenIdleFor{2000};
// Unsent transactions sent to the store in one exchange, at most: few enough that the server
// answers a batch well within the answer bound.
constexpr std::size_t kSentTogether = 200;
// A store over the network that takes longer than this to answer or to be reached is away.
constexpr std::chrono::milliseconds kAnswerWithin{1500};

std::string utf8Of(const std::string& ansi)
{
    return vcl::fromAnsi(ansi).toStdString();
}

std::string ansiOf(const std::string& utf8)
{
    return vcl::toAnsi(QString::fromStdString(utf8));
}

// Whether the store may not have the transaction: then it stays in the journal, to be sent
// again and known by its key.
bool isAway(const store::StoreError& error)
{
    return error.kind() == store::StoreError::Kind::Unreachable || error.outcomeUnknown();
}

Scan scanOf(const Outbox::Entry& entry)
{
    return {entry.isReturn ? Scan::Kind::Return : Scan::Kind::Lend, ansiOf(entry.equipment), ansiOf(entry.student),
            entry.listed};
}

} // namespace

StoreDeskWorker::StoreDeskWorker(std::unique_ptr<store::LendingStore> lendingStore, StoreDesk* desk)
    : m_store(std::move(lendingStore)), m_desk(desk), m_sentTogether(kSentTogether)
{
}

StoreDeskWorker::~StoreDeskWorker()
{
    keepHoldings();
    {
        const std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    if (m_prober.joinable())
        m_prober.join(); // within the store's own bound on a try
}

void StoreDeskWorker::start()
{
    m_ping = new QTimer(this);
    m_ping->setInterval(kPingWhenIdleFor / 2);
    QObject::connect(m_ping, &QTimer::timeout, this, [this] { ping(); });

    if (m_store->overNetwork()) {
        m_store->setWaitLimits({kAnswerWithin, kAnswerWithin});
        try {
            m_outbox = std::make_unique<Outbox>(Outbox::fileFor(m_store->shownLocation()));
        } catch (const std::exception& error) {
            const QString why = QStringLiteral("この窓口の送信待ちの記録を開けません。貸出状態の保存先に届かないあいだは"
                                               "貸出・返却ができません。\n") +
                                QString::fromStdString(error.what());
            m_desk->post([why](StoreDesk& desk) { emit desk.storeFailed(why); });
        }
    }
    if (m_outbox) {
        // What this desk knew when it last ran, shown at once, for a start without the server.
        for (Outbox::Held& held : m_outbox->holdings())
            m_known[held.equipment] = std::move(held.student);
        for (Outbox::Entry& entry : m_outbox->unsent())
            applyHere(entry, decideHere(entry));
        postKnown();
        if (m_outbox->unsentCount() > 0)
            postState();
    }
    reach();
}

void StoreDeskWorker::reach()
{
    if (m_replaying)
        return;
    try {
        m_store->open();
    } catch (const store::StoreError& error) {
        unreachable(error);
        return;
    }
    contact();
    if (m_outbox && m_outbox->unsentCount() > 0) {
        const std::vector<Outbox::Entry> unsent = m_outbox->unsent();
        m_replay.assign(unsent.begin(), unsent.end());
        m_replaying = true;
        QMetaObject::invokeMethod(this, [this] { replayNext(); }, Qt::QueuedConnection);
        return;
    }
    readEveryHolding();
}

void StoreDeskWorker::unreachable(const store::StoreError& error)
{
    if (!isAway(error) || !m_outbox) {
        // A store that cannot be used as it is, or one without a journal: the operator is told,
        // once for the same reason.
        const QString why = storeFailureText(error, m_store->shownLocation());
        if (why != m_toldFailure) {
            m_toldFailure = why;
            m_desk->post([why](StoreDesk& desk) { emit desk.storeFailed(why); });
        }
    }
    if (m_outbox)
        goOffline();
}

void StoreDeskWorker::postKnown()
{
    std::vector<HeldUnit> shown;
    shown.reserve(m_known.size());
    for (const auto& [equipment, student] : m_known)
        shown.push_back({ansiOf(equipment), ansiOf(student)});
    m_desk->post([shown = std::move(shown)](StoreDesk& desk) {
        desk.m_held.clear();
        for (const HeldUnit& unit : shown)
            desk.m_held[unit.equipment] = unit.holder;
        emit desk.holdingsReplaced();
    });
}

void StoreDeskWorker::replayNext()
{
    if (m_replay.empty()) {
        m_replaying = false;
        readEveryHolding();
        if (!m_conflicts.isEmpty() && m_online) {
            m_desk->post([conflicts = m_conflicts](StoreDesk& desk) { emit desk.conflictsFound(conflicts); });
            m_conflicts.clear();
        }
        return;
    }
    // Many at once, in order: one exchange with the server for each batch.
    std::vector<store::Sending> sendings;
    for (std::size_t i = 0; i < std::min(m_replay.size(), m_sentTogether); ++i) {
        const Outbox::Entry& entry = m_replay[i];
        const auto kind = !entry.listed     ? store::Sending::Kind::NotFound
                          : entry.isReturn ? store::Sending::Kind::Return
                                           : store::Sending::Kind::Lend;
        sendings.push_back({kind, entry.equipment,
                            entry.isReturn ? std::nullopt : std::optional(entry.student), originOf(entry)});
    }
    std::vector<store::SendResult> results;
    try {
        results = m_store->sendAll(sendings);
    } catch (const store::StoreError&) {
        // Sent again from the first unacknowledged one at the next contact, and known by its key;
        // fewer at once, should the batch itself have been too much for the answer bound.
        m_sentTogether = std::max<std::size_t>(1, m_sentTogether / 2);
        m_replay.clear();
        m_replaying = false;
        goOffline();
        return;
    }
    contact();
    for (const store::SendResult& result : results) {
        const Outbox::Entry entry = m_replay.front();
        if (result.refused) {
            // Kept, with those after it, and tried again at the next contact: not dropped.
            m_replay.clear();
            m_replaying = false;
            goOffline();
            return;
        }
        const Sent sent = sentAs(entry, result);
        acknowledge(entry);
        if (const std::optional<QString> line = conflictOf(entry, sent.outcome.decision, sent.conflict))
            m_conflicts << *line;
        m_replay.pop_front();
    }
    postState();
    QMetaObject::invokeMethod(this, [this] { replayNext(); }, Qt::QueuedConnection);
}

void StoreDeskWorker::readEveryHolding()
{
    std::vector<store::Holding> holdings;
    try {
        holdings = m_store->holdings();
    } catch (const store::StoreError& error) {
        unreachable(error);
        return;
    }
    contact();
    m_toldFailure.clear();
    m_known.clear();
    for (const store::Holding& holding : holdings)
        m_known[holding.equipment] = holding.student;
    m_holdingsChanged = true;
    if (m_outbox) {
        m_online = true;
        keepHoldings();
        m_ping->start();
    }
    watch();
    postKnown();
    postState();
}

void StoreDeskWorker::goOffline()
{
    keepHoldings(); // as the store last had them, before this desk decides anything itself
    m_online = false;
    m_ping->stop();
    if (m_otherDesks) {
        m_otherDesks->setEnabled(false);
        m_otherDesks->deleteLater();
        m_otherDesks = nullptr;
    }
    probe();
    postState();
}

void StoreDeskWorker::probe()
{
    if (m_probing)
        return;
    if (m_prober.joinable())
        m_prober.join(); // done: it has said so
    m_probing = true;
    m_prober = std::thread([this, prober = std::shared_ptr<store::LendingStore>(m_store->sameLocation())] {
        for (;;) {
            const auto next = Clock::now() + kRetryEvery;
            try {
                prober->ping();
                break;
            } catch (const store::StoreError&) {
            }
            std::unique_lock lock(m_stopMutex);
            if (m_stopped.wait_until(lock, next, [this] { return m_stopping; }))
                return;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_probing = false;
                reach();
            },
            Qt::QueuedConnection);
    });
}

void StoreDeskWorker::postState()
{
    // Without a journal (a store on this PC) the desk is never away: a failure is shown instead.
    const bool following = (m_online || !m_outbox) && !m_replaying;
    const int unsent = m_outbox ? m_outbox->unsentCount() : 0;
    m_desk->post([following, unsent](StoreDesk& desk) {
        if (desk.m_following == following && desk.m_unsent == unsent)
            return;
        desk.m_following = following;
        desk.m_unsent = unsent;
        emit desk.stateChanged();
    });
}

void StoreDeskWorker::scan(const Scan& scan)
{
    Outbox::Entry entry{0,
                        scan.kind == Scan::Kind::Return,
                        scan.listed,
                        utf8Of(scan.equipment),
                        utf8Of(scan.student),
                        std::chrono::system_clock::now(),
                        m_clockOffset};
    if (!m_outbox) {
        scanWithoutJournal(entry);
        return;
    }
    if (!m_online || m_replaying) {
        scanWhileAway(entry);
        return;
    }
    // Kept on disk while the store decides: both are done before the outcome is shown.
    entry = m_outbox->numbered(entry);
    std::future<void> kept = std::async(std::launch::async, [this, entry] { m_outbox->keep(entry); });
    std::optional<Outcome> decided;
    std::optional<store::StoreError> failure;
    try {
        const store::ScanOrigin origin = originOf(entry);
        decided = send(entry, &origin).outcome;
        contact();
    } catch (const store::StoreError& error) {
        failure = error;
    }
    try {
        kept.get();
    } catch (const std::exception& error) {
        if (!decided) {
            postFailure(entry, error);
            return;
        }
        // The store has it: its outcome stands, with nothing left to send.
        m_desk->post([outcome = *decided](StoreDesk& desk) { emit desk.decided(outcome); });
        follow();
        return;
    }
    if (decided) {
        acknowledge(entry);
        m_desk->post([outcome = *decided](StoreDesk& desk) { emit desk.decided(outcome); });
        follow();
        return;
    }
    if (!isAway(*failure)) {
        // Refused with nothing done: shown as such, and not sent again.
        acknowledge(entry);
        const Outcome refused{scanOf(entry), Decision::Failed, {}, false,
                              storeFailureText(*failure, m_store->shownLocation())};
        m_desk->post([refused](StoreDesk& desk) { emit desk.decided(refused); });
        return;
    }
    goOffline();
    // Decided here after all, and kept so before it is shown; sent later with what it showed.
    const Outcome outcome = decideHere(entry);
    try {
        m_outbox->decidedHere(entry.sequence, entry.decidedBy);
    } catch (const std::exception&) {
        // Kept as one the store decides: sent later, it is applied as the store finds the unit.
    }
    applyHere(entry, outcome);
    m_desk->post([outcome](StoreDesk& desk) { emit desk.decided(outcome); });
    postState();
}

void StoreDeskWorker::scanWhileAway(Outbox::Entry& entry)
{
    const Outcome outcome = decideHere(entry);
    if (!journal(entry))
        return;
    applyHere(entry, outcome);
    if (m_replaying)
        m_replay.push_back(entry);
    m_desk->post([outcome](StoreDesk& desk) { emit desk.decided(outcome); });
    postState();
}

bool StoreDeskWorker::journal(Outbox::Entry& entry)
{
    try {
        entry = m_outbox->add(entry);
        return true;
    } catch (const std::exception& error) {
        postFailure(entry, error);
        return false;
    }
}

void StoreDeskWorker::postFailure(const Outbox::Entry& entry, const std::exception& journalError)
{
    const Outcome failed{scanOf(entry), Decision::Failed, {}, false,
                         QStringLiteral("この窓口の送信待ちの記録に書き込めません。\n") +
                             QString::fromStdString(journalError.what())};
    m_desk->post([failed](StoreDesk& desk) { emit desk.decided(failed); });
}

void StoreDeskWorker::acknowledge(const Outbox::Entry& entry)
{
    try {
        m_outbox->acknowledge(entry.sequence);
    } catch (const std::exception&) {
        // Sent again later, and known by its key.
    }
}

store::ScanOrigin StoreDeskWorker::originOf(const Outbox::Entry& entry) const
{
    return {m_outbox->deskId(), entry.sequence, entry.scannedAt, entry.clockOffset, entry.decidedBy};
}

void StoreDeskWorker::contact()
{
    m_lastContact = Clock::now();
    if (const auto offset = m_store->clockOffset())
        m_clockOffset = *offset;
}

void StoreDeskWorker::scanWithoutJournal(const Outbox::Entry& entry)
{
    Outcome outcome;
    try {
        outcome = send(entry, nullptr).outcome;
        contact();
    } catch (const store::StoreError& error) {
        outcome = {scanOf(entry), Decision::Failed, {}, false, storeFailureText(error, m_store->shownLocation())};
    }
    m_desk->post([outcome](StoreDesk& desk) { emit desk.decided(outcome); });
    follow();
}

StoreDeskWorker::Sent StoreDeskWorker::send(const Outbox::Entry& entry, const store::ScanOrigin* origin)
{
    store::SendResult result;
    if (!entry.listed)
        m_store->recordNotFound(entry.equipment, entry.isReturn ? std::nullopt : std::optional(entry.student), origin);
    else if (!entry.isReturn)
        result.lent = m_store->lend(entry.equipment, entry.student, origin);
    else
        result.returned = m_store->giveBack(entry.equipment, origin);
    return sentAs(entry, result);
}

StoreDeskWorker::Sent StoreDeskWorker::sentAs(const Outbox::Entry& entry, const store::SendResult& result)
{
    Sent sent{{scanOf(entry), Decision::NotFound, {}, false, {}}, std::nullopt};
    if (!entry.listed)
        return sent;
    if (!entry.isReturn) {
        // NotLent: a lend turned away here, of a unit the store had available.
        static constexpr Decision kDecisions[] = {Decision::Lent, Decision::AlreadyLentToStudent,
                                                  Decision::LentToAnother, Decision::NotLent};
        const store::LendResult& lent = result.lent;
        sent.outcome.decision = kDecisions[static_cast<int>(lent.outcome)];
        sent.outcome.holder = ansiOf(lent.holder);
        sent.conflict = lent.conflict;
        hold(entry.equipment,
             lent.outcome == store::LendOutcome::NotLent ? std::nullopt : std::optional(lent.holder));
    } else {
        const store::ReturnResult& returned = result.returned;
        sent.outcome.decision = returned.returned ? Decision::Returned : Decision::NotLent;
        sent.outcome.holder = ansiOf(returned.holder);
        sent.conflict = returned.conflict;
        hold(entry.equipment, std::nullopt);
    }
    return sent;
}

Outcome StoreDeskWorker::decideHere(Outbox::Entry& entry) const
{
    const auto known = m_known.find(entry.equipment);
    Outcome outcome = decide(scanOf(entry), known == m_known.end() ? Holder() : Holder(ansiOf(known->second)));
    outcome.unsent = true;
    const bool changedHands = outcome.decision == Decision::Lent || outcome.decision == Decision::Returned;
    entry.decidedBy = changedHands ? store::DecidedBy::DeskDone : store::DecidedBy::DeskRefused;
    return outcome;
}

void StoreDeskWorker::applyHere(const Outbox::Entry& entry, const Outcome& outcome)
{
    if (outcome.decision == Decision::Lent)
        m_known[entry.equipment] = entry.student;
    else if (outcome.decision == Decision::Returned)
        m_known.erase(entry.equipment);
}

void StoreDeskWorker::hold(const std::string& equipment, const std::optional<std::string>& holder)
{
    if (holder)
        m_known[equipment] = *holder;
    else
        m_known.erase(equipment);
    m_holdingsChanged = true;
}

void StoreDeskWorker::keepHoldings()
{
    if (!m_outbox || !m_online || m_replaying || !m_holdingsChanged)
        return;
    std::vector<Outbox::Held> kept;
    kept.reserve(m_known.size());
    for (const auto& [equipment, student] : m_known)
        kept.push_back({equipment, student});
    try {
        m_outbox->keepHoldings(kept);
        m_holdingsChanged = false;
    } catch (const std::exception&) {
        // Only the copy for a start without the server is behind; tried again later.
    }
}

void StoreDeskWorker::follow()
{
    if (!m_online && m_outbox)
        return;
    try {
        const store::Changes changes = m_store->takeChanges();
        if (changes.everyUnit) {
            readEveryHolding();
            return;
        }
        for (const store::UnitChange& unit : changes.units) {
            hold(unit.equipment, unit.holder);
            const std::string equipment = ansiOf(unit.equipment);
            const Holder holder = unit.holder ? Holder(ansiOf(*unit.holder)) : Holder();
            m_desk->post([equipment, holder](StoreDesk& desk) {
                desk.held(equipment, holder);
                emit desk.unitChanged(equipment, holder);
            });
        }
    } catch (const store::StoreError&) {
        if (m_outbox)
            goOffline();
    }
    watch();
}

void StoreDeskWorker::watch()
{
    const int socket = m_online || !m_outbox ? m_store->changeSocket() : -1;
    if (m_otherDesks && m_otherDesks->socket() == socket)
        return;
    // It may be the very notifier whose signal runs this.
    if (m_otherDesks) {
        m_otherDesks->setEnabled(false);
        m_otherDesks->deleteLater();
    }
    m_otherDesks = nullptr;
    if (socket < 0)
        return;
    m_otherDesks = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    QObject::connect(m_otherDesks, &QSocketNotifier::activated, this, [this] { follow(); });
}

void StoreDeskWorker::ping()
{
    if (!m_online || Clock::now() - m_lastContact < kPingWhenIdleFor)
        return;
    keepHoldings();
    try {
        m_store->ping();
        contact();
    } catch (const store::StoreError&) {
        if (m_outbox) {
            goOffline();
            return;
        }
    }
    follow();
}

void StoreDeskWorker::run(const StoreDesk::StoreWork& work, const std::function<void(const store::StoreError&)>& failed)
{
    try {
        std::vector<store::Loan> unsent;
        if (m_outbox)
            for (const Outbox::Entry& entry : m_outbox->unsent()) {
                const std::string at = store::utcText(entry.scannedAt + entry.clockOffset);
                if (entry.isReturn)
                    unsent.push_back({entry.equipment, {}, {}, {}, at, m_store->desk()});
                else
                    unsent.push_back({entry.equipment, entry.student, at, m_store->desk(), {}, {}});
            }
        std::function<void()> then = work(*m_store, unsent);
        m_desk->post([then = std::move(then)](StoreDesk&) {
            if (then)
                then();
        });
    } catch (const store::StoreError& error) {
        m_desk->post([error, failed](StoreDesk&) {
            if (failed)
                failed(error);
        });
    }
    follow();
}

} // namespace desk
