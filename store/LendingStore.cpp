#include "store/LendingStore.h"

#include "store/Engine.h"
#include "store/PostgresEngine.h"
#include "store/SqliteEngine.h"
#include "store/StoreError.h"

#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>

namespace store {

namespace {

// Each step brings the schema from the version before it to the next, in the same SQL for both
// engines but for the words in braces (Engine::Dialect).
constexpr std::string_view kToVersion1[] = {
    // A lend opens a loan, its return closes it: the open ones are the lending state, and the
    // closed ones say who held which unit when.
    "CREATE TABLE loans ("
    " equipment text NOT NULL,"
    " student text NOT NULL,"
    " lent_at {timestamp} NOT NULL DEFAULT {now},"
    " lent_desk text NOT NULL,"
    " returned_at {timestamp},"
    " returned_desk text)",
    // At most one open loan per unit: the store, not a desk, decides who gets it.
    "CREATE UNIQUE INDEX loans_open ON loans (equipment) WHERE returned_at IS NULL",
    "CREATE INDEX loans_by_unit ON loans (equipment, lent_at)",
    // Every transaction of every desk, whatever its outcome.
    "CREATE TABLE transactions ("
    " id {serial},"
    " at {timestamp} NOT NULL DEFAULT {now},"
    " desk text NOT NULL,"
    " equipment text NOT NULL,"
    " student text,"
    " outcome text NOT NULL)",
};

constexpr std::string_view kToVersion2[] = {
    // IDs of any length: the indexes hold a key of the text, so every lookup names both.
    "DROP INDEX loans_open",
    "CREATE UNIQUE INDEX loans_open ON loans ({key(equipment)}) WHERE returned_at IS NULL",
    "DROP INDEX loans_by_unit",
    "CREATE INDEX loans_by_unit ON loans ({key(equipment)}, lent_at)",
    // The history's questions: what a student had, and what has been out longest.
    "CREATE INDEX loans_by_student ON loans ({key(student)}, lent_at)",
    "CREATE INDEX loans_open_by_age ON loans (lent_at) WHERE returned_at IS NULL",
    // A loan closed not by a return but by a later lend of the unit at a counter: that
    // lend's transaction.
    "ALTER TABLE loans ADD COLUMN closed_by bigint",
    // Which desk's which scan a transaction was, so that one sent again takes effect once,
    // and when it was scanned, which may be well before it reached the store.
    "ALTER TABLE transactions ADD COLUMN desk_id text",
    "ALTER TABLE transactions ADD COLUMN sequence bigint",
    "ALTER TABLE transactions ADD COLUMN scanned_at {timestamp}",
    "CREATE UNIQUE INDEX transactions_by_origin ON transactions (desk_id, sequence)",
};

const std::span<const std::string_view> kUpgrades[LendingStore::kSchemaVersion] = {kToVersion1, kToVersion2};

// A point in time as {utc(X)} reads it.
std::string utcText(std::chrono::system_clock::time_point at)
{
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count();
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000 - (millis % 1000 < 0));
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>((millis % 1000 + 1000) % 1000));
    return text;
}

// Who holds the unit now; none while it is available.
std::optional<std::string> holderOf(Engine& engine, const std::string& equipment)
{
    auto rows = engine.run(inDialect("SELECT student FROM loans "
                                     "WHERE {key(equipment)} = {key($1)} AND equipment = $1 AND returned_at IS NULL",
                                     engine.dialect()),
                           {equipment});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows[0][0]);
}

} // namespace

std::string inDialect(std::string_view sql, const Engine::Dialect& dialect)
{
    std::string text(sql);
    const std::pair<std::string_view, std::string_view> words[] = {
        {"{timestamp}", dialect.timestamp}, {"{now}", dialect.now}, {"{serial}", dialect.serial}};
    for (const auto& [word, spelling] : words)
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + spelling.size()))
            text.replace(at, word.size(), spelling);
    const std::pair<std::string_view, Engine::Wrap> wraps[] = {
        {"{key(", dialect.key}, {"{utc(", dialect.utc}, {"{text(", dialect.text}};
    for (const auto& [opening, wrap] : wraps)
        for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
            const std::size_t closing = text.find(")}", at);
            text.replace(closing, 2, wrap.after);
            text.replace(at, opening.size(), wrap.before);
        }
    return text;
}

bool isPostgresLocation(const std::string& location)
{
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string withoutPassword(const std::string& location)
{
    return isPostgresLocation(location) ? postgresWithoutPassword(location) : location;
}

LendingStore::LendingStore(std::string location, std::string desk)
    : m_location(std::move(location)), m_shownLocation(withoutPassword(m_location)), m_desk(std::move(desk))
{
}

LendingStore::~LendingStore() = default;

void LendingStore::open()
{
    ready();
}

void LendingStore::ping()
{
    ready().run("SELECT 1");
}

bool LendingStore::overNetwork() const
{
    return isPostgresLocation(m_location);
}

std::unique_ptr<LendingStore> LendingStore::sameLocation() const
{
    return std::make_unique<LendingStore>(m_location, m_desk);
}

std::unique_ptr<Engine> openEngine(const std::string& location)
{
    if (isPostgresLocation(location))
        return std::make_unique<PostgresEngine>(location);
    return std::make_unique<SqliteEngine>(location);
}

Engine& LendingStore::ready()
{
    if (!m_engine)
        m_engine = openEngine(m_location);
    if (!m_schemaReady) {
        setUpSchema();
        m_schemaReady = true;
    }
    return *m_engine;
}

template <typename Work>
auto LendingStore::inWriteTransaction(Work work)
{
    Engine& engine = ready();
    engine.beginWrite();
    try {
        auto result = work(engine);
        engine.commit();
        return result;
    } catch (...) {
        engine.rollback();
        throw;
    }
}

void LendingStore::setUpSchema()
{
    Engine& engine = *m_engine;
    engine.beginWrite();
    try {
        engine.lockSchema();
        engine.run("CREATE TABLE IF NOT EXISTS orvane_schema (version integer NOT NULL)");
        const auto rows = engine.run("SELECT version FROM orvane_schema");
        const int version = rows.empty() || !rows[0][0] ? 0 : std::stoi(*rows[0][0]);
        if (version > kSchemaVersion)
            throw StoreError(StoreError::Kind::NewerSchema,
                             "schema version " + std::to_string(version) + ", this Orvane knows up to " +
                                 std::to_string(kSchemaVersion));
        for (int step = version; step < kSchemaVersion; ++step)
            for (const std::string_view sql : kUpgrades[step])
                engine.run(inDialect(sql, engine.dialect()));
        if (rows.empty())
            engine.run("INSERT INTO orvane_schema (version) VALUES ($1)", {std::to_string(kSchemaVersion)});
        else if (version != kSchemaVersion)
            engine.run("UPDATE orvane_schema SET version = $1", {std::to_string(kSchemaVersion)});
        engine.commit();
    } catch (...) {
        engine.rollback();
        throw;
    }
}

std::vector<Holding> LendingStore::holdings()
{
    std::vector<Holding> held;
    for (auto& row : ready().run("SELECT equipment, student FROM loans WHERE returned_at IS NULL"))
        held.push_back({std::move(*row[0]), std::move(*row[1])});
    return held;
}

void LendingStore::record(const std::string& equipment, const std::optional<std::string>& student, const char* outcome,
                          const ScanOrigin* origin)
{
    Engine::Value deskId, sequence, scannedAt;
    if (origin) {
        deskId = origin->deskId;
        sequence = std::to_string(origin->sequence);
        scannedAt = utcText(origin->scannedAt + origin->clockOffset);
    }
    m_engine->run(inDialect("INSERT INTO transactions (desk, equipment, student, outcome, desk_id, sequence, scanned_at) "
                            "VALUES ($1, $2, $3, $4, $5, $6, {utc($7)})",
                            m_engine->dialect()),
                  {m_desk, equipment, student, std::string(outcome), deskId, sequence, scannedAt});
}

LendResult LendingStore::lend(const std::string& equipment, const std::string& student, const ScanOrigin* origin)
{
    return inWriteTransaction([&](Engine& engine) {
        LendResult result;
        for (;;) {
            if (!engine.run("INSERT INTO loans (equipment, student, lent_desk) VALUES ($1, $2, $3) "
                            "ON CONFLICT DO NOTHING RETURNING student",
                            {equipment, student, m_desk})
                     .empty()) {
                result = {LendOutcome::Lent, student, {}};
                break;
            }
            // None when the holder's loan was closed since the insert: then it is free again.
            if (auto holder = holderOf(engine, equipment)) {
                result.holder = std::move(*holder);
                result.outcome = result.holder == student ? LendOutcome::AlreadyLentToStudent : LendOutcome::LentToAnother;
                break;
            }
        }
        static constexpr const char* kOutcomes[] = {"lent", "already lent to this student", "lent to another student"};
        record(equipment, student, kOutcomes[static_cast<int>(result.outcome)], origin);
        if (result.outcome == LendOutcome::Lent)
            engine.announce(equipment);
        return result;
    });
}

ReturnResult LendingStore::giveBack(const std::string& equipment, const ScanOrigin* origin)
{
    return inWriteTransaction([&](Engine& engine) {
        const auto closed = engine.run(inDialect("UPDATE loans SET returned_at = {now}, returned_desk = $2 "
                                                 "WHERE {key(equipment)} = {key($1)} AND equipment = $1 "
                                                 "AND returned_at IS NULL RETURNING student",
                                                 engine.dialect()),
                                       {equipment, m_desk});
        if (closed.empty()) {
            record(equipment, std::nullopt, "not lent", origin);
            return ReturnResult{false, {}, {}};
        }
        record(equipment, *closed[0][0], "returned", origin);
        engine.announce(equipment);
        return ReturnResult{true, *closed[0][0], {}};
    });
}

void LendingStore::recordNotFound(const std::string& equipment, const std::optional<std::string>& student,
                                  const ScanOrigin* origin)
{
    inWriteTransaction([&](Engine&) {
        record(equipment, student, "not found", origin);
        return 0;
    });
}

int LendingStore::changeSocket() const
{
    return m_engine ? m_engine->changeSocket() : -1;
}

Changes LendingStore::takeChanges()
{
    Changes changes;
    if (!m_engine || !m_schemaReady)
        return changes;
    const std::vector<std::string> announced = m_engine->takeAnnounced(changes.everyUnit);
    if (changes.everyUnit)
        return changes;
    for (const std::string& equipment : announced)
        changes.units.push_back({equipment, holderOf(*m_engine, equipment)});
    return changes;
}

} // namespace store
