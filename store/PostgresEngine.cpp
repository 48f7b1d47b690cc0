#include "store/PostgresEngine.h"

#include "store/PostgresLocation.h"
#include "store/StoreError.h"

#include <libpq-fe.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <poll.h>
#include <utility>

namespace store {

namespace {

// The server's own limit comes first, so a statement stuck behind a lock ends with its reason;
// the desk's limit catches a server or a network that does not answer at all.
constexpr const char* kStatementTimeout = "SET statement_timeout = 2500";
constexpr std::chrono::milliseconds kAnswerWithin{3000};
constexpr const char* kChannel = "orvane_lending";
// NOTIFY carries at most 8000 bytes; a longer ID goes as an empty word, read as "any unit".
constexpr std::size_t kLongestAnnounced = 4000;
// Serialises set-ups of the schema run at once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7468201)";

std::string trimmed(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

PostgresEngine::PostgresEngine(std::string uri) : m_uri(std::move(uri)) {}

PostgresEngine::~PostgresEngine()
{
    drop();
}

void PostgresEngine::connect()
{
    const std::optional<PostgresSettings> settings = readPostgresLocation(m_uri);
    if (!settings)
        throw StoreError(StoreError::Kind::BadLocation, "not a PostgreSQL location libpq can read");
    // Ours first: the location's own settings, after them, win; then those Orvane insists on.
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"connect_timeout", "3"}, {"keepalives", "1"}, {"keepalives_idle", "1"}, {"keepalives_interval", "1"},
        {"keepalives_count", "2"}, {"tcp_user_timeout", "3000"}, {"fallback_application_name", "orvane"},
        {"dbname", m_uri}};
    for (auto& setting : orvaneConnectionSettings(*settings))
        parameters.push_back(std::move(setting));
    std::vector<const char*> keywords, values;
    for (const auto& [keyword, value] : parameters) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    m_connection = PQconnectdbParams(keywords.data(), values.data(), 1);
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const std::string message = trimmed(PQerrorMessage(m_connection));
        if (isTlsFailure(message)) {
            drop();
            throw StoreError(StoreError::Kind::Tls, message);
        }
        lost(message, Loss::Silent);
    }
    // The server's notices ("already exists, skipping") are for no one at a desk.
    PQsetNoticeProcessor(m_connection, [](void*, const char*) {}, nullptr);
    run(kStatementTimeout);
    run(std::string("LISTEN ") + kChannel);
    if (std::exchange(m_everConnected, true))
        m_missedWord = true;
}

void PostgresEngine::drop() noexcept
{
    PQfinish(m_connection);
    m_connection = nullptr;
}

void PostgresEngine::lost(const std::string& what, Loss loss)
{
    drop();
    m_lastLoss = loss;
    throw StoreError(StoreError::Kind::Unreachable, what);
}

void PostgresEngine::waitForResult()
{
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
    while (PQisBusy(m_connection)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            lost("no answer within 3 seconds", Loss::Silent);
        pollfd socket{PQsocket(m_connection), POLLIN, 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            lost("poll failed");
        if (ready > 0 && !PQconsumeInput(m_connection))
            lost(trimmed(PQerrorMessage(m_connection)));
    }
}

std::vector<Engine::Row> PostgresEngine::run(std::string_view sql, const std::vector<Value>& params)
{
    // A connection the server closed while it lay idle (a restart) shows only at the next
    // statement; outside a transaction, that one is sent once more on a fresh connection.
    const bool idle = m_connection && PQtransactionStatus(m_connection) == PQTRANS_IDLE;
    try {
        return runOnce(sql, params);
    } catch (const StoreError&) {
        if (!idle || m_connection || m_lastLoss != Loss::Closed)
            throw;
    }
    return runOnce(sql, params);
}

std::vector<Engine::Row> PostgresEngine::runOnce(std::string_view sql, const std::vector<Value>& params)
{
    if (m_connection && PQstatus(m_connection) != CONNECTION_OK)
        drop();
    if (!m_connection)
        connect();
    std::vector<const char*> values;
    for (const Value& param : params) {
        // PostgreSQL's text holds no NUL, and libpq would send only what comes before one.
        if (param && param->find('\0') != std::string::npos)
            throw StoreError(StoreError::Kind::Unstorable, "a text with a NUL character");
        values.push_back(param ? param->c_str() : nullptr);
    }
    if (!PQsendQueryParams(m_connection, std::string(sql).c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0))
        lost(trimmed(PQerrorMessage(m_connection)));
    waitForResult();
    std::vector<Row> rows;
    std::string error;
    StoreError::Kind refusal = StoreError::Kind::Refused;
    while (PGresult* result = PQgetResult(m_connection)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK) {
            for (int r = 0; r < PQntuples(result); ++r) {
                Row& row = rows.emplace_back();
                for (int c = 0; c < PQnfields(result); ++c)
                    if (PQgetisnull(result, r, c))
                        row.emplace_back();
                    else
                        row.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
        } else if (status != PGRES_COMMAND_OK && error.empty()) {
            error = trimmed(PQresultErrorMessage(result));
            refusal = refusalKind(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        }
        PQclear(result);
        // The next result is ready already unless the server stopped answering half-way.
        if (PQisBusy(m_connection))
            waitForResult();
    }
    if (PQstatus(m_connection) != CONNECTION_OK)
        lost(error);
    if (!error.empty())
        throw StoreError(refusal, error);
    return rows;
}

const Engine::Dialect& PostgresEngine::dialect() const
{
    static constexpr Dialect kPostgres{"timestamp with time zone", "CURRENT_TIMESTAMP",
                                       "bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
                                       {"md5(", ")"}, {"(", "::timestamp AT TIME ZONE 'UTC')"},
                                       {"to_char(", " AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')"}};
    return kPostgres;
}

void PostgresEngine::beginWrite()
{
    run("BEGIN");
}

void PostgresEngine::rollback() noexcept
{
    if (!m_connection || PQtransactionStatus(m_connection) == PQTRANS_IDLE)
        return;
    try {
        run("ROLLBACK");
    } catch (const StoreError&) {
        // Lost with the connection, which takes the transaction with it.
    }
}

void PostgresEngine::lockSchema()
{
    run(kSchemaLock);
}

void PostgresEngine::announce(const std::string& equipment)
{
    run("SELECT pg_notify($1, $2)", {std::string(kChannel), equipment.size() <= kLongestAnnounced ? equipment : ""});
}

int PostgresEngine::changeSocket() const
{
    return m_connection ? PQsocket(m_connection) : -1;
}

std::vector<std::string> PostgresEngine::takeAnnounced(bool& everyChanged)
{
    everyChanged = std::exchange(m_missedWord, false);
    std::vector<std::string> units;
    if (!m_connection)
        return units;
    const bool alive = PQconsumeInput(m_connection) != 0;
    while (PGnotify* word = PQnotifies(m_connection)) {
        if (word->be_pid != PQbackendPID(m_connection)) {
            if (*word->extra)
                units.emplace_back(word->extra);
            else
                everyChanged = true;
        }
        PQfreemem(word);
    }
    // The word lost with the connection is made up for when it is made again.
    if (!alive)
        drop();
    return units;
}

} // namespace store
