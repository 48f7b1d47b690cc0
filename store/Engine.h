#pragma once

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

    virtual ~Engine() = default;

    // Runs one statement and returns its rows.
    virtual std::vector<Row> run(std::string_view sql, const std::vector<Value>& params = {}) = 0;
    // Starts a transaction that will write; a failure after it is rolled back by rollback().
    virtual void beginWrite() = 0;
    virtual void rollback() noexcept = 0;
    void commit() { run("COMMIT"); }

    // What the two engines spell differently, standing in statements as {timestamp} (the
    // column type of a point in time, in UTC), {now} (the present one), {serial} (a column
    // that numbers rows in the order they were added), {key(X)} (what an index holds for a
    // text X of any length: PostgreSQL's index entries take no more than about 2.7 kB),
    // {utc(X)} (a point in time from a text "YYYY-MM-DD HH:MM:SS.mmm" in UTC) and {text(X)}
    // (a point in time as such a text).
    struct Wrap {
        std::string_view before, after;
    };
    struct Dialect {
        std::string_view timestamp, now, serial;
        Wrap key, utc, text;
    };
    virtual const Dialect& dialect() const = 0;
    // Inside a write transaction: takes the whole schema set-up for this connection alone.
    virtual void lockSchema() {}

    // Tells the other desks, once the transaction commits, that this unit changed.
    virtual void announce(const std::string& /*equipment*/) {}
    // The socket on which other desks' word arrives; -1 when there is none to watch.
    virtual int changeSocket() const { return -1; }
    // The units other desks announced since the last call. Sets everyChanged when word may
    // have been missed (the connection was lost and made again): then any unit may have changed.
    virtual std::vector<std::string> takeAnnounced(bool& everyChanged)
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
