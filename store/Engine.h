#pragma once

#include "store/StoreError.h"
#include "store/WaitLimits.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {

// One database connection as the lending store uses it: statements with bound parameters
// ($1, $2, … in the text, for both engines), transactions, and word of other desks' changes.
// Every failure throws StoreError.
class Engine {
public:
    using Value = std::optional<std::string>; // nullopt: SQL NULL
    using Row = std::vector<Value>;
    struct Statement {
        std::string sql;
        std::vector<Value> params;
        bool givesInserted = false; // its first row's first column is what {inserted} stands for after it
    };
    // A unit another desk changed, and its holder now (none: available).
    struct Announced {
        std::string equipment;
        std::optional<std::string> holder;
    };

    virtual ~Engine() = default;

    virtual void setWaitLimits(const WaitLimits& limits) = 0;

    // Runs one statement and returns its rows.
    virtual std::vector<Row> run(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // Runs the statements as one transaction that writes, all sent at once where there is a
    // server, and returns the rows of each. {inserted} in a statement stands for the id that an
    // earlier one marked givesInserted returned; it matches no row when that one returned none.
    virtual std::vector<std::vector<Row>> runTransaction(const std::vector<Statement>& statements) = 0;
    // Several transactions, each as runTransaction runs one and in this order, all sent at once
    // where there is a server (and there committed together while none is refused). Each gives
    // its rows, or the reason it was refused and rolled back (the others are not held up by
    // it); a lost connection throws.
    struct Done {
        std::vector<std::vector<Row>> rows;
        std::optional<std::string> refused;
    };
    virtual std::vector<Done> runTransactions(const std::vector<std::vector<Statement>>& transactions)
    {
        std::vector<Done> done;
        for (const std::vector<Statement>& statements : transactions) {
            try {
                done.push_back({runTransaction(statements), std::nullopt});
            } catch (const StoreError& error) {
                if (error.kind() != StoreError::Kind::Refused)
                    throw;
                done.push_back({{}, std::string(error.what())});
            }
        }
        return done;
    }
    // Starts a transaction that will write; a failure after it is rolled back by rollback().
    virtual void beginWrite() = 0;
    virtual void rollback() noexcept = 0;
    void commit() { run("COMMIT"); }

    // What the two engines spell differently, standing in statements as {timestamp} (the
    // column type of a point in time, in UTC), {now} (the present one), {serial} (a column
    // that numbers rows in the order they were added), {key(X)} (what an index holds for a
    // text X of any length: PostgreSQL's index entries take no more than about 2.7 kB),
    // {utc(X)} (a point in time from a text "YYYY-MM-DD HH:MM:SS.mmm" in UTC), {text(X)}
    // (a point in time as such a text), {inserted} (see runTransaction) and {notify(X)} (tells
    // the other desks the text X once the transaction commits; see othersListen()).
    struct Wrap {
        std::string_view before, after;
    };
    struct Dialect {
        std::string_view timestamp, now, serial, inserted;
        Wrap key, utc, text, notify;
    };
    virtual const Dialect& dialect() const = 0;
    // Inside a write transaction: takes the whole schema set-up for this connection alone.
    virtual void lockSchema() {}
    // A statement that takes the unit $1 for this transaction alone, where transactions of other
    // desks run at the same time; empty where a transaction that writes has the store to itself.
    virtual std::string_view unitLock() const { return {}; }

    // One exchange with the store, connecting first if there is no connection.
    virtual void ping() { run("SELECT 1"); }
    // The store's clock less this machine's, as measured at the last runTransaction, ping or
    // connection (within half its round trip); none before the first. A file is on this machine.
    virtual std::optional<std::chrono::milliseconds> clockOffset() const { return std::chrono::milliseconds{0}; }

    // Whether other desks hear {notify(X)}.
    virtual bool othersListen() const { return false; }
    // The socket on which other desks' word arrives; -1 when there is none to watch.
    virtual int changeSocket() const { return -1; }
    // What other desks announced since the last call, read as it has arrived: never waits.
    // Sets everyChanged when word may have been missed (the connection was lost and made again,
    // or a word too long to send): then any unit may have changed.
    virtual std::vector<Announced> takeAnnounced(bool& everyChanged)
    {
        everyChanged = false;
        return {};
    }
};

// The statement with the dialect's spellings in place of the words in braces.
std::string inDialect(std::string_view sql, const Engine::Dialect& dialect);

// The engine for a location: a PostgreSQL URI, else an SQLite file.
std::unique_ptr<Engine> openEngine(const std::string& location);

} // namespace store
