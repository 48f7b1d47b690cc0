#pragma once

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

enum class LendOutcome { Lent, AlreadyLentToStudent, LentToAnother };

struct LendResult {
    LendOutcome outcome;
    std::string holder;                  // the student who holds the unit now
    std::optional<std::string> conflict; // the reason, when the store recorded the transaction as a conflict
};

struct ReturnResult {
    bool returned;                       // false: the unit was not lent
    std::string holder;                  // who held it, when returned
    std::optional<std::string> conflict; // the reason, when the store recorded the transaction as a conflict
};

// Which desk's which scan a transaction is, and when it was made: sent again, it takes effect
// once; sent late, it is applied at its scan time.
struct ScanOrigin {
    std::string deskId;                              // made once for a desk and its store
    std::int64_t sequence = 0;                       // the desk's own count of its transactions
    std::chrono::system_clock::time_point scannedAt; // on the desk's clock
    std::chrono::milliseconds clockOffset{0};        // the store's clock less the desk's, at the last contact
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
// desks lending one unit at once exactly one wins. The connection is made, and the schema
// created or upgraded, at the first call and again after it was lost; every call that fails
// throws StoreError and has changed nothing.
class LendingStore {
public:
    static constexpr int kSchemaVersion = 2;

    // location: an SQLite database file (created when missing) or a postgresql:// or
    // postgres:// URI in libpq's syntax. desk names this desk in the transaction record.
    LendingStore(std::string location, std::string desk);
    ~LendingStore();
    LendingStore(const LendingStore&) = delete;
    LendingStore& operator=(const LendingStore&) = delete;

    // Connects and sets the schema up now, rather than at the first transaction.
    void open();
    // One statement that changes nothing: whether the store answers, connecting if need be.
    void ping();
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

    // The loans the query asks for, newest first; with openOnly and no unit or student, every
    // open loan, longest out first.
    std::vector<Loan> searchLoans(const LoanQuery& query);

    // The socket on which other desks' changes arrive, -1 while there is none to watch; it may
    // change after any call.
    int changeSocket() const;
    // What other desks changed since the last call; empty when nothing. Does not connect.
    Changes takeChanges();

    // The location as it may be shown: without a password.
    const std::string& shownLocation() const { return m_shownLocation; }

private:
    template <typename Work>
    auto inWriteTransaction(Work work);
    Engine& ready();
    void setUpSchema();
    void record(const std::string& equipment, const std::optional<std::string>& student, const char* outcome,
                const ScanOrigin* origin);

    std::string m_location;
    std::string m_shownLocation;
    std::string m_desk;
    std::unique_ptr<Engine> m_engine;
    bool m_schemaReady = false;
};

// Whether the location names a PostgreSQL database rather than an SQLite file.
bool isPostgresLocation(const std::string& location);

// The location with any password taken out, for a box, a log line or the window.
std::string withoutPassword(const std::string& location);

} // namespace store
