#include "store/PostgresEngine.h"

#include "store/HostLookup.h"
#include "store/PostgresLocation.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>

namespace store {

namespace {

using Clock = std::chrono::steady_clock;
using Outcome = StoreError::Outcome;

// The server's own limit comes first, so a statement stuck behind a lock ends with its reason;
// the desk's limit catches a server or a network that does not answer at all.
constexpr std::chrono::milliseconds kServerAnswersSooner{500};
constexpr const char* kChannel = "orvane_lending";
// Serialises the schema's set-up among desks that start at once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7468201)";
// Serialises the transactions on one unit (a second key space: two keys, not one).
constexpr const char* kUnitLock = "SELECT pg_advisory_xact_lock(7468202, hashtext($1))";
// The server's clock, in milliseconds since 1970: asked along with every transaction, ping and
// new connection.
constexpr const char* kClock = "SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint";

std::chrono::milliseconds left(Clock::time_point until)
{
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()), std::chrono::milliseconds{0});
}

// Waits until the socket is ready for the events, or has failed; false when the time ran out.
bool waitFor(int socket, short events, Clock::time_point until)
{
    for (;;) {
        pollfd ready{socket, events, 0};
        const int count = ::poll(&ready, 1, static_cast<int>(left(until).count()));
        if (count > 0 || (count < 0 && errno != EINTR))
            return true; // a failed socket: libpq's next call says what is wrong
        if (Clock::now() >= until)
            return false;
    }
}

// The parameters as libpq takes them: C strings, which end at a NUL that PostgreSQL's text
// could not hold anyway.
std::vector<const char*> textsOf(const std::vector<Engine::Value>& params)
{
    std::vector<const char*> values;
    for (const Engine::Value& param : params) {
        if (param && param->find('\0') != std::string::npos)
            throw StoreError(StoreError::Kind::Unstorable, "a text with a NUL character");
        values.push_back(param ? param->c_str() : nullptr);
    }
    return values;
}

std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> items;
    if (list.empty())
        return items;
    std::size_t from = 0;
    for (std::size_t comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1)
        items.push_back(list.substr(from, comma - from));
    items.push_back(list.substr(from));
    return items;
}

// A word another desk announced: "N:" and the unit (N bytes), then "=" and its holder when it is
// lent; none when it does not read so.
std::optional<Engine::Announced> announcedIn(std::string_view word)
{
    const std::size_t colon = word.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::size_t length = 0;
    const std::string_view rest = word.substr(colon + 1);
    for (const char digit : word.substr(0, colon)) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        length = length * 10 + static_cast<std::size_t>(digit - '0');
        if (length > rest.size())
            return std::nullopt;
    }
    if (rest.size() > length && rest[length] != '=')
        return std::nullopt;
    Engine::Announced unit{std::string(rest.substr(0, length)), std::nullopt};
    if (rest.size() > length)
        unit.holder = std::string(rest.substr(length + 1));
    return unit;
}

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

void PostgresEngine::connectIfNeeded()
{
    // A connection the server closed while it lay idle (a restart) has its end waiting to be
    // read: found now, before anything is sent on it, so nothing goes out on a dead line.
    if (m_connection && PQtransactionStatus(m_connection) == PQTRANS_IDLE) {
        for (int reads = 0; m_connection && reads < 8; ++reads) {
            pollfd readable{PQsocket(m_connection), POLLIN, 0};
            if (::poll(&readable, 1, 0) <= 0)
                break;
            if (!PQconsumeInput(m_connection))
                drop();
        }
    }
    if (m_connection && PQstatus(m_connection) != CONNECTION_OK)
        drop();
    if (!m_connection)
        connect();
}

void PostgresEngine::connect()
{
    const Deadline until = Clock::now() + m_limits.connect;
    // libpq's own word on a location it cannot read may quote it, password and all.
    const std::optional<PostgresSettings> location = readPostgresLocation(m_uri);
    if (!location)
        throw StoreError(StoreError::Kind::BadLocation, "not a PostgreSQL location libpq can read");
    // Ours first: the location's own settings, after them, win; then those Orvane insists on.
    // The hosts are taken one by one below, each with its share of the time.
    Settings settings = {{"keepalives", "1"},        {"keepalives_idle", "1"},    {"keepalives_interval", "1"},
                         {"keepalives_count", "2"},  {"tcp_user_timeout", "3000"}, {"fallback_application_name", "orvane"}};
    std::string hosts, addresses, ports;
    for (const auto& [keyword, value] : location->values) {
        if (value.empty())
            continue;
        if (keyword == "host")
            hosts = value;
        else if (keyword == "hostaddr")
            addresses = value;
        else if (keyword == "port")
            ports = value;
        else
            settings.emplace_back(keyword, value);
    }
    for (auto& setting : orvaneConnectionSettings(*location))
        settings.push_back(std::move(setting));
    if (hosts.empty() && addresses.empty())
        if (const char* fromEnvironment = std::getenv("PGHOST"))
            hosts = fromEnvironment;

    const std::vector<std::string> names = split(hosts), numeric = split(addresses), portList = split(ports);
    const std::size_t count = std::max({names.size(), numeric.size(), std::size_t{1}});
    std::string why = "no host to connect to";
    for (std::size_t i = 0; i < count; ++i) {
        const Deadline share = Clock::now() + (until - Clock::now()) / static_cast<long>(count - i);
        Host host{i < names.size() ? names[i] : "", i < numeric.size() ? numeric[i] : "",
                  portList.size() == 1 ? portList[0] : i < portList.size() ? portList[i] : ""};
        std::vector<std::string> tried{host.address};
        if (host.address.empty() && !host.name.empty() && host.name[0] != '/' && host.name[0] != '@') {
            const auto found = addressesOf(host.name, share);
            if (!found || found->empty()) {
                why = host.name + (found ? ": no such host" : ": the name lookup did not answer in time");
                continue;
            }
            tried = *found;
        }
        for (std::size_t a = 0; a < tried.size(); ++a) {
            host.address = tried[a];
            if (connectTo(settings, host, Clock::now() + (share - Clock::now()) / static_cast<long>(tried.size() - a),
                          why)) {
                if (std::exchange(m_everConnected, true))
                    m_missedWord = true;
                return;
            }
        }
    }
    throw StoreError(isTlsFailure(why) ? StoreError::Kind::Tls : StoreError::Kind::Unreachable, why);
}

bool PostgresEngine::connectTo(const Settings& settings, const Host& host, Deadline until, std::string& why)
{
    std::vector<const char*> keywords, values;
    for (const auto& [keyword, value] : settings) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    const std::pair<const char*, const std::string*> place[] = {
        {"host", &host.name}, {"hostaddr", &host.address}, {"port", &host.port}};
    for (const auto& [keyword, value] : place)
        if (!value->empty()) {
            keywords.push_back(keyword);
            values.push_back(value->c_str());
        }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // With the address given, libpq looks nothing up: every wait below is ours, and bounded.
    m_connection = PQconnectStartParams(keywords.data(), values.data(), 0);
    const std::string shown = !host.name.empty() ? host.name : !host.address.empty() ? host.address : "the server";
    auto state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (!m_connection || PQstatus(m_connection) == CONNECTION_BAD || state == PGRES_POLLING_FAILED) {
            why = m_connection ? trimmed(PQerrorMessage(m_connection)) : "out of memory";
            drop();
            return false;
        }
        if (!waitFor(PQsocket(m_connection), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, until)) {
            why = shown + ": no answer in time";
            drop();
            return false;
        }
        state = PQconnectPoll(m_connection);
    }
    try {
        setUp(until);
    } catch (const StoreError& error) {
        // Never kept half set up: it is dropped, and the next host tried.
        why = shown + ": " + error.what();
        drop();
        return false;
    }
    return true;
}

void PostgresEngine::setUp(Deadline until)
{
    PQsetnonblocking(m_connection, 1);
    // The server's notices ("already exists, skipping") are for no one at a desk.
    PQsetNoticeProcessor(m_connection, [](void*, const char*) {}, nullptr);
    // Within what the server takes: an int of milliseconds.
    const auto statementTimeout = std::clamp(m_limits.answer - kServerAnswersSooner, std::chrono::milliseconds{100},
                                             std::chrono::milliseconds{2147483647});
    const std::string setUp = "SET statement_timeout = " + std::to_string(statementTimeout.count()) + "; LISTEN " +
                              kChannel + "; " + kClock;
    const auto sent = std::chrono::system_clock::now();
    if (!PQsendQuery(m_connection, setUp.c_str()))
        lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
    flush(until, Outcome::NothingDone);
    std::string error;
    std::vector<Row> clock;
    while (PGresult* result = nextResult(until, Outcome::NothingDone)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_TUPLES_OK && PQntuples(result) == 1)
            clock = {{std::string(PQgetvalue(result, 0, 0))}};
        else if (status != PGRES_COMMAND_OK && error.empty())
            error = trimmed(PQresultErrorMessage(result));
        PQclear(result);
    }
    if (!error.empty())
        throw StoreError(StoreError::Kind::Refused, error);
    readClock(clock, sent);
}

void PostgresEngine::drop() noexcept
{
    PQfinish(m_connection);
    m_connection = nullptr;
    m_prepared.clear();
}

void PostgresEngine::lost(const std::string& what, Outcome outcome)
{
    drop();
    throw StoreError(StoreError::Kind::Unreachable, what, outcome);
}

void PostgresEngine::flush(Deadline until, Outcome outcome)
{
    for (;;) {
        const int pending = PQflush(m_connection);
        if (pending == 0)
            return;
        if (pending < 0)
            lost(trimmed(PQerrorMessage(m_connection)), outcome);
        if (!waitFor(PQsocket(m_connection), POLLIN | POLLOUT, until))
            lost("no answer in time", outcome);
        if (!PQconsumeInput(m_connection))
            lost(trimmed(PQerrorMessage(m_connection)), outcome);
    }
}

PGresult* PostgresEngine::nextResult(Deadline until, Outcome outcome)
{
    while (PQisBusy(m_connection)) {
        if (!waitFor(PQsocket(m_connection), POLLIN, until))
            lost("no answer in time", outcome);
        if (!PQconsumeInput(m_connection))
            lost(trimmed(PQerrorMessage(m_connection)), outcome);
    }
    return PQgetResult(m_connection);
}

std::vector<Engine::Row> PostgresEngine::resultsOf(Deadline until, Outcome outcome, Refusal& error)
{
    std::vector<Row> rows;
    while (PGresult* result = nextResult(until, outcome)) {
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
        } else if (status == PGRES_FATAL_ERROR && error.reason.empty()) {
            error = {trimmed(PQresultErrorMessage(result)), refusalKind(PQresultErrorField(result, PG_DIAG_SQLSTATE))};
        }
        PQclear(result);
    }
    return rows;
}

void PostgresEngine::readClock(const std::vector<Row>& rows, std::chrono::system_clock::time_point sent)
{
    const auto received = std::chrono::system_clock::now();
    if (rows.empty() || rows[0].empty() || !rows[0][0])
        return;
    const std::chrono::milliseconds server{std::stoll(*rows[0][0])};
    const auto midway = sent + (received - sent) / 2;
    m_clockOffset = server - std::chrono::duration_cast<std::chrono::milliseconds>(midway.time_since_epoch());
}

std::vector<Engine::Row> PostgresEngine::run(std::string_view sql, const std::vector<Value>& params)
{
    connectIfNeeded();
    // Sent outside a transaction, or as its COMMIT, a statement may have taken effect once it left.
    const bool commits = PQtransactionStatus(m_connection) == PQTRANS_IDLE || sql == "COMMIT";
    const Outcome once = commits ? Outcome::Unknown : Outcome::NothingDone;
    const Deadline until = Clock::now() + m_limits.answer;
    const std::vector<const char*> values = textsOf(params);
    if (!PQsendQueryParams(m_connection, std::string(sql).c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0))
        lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
    flush(until, once);
    Refusal error;
    std::vector<Row> rows = resultsOf(until, once, error);
    if (PQstatus(m_connection) != CONNECTION_OK)
        lost(error.reason.empty() ? trimmed(PQerrorMessage(m_connection)) : error.reason, once);
    if (!error.reason.empty())
        throw StoreError(error.kind, error.reason);
    return rows;
}

std::vector<std::vector<Engine::Row>> PostgresEngine::runTransaction(const std::vector<Statement>& statements)
{
    // Every parameter is checked before anything is sent.
    std::vector<std::vector<const char*>> parameters;
    for (const Statement& statement : statements)
        parameters.push_back(textsOf(statement.params));
    const std::vector<const char*> noParameters;
    connectIfNeeded();
    const Deadline until = Clock::now() + m_limits.answer;
    // Without BEGIN: what a pipeline sends before its sync is one transaction, committed at the
    // sync, or rolled back whole at the first error. Each statement is prepared once on a
    // connection, the first time in the same exchange, and only run after that.
    if (!PQenterPipelineMode(m_connection))
        lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
    std::vector<std::string_view> texts;
    for (const Statement& statement : statements)
        texts.push_back(statement.sql);
    texts.push_back(kClock);
    std::vector<std::pair<std::string, std::string>> preparing; // text, name
    std::vector<bool> prepares;                                   // what each result answers, in turn
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string text(texts[i]);
        auto known = m_prepared.find(text);
        std::string name = known != m_prepared.end() ? known->second : "orvane_" + std::to_string(++m_preparedCount);
        if (known == m_prepared.end()) {
            if (!PQsendPrepare(m_connection, name.c_str(), text.c_str(), 0, nullptr))
                lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
            preparing.emplace_back(text, name);
            prepares.push_back(true);
        }
        const std::vector<const char*>& values = i < statements.size() ? parameters[i] : noParameters;
        if (!PQsendQueryPrepared(m_connection, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0))
            lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
        prepares.push_back(false);
    }
    if (!PQpipelineSync(m_connection))
        lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
    const auto sent = std::chrono::system_clock::now();
    flush(until, Outcome::Unknown);

    std::vector<std::vector<Row>> results;
    Refusal error;
    // After an error the server rolls the whole back: then nothing was done, whatever follows.
    const auto outcome = [&] { return error.reason.empty() ? Outcome::Unknown : Outcome::NothingDone; };
    for (const bool prepare : prepares) {
        std::vector<Row> rows = resultsOf(until, outcome(), error);
        if (!prepare)
            results.push_back(std::move(rows));
    }
    PGresult* sync = nextResult(until, outcome());
    const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced || !PQexitPipelineMode(m_connection))
        lost(error.reason.empty() ? "the server's answer ended half-way" : error.reason, outcome());
    if (!error.reason.empty())
        throw StoreError(error.kind, error.reason);
    m_prepared.insert(preparing.begin(), preparing.end());
    readClock(results.back(), sent);
    results.pop_back();
    return results;
}

std::vector<Engine::Done> PostgresEngine::runTransactions(const std::vector<std::vector<Statement>>& transactions)
{
    // All in one commit first: one wait for the server's disk rather than one for each. When
    // one of them is refused, that whole commit was rolled back, and each goes alone.
    std::vector<Done> done = pipeline(transactions, false);
    if (std::any_of(done.begin(), done.end(), [](const Done& one) { return one.refused.has_value(); }))
        done = pipeline(transactions, true);
    return done;
}

std::vector<Engine::Done> PostgresEngine::pipeline(const std::vector<std::vector<Statement>>& transactions,
                                                   bool commitEach)
{
    connectIfNeeded();
    const Deadline until = Clock::now() + m_limits.answer;
    // What a pipeline sends before a sync is one transaction, committed at the sync, or rolled
    // back whole at its first error.
    // Every parameter is checked before anything is sent.
    std::vector<std::vector<const char*>> parameters;
    for (const std::vector<Statement>& statements : transactions)
        for (const Statement& statement : statements)
            parameters.push_back(textsOf(statement.params));
    if (!PQenterPipelineMode(m_connection))
        lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
    std::size_t sent = 0;
    for (const std::vector<Statement>& statements : transactions) {
        for (const Statement& statement : statements) {
            const std::vector<const char*>& values = parameters[sent++];
            if (!PQsendQueryParams(m_connection, statement.sql.c_str(), static_cast<int>(values.size()), nullptr,
                                   values.data(), nullptr, nullptr, 0))
                lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
        }
        if (commitEach && !PQpipelineSync(m_connection))
            lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
    }
    if (!commitEach && !PQpipelineSync(m_connection))
        lost(trimmed(PQerrorMessage(m_connection)), Outcome::NothingDone);
    flush(until, Outcome::Unknown);

    const auto synced = [&] {
        PGresult* sync = nextResult(until, Outcome::Unknown);
        const bool isSync = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
        PQclear(sync);
        if (!isSync)
            lost("the server's answer ended half-way", Outcome::Unknown);
    };
    std::vector<Done> done;
    Refusal error; // the first in the commit under way
    for (const std::vector<Statement>& statements : transactions) {
        Done& one = done.emplace_back();
        for (std::size_t i = 0; i < statements.size(); ++i)
            one.rows.push_back(resultsOf(until, Outcome::Unknown, error));
        if (!error.reason.empty())
            one.refused = error.reason;
        if (commitEach) {
            synced();
            error = {};
        }
    }
    if (!commitEach) {
        synced();
        // Rolled back whole: none of them was done.
        if (!error.reason.empty())
            for (Done& one : done)
                one.refused = error.reason;
    }
    if (!PQexitPipelineMode(m_connection))
        lost(trimmed(PQerrorMessage(m_connection)), Outcome::Unknown);
    return done;
}

const Engine::Dialect& PostgresEngine::dialect() const
{
    static constexpr Dialect kPostgres{"timestamp with time zone",
                                       "CURRENT_TIMESTAMP",
                                       "bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
                                       "(SELECT lastval())",
                                       {"md5(", ")"},
                                       {"(", "::timestamp AT TIME ZONE 'UTC')"},
                                       {"to_char(", " AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS')"},
                                       {"pg_notify('orvane_lending', ", ")"}};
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

std::string_view PostgresEngine::unitLock() const
{
    return kUnitLock;
}

void PostgresEngine::ping()
{
    connectIfNeeded();
    const auto sent = std::chrono::system_clock::now();
    readClock(run(kClock), sent);
}

int PostgresEngine::changeSocket() const
{
    return m_connection ? PQsocket(m_connection) : -1;
}

std::vector<Engine::Announced> PostgresEngine::takeAnnounced(bool& everyChanged)
{
    everyChanged = std::exchange(m_missedWord, false);
    std::vector<Announced> units;
    if (!m_connection)
        return units;
    const bool alive = PQconsumeInput(m_connection) != 0;
    while (PGnotify* word = PQnotifies(m_connection)) {
        if (word->be_pid != PQbackendPID(m_connection)) {
            if (auto unit = announcedIn(word->extra))
                units.push_back(std::move(*unit));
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
