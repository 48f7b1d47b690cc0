#pragma once

#include "store/Engine.h"

#include <string>

struct pg_conn;

namespace store {

// A PostgreSQL database that many desks share, through libpq: the location is a URI or a
// keyword string in libpq's syntax (a socket folder in host=, sslmode, a service file and
// ~/.pgpass all work), with Orvane's settings added (PostgresLocation.h).
// Every wait, connecting included, ends after at most about 3 seconds, so a server that does
// not answer never freezes the desk for long. A lost connection is made again at the next
// statement outside a transaction. Desks tell each other of their changes with NOTIFY.
class PostgresEngine : public Engine {
public:
    explicit PostgresEngine(std::string uri);
    ~PostgresEngine() override;

    std::vector<Row> run(std::string_view sql, const std::vector<Value>& params = {}) override;
    void beginWrite() override;
    void rollback() noexcept override;
    const Dialect& dialect() const override;
    void lockSchema() override;
    void announce(const std::string& equipment) override;
    int changeSocket() const override;
    std::vector<std::string> takeAnnounced(bool& everyChanged) override;

private:
    // How a connection was lost: found closed, which a fresh one may well mend at once, or
    // silent, which a second try would only wait for again.
    enum class Loss { Closed, Silent };

    std::vector<Row> runOnce(std::string_view sql, const std::vector<Value>& params);
    void connect();
    void drop() noexcept;
    [[noreturn]] void lost(const std::string& what, Loss loss = Loss::Closed);
    void waitForResult();

    std::string m_uri;
    pg_conn* m_connection = nullptr;
    bool m_everConnected = false;
    bool m_missedWord = false; // a connection was lost: its word of other desks' changes with it
    Loss m_lastLoss = Loss::Closed;
};

} // namespace store
