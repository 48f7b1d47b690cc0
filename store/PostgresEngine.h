#pragma once

#include "store/Engine.h"
#include "store/StoreError.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace store {

// A PostgreSQL database that many desks share, through libpq: the location is a URI or a
// keyword string in libpq's syntax (a socket folder in host=, several hosts, sslmode, a service
// file and ~/.pgpass all work), with Orvane's settings added (PostgresLocation.h).
// Making a connection ends within the connect limit, name lookups and every host of the
// location included; each exchange with the server ends within the answer limit; a call that
// has to connect first waits at most their sum (WaitLimits; 3 s each unless set). Only a host
// name that comes from a service file rather than the location or PGHOST is looked up by libpq
// itself, without that bound. A transaction that writes is one exchange (libpq's pipeline
// mode). A connection found lost is made again at the next call, and nothing is ever sent twice.
// Desks tell each other of their changes, with the unit's new holder, by NOTIFY.
class PostgresEngine : public Engine {
public:
    explicit PostgresEngine(std::string uri);
    ~PostgresEngine() override;

    void setWaitLimits(const WaitLimits& limits) override { m_limits = limits; }
    std::vector<Row> run(std::string_view sql, const std::vector<Value>& params = {}) override;
    std::vector<std::vector<Row>> runTransaction(const std::vector<Statement>& statements) override;
    std::vector<Done> runTransactions(const std::vector<std::vector<Statement>>& transactions) override;
    void beginWrite() override;
    void rollback() noexcept override;
    const Dialect& dialect() const override;
    void lockSchema() override;
    std::string_view unitLock() const override;
    void ping() override;
    std::optional<std::chrono::milliseconds> clockOffset() const override { return m_clockOffset; }
    bool othersListen() const override { return true; }
    int changeSocket() const override;
    std::vector<Announced> takeAnnounced(bool& everyChanged) override;

private:
    using Deadline = std::chrono::steady_clock::time_point;
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // The transactions in one pipeline: committed together, or each at a sync of its own.
    std::vector<Done> pipeline(const std::vector<std::vector<Statement>>& transactions, bool commitEach);
    struct Host {
        std::string name, address, port; // address empty: a socket folder, or libpq's default
    };

    void connectIfNeeded();
    void connect();
    bool connectTo(const Settings& settings, const Host& host, Deadline until, std::string& why);
    void setUp(Deadline until);
    void drop() noexcept;
    [[noreturn]] void lost(const std::string& what, StoreError::Outcome outcome);
    void flush(Deadline until, StoreError::Outcome outcome);
    pg_result* nextResult(Deadline until, StoreError::Outcome outcome);
    // The rows of one statement's results, up to its end; its error, when it failed.
    // The first error a statement met, and what kind of refusal it is.
    struct Refusal {
        std::string reason;
        StoreError::Kind kind = StoreError::Kind::Refused;
    };
    std::vector<Row> resultsOf(Deadline until, StoreError::Outcome outcome, Refusal& error);
    void readClock(const std::vector<Row>& rows, std::chrono::system_clock::time_point sent);

    std::string m_uri;
    WaitLimits m_limits;
    pg_conn* m_connection = nullptr;
    bool m_everConnected = false;
    bool m_missedWord = false; // a connection was lost: its word of other desks' changes with it
    std::optional<std::chrono::milliseconds> m_clockOffset;
    std::map<std::string, std::string, std::less<>> m_prepared; // statement text, its name on this connection
    long m_preparedCount = 0;
};

} // namespace store
