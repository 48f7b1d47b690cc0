#pragma once

#include "store/WaitLimits.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

class Engine;
struct Loan;
struct LoanQuery;

// A unit and the student who holds it, in UTF-8 as the store keeps them.
struct Holding {
    std::string equipment;
    std::string student;
};

// NotLent: a late lend that changed nothing (a conflict), and no one holds the unit now.
enum class LendOutcome { Lent, AlreadyLentToStudent, LentToAnother, NotLent };

struct LendResult {
    LendOutcome outcome;
    std::string holder;                  // Lent: the borrower; else who holds the unit now (empty with NotLent)
    std::optional<std::string> conflict; // the reason, when the store recorded the transaction as a conflict
};

struct ReturnResult {
    bool returned;                       // false: not taken back (the unit was not lent, or a conflict)
    std::string holder;                  // who held it, when returned
    std::optional<std::string> conflict; // the reason, when the store recorded the transaction as a conflict
};

// Who decided what happened at the counter.
enum class DecidedBy {
    Store,       // the store, as the transaction reaches it: today's rules, dated when it arrives
    DeskDone,    // the desk, the store away, and it showed the unit changing hands (lent, taken back)
    DeskRefused, // the desk, the store away, and it showed that nothing changed hands
};

// Which desk's which scan a transaction is, and when it was made. Sent again (its answer was
// lost), it takes effect once and returns the first decision. Decided at the desk, it is applied
// at its scan time on the store's clock (scannedAt + clockOffset), by these rules:
// - older than the unit's latest change in the store: recorded as a conflict, changes nothing;
// - a lend the desk did, of a unit the store shows lent to another student since before the
//   scan: that loan is closed at the scan time, marked closed by this lend, the new one opens,
//   and it is recorded as a conflict;
// - a lend the desk refused, of a unit the store shows available: a conflict, changes nothing;
// - a return is applied whatever the desk showed (the unit was at the counter): a unit not lent
//   is recorded as "not lent".
// A conflict's outcome in the transactions table is "conflict: " and its reason.
struct ScanOrigin {
    std::string deskId;                              // made once for a desk and its store
    std::int64_t sequence = 0;                       // the desk's own count of its transactions
    std::chrono::system_clock::time_point scannedAt; // on the desk's clock
    std::chrono::milliseconds clockOffset{0};        // the store's clock less the desk's, at the last contact
    DecidedBy decidedBy = DecidedBy::Store;
};

// A transaction sent with others at once (sendAll): a lend, a return, or a scan of a unit the
// desk's register does not list.
struct Sending {
    enum class Kind { Lend, Return, NotFound };
    Kind kind = Kind::Lend;
    std::string equipment;
    std::optional<std::string> student; // a lend's (a not-found scan's, when it was a lend)
    ScanOrigin origin;
};

// What the store made of one: the result of its kind (a not-found scan has none), or why it
// was refused, nothing done.
struct SendResult {
    LendResult lent{};
    ReturnResult returned{};
    std::optional<std::string> refused;
};

// A unit another desk lent or took back: its holder now, none when it is available.
struct UnitChange {
    std::string equipment;
    std::optional<std::string> holder;
};

struct Changes {
    bool everyUnit = false; // a change may have been missed: read holdings() again
    std::vector<UnitChange> units;
};

// The lending state shared by the desks, and every transaction they made: an SQLite file or a
// PostgreSQL database. Each lend and return is one transaction decided by the store, so of
// desks lending one unit at once exactly one wins; with PostgreSQL it is one exchange with the
// server. The connection is made at the first call and again after it was lost; then an SQLite
// file's schema is created or upgraded, and a PostgreSQL database's is only read (its owner sets
// it up: StoreSetUp.h). Every call that fails throws StoreError, and has done nothing unless the
// error's outcomeUnknown() says its answer was lost.
class LendingStore {
public:
    static constexpr int kSchemaVersion = 2;

    // location: a PostgreSQL location (PostgresLocation.h) or an SQLite database file, created
    // when missing (SqliteLocation.h). desk names this desk in the transaction record.
    LendingStore(std::string location, std::string desk);
    ~LendingStore();
    LendingStore(const LendingStore&) = delete;
    LendingStore& operator=(const LendingStore&) = delete;

    // How long a call may wait (WaitLimits' defaults unless set); before the first call.
    void setWaitLimits(const WaitLimits& limits);

    // Connects and sets the schema up now, rather than at the first transaction.
    void open();
    // One short exchange with the store, connecting first when there is no connection: a lost
    // connection is found out here (StoreError) rather than at the next scan.
    void ping();
    // The store's clock less this machine's, as measured at the last lend, return, record, ping or
    // connection (at each, within half its round trip); none before the first.
    std::optional<std::chrono::milliseconds> clockOffset() const;
    // Whether the store is reached over the network (PostgreSQL) rather than a file on this PC.
    bool overNetwork() const;
    // Another, unconnected store of the same location and desk, for a connection of its own.
    std::unique_ptr<LendingStore> sameLocation() const;

    std::vector<Holding> holdings();
    // Without an origin, a transaction is this desk's, made now.
    LendResult lend(const std::string& equipment, const std::string& student, const ScanOrigin* origin = nullptr);
    ReturnResult giveBack(const std::string& equipment, const ScanOrigin* origin = nullptr);
    // Records a lend or return of a unit the register does not list; student is empty on a return.
    void recordNotFound(const std::string& equipment, const std::optional<std::string>& student,
                        const ScanOrigin* origin = nullptr);
    // The transactions in their order, each as lend, giveBack or recordNotFound would make it,
    // sent together: with PostgreSQL one exchange with the server. A StoreError thrown (the
    // connection lost) leaves each of them done or not, which sending it again finds out.
    std::vector<SendResult> sendAll(const std::vector<Sending>& sendings);

    // The loans the query asks for, newest first; with openOnly and no unit or student, every
    // open loan, longest out first.
    std::vector<Loan> searchLoans(const LoanQuery& query);
    // The transactions recorded as conflicts that the query asks for, in the same order.
    std::vector<Loan> searchConflicts(const LoanQuery& query);
    // This desk as the transaction record names it.
    const std::string& desk() const { return m_desk; }

    // The socket on which other desks' changes arrive, -1 while there is none to watch; it may
    // change after any call, and any call may read word from it that takeChanges() then gives:
    // so take the changes after every call, not only when the socket is ready.
    int changeSocket() const;
    // What other desks changed since the last call; empty when nothing. Reads only what has
    // arrived already: never connects, never waits, sends nothing.
    Changes takeChanges();

    // The location as it may be shown: without a password or another secret.
    const std::string& shownLocation() const { return m_shownLocation; }

private:
    Engine& ready();
    void setUpSchema();

    std::string m_location;
    std::string m_shownLocation;
    std::string m_desk;
    std::unique_ptr<Engine> m_engine;
    WaitLimits m_limits;
    bool m_schemaReady = false;
};

} // namespace store
