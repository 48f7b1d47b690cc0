#include "store/LendingStore.h"

#include "store/Engine.h"
#include "store/Location.h"
#include "store/PostgresEngine.h"
#include "store/PostgresLocation.h"
#include "store/Schema.h"
#include "store/SqliteEngine.h"
#include "store/StoreError.h"

#include <algorithm>
#include <cctype>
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
    // The history lists the conflicts beside the loans: they are few among many transactions.
    "CREATE INDEX transactions_conflicts ON transactions (at) WHERE outcome LIKE 'conflict:%'",
};

const std::span<const std::string_view> kUpgrades[LendingStore::kSchemaVersion] = {kToVersion1, kToVersion2};

} // namespace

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

namespace {

// The reasons of the conflicts, after "conflict: " in the transactions table.
constexpr std::string_view kConflict = "conflict: ";
constexpr std::string_view kOlder = "older than the latest change of the unit";
constexpr std::string_view kClosedAnother = "lent to another student since before the scan; that loan closed";
constexpr std::string_view kTurnedAway = "turned away at the desk, available in the store";

std::string conflict(std::string_view reason)
{
    return "'" + std::string(kConflict) + std::string(reason) + "'";
}

// Every lookup by unit ($1) names both, so that the index on the key is used.
const std::string kUnit = "{key(equipment)} = {key($1)} AND equipment = $1";

// The unit $1 as the transaction finds it: its holder, when it last changed, and the time the
// transaction is applied at ($N: the scan time on the store's clock, or the present one).
std::string unitAsFound(int at)
{
    return "(SELECT (SELECT student FROM loans WHERE " + kUnit + " AND returned_at IS NULL) AS holder,"
           " (SELECT max(coalesce(returned_at, lent_at)) FROM loans WHERE " + kUnit + ") AS latest,"
           " coalesce({utc($" + std::to_string(at) + ")}, {now}) AS at) AS unit";
}

// Each transaction's decision is its row in the transactions table, made first from the unit as
// found; the changes after it follow that row. A second row for the same origin is never made,
// so a transaction sent again changes nothing and its first decision is read back.
const std::string kInsertTransaction =
    "INSERT INTO transactions (desk, equipment, student, outcome, desk_id, sequence, scanned_at) ";
const std::string kOnce = " WHERE true ON CONFLICT (desk_id, sequence) DO NOTHING RETURNING id";

// $1 unit, $2 student, $3 desk, $4 desk id, $5 sequence, $6 scanned at, $7 decided by, $8 applied at.
const std::string kDecideLend =
    kInsertTransaction + "SELECT CAST($3 AS text), CAST($1 AS text), CAST($2 AS text), CASE"
    " WHEN CAST($7 AS text) <> 'store' AND unit.latest > unit.at THEN " + conflict(kOlder) +
    " WHEN unit.holder IS NULL AND $7 = 'refused' THEN " + conflict(kTurnedAway) +
    " WHEN unit.holder IS NULL THEN 'lent'"
    " WHEN unit.holder = $2 THEN 'already lent to this student'"
    " WHEN $7 = 'done' THEN " + conflict(kClosedAnother) +
    " ELSE 'lent to another student' END, CAST($4 AS text), CAST($5 AS bigint), {utc($6)} FROM " + unitAsFound(8) + kOnce;
// $1 unit, $2 desk, $3 applied at.
const std::string kCloseAnothersLoan =
    "UPDATE loans SET returned_at = coalesce({utc($3)}, {now}), returned_desk = $2, closed_by = {inserted} WHERE " + kUnit +
    " AND returned_at IS NULL AND EXISTS (SELECT 1 FROM transactions WHERE id = {inserted} AND outcome = " +
    conflict(kClosedAnother) + ")";
// $1 unit, $2 student, $3 desk, $4 applied at.
const std::string kOpenLoan =
    "INSERT INTO loans (equipment, student, lent_desk, lent_at) SELECT CAST($1 AS text), CAST($2 AS text),"
    " CAST($3 AS text), coalesce({utc($4)}, {now}) FROM transactions WHERE id = {inserted} AND outcome IN ('lent', " +
    conflict(kClosedAnother) + ")";

// $1 unit, $2 desk, $3 desk id, $4 sequence, $5 scanned at, $6 decided by, $7 applied at.
const std::string kDecideReturn =
    kInsertTransaction + "SELECT CAST($2 AS text), CAST($1 AS text), CASE WHEN decided.outcome = 'returned'"
    " THEN decided.holder END, decided.outcome, CAST($3 AS text), CAST($4 AS bigint), {utc($5)} FROM (SELECT unit.holder,"
    " CASE WHEN CAST($6 AS text) <> 'store' AND unit.latest > unit.at THEN " + conflict(kOlder) +
    " WHEN unit.holder IS NULL THEN 'not lent' ELSE 'returned' END AS outcome FROM " + unitAsFound(7) + ") AS decided" +
    kOnce;
// $1 unit, $2 desk, $3 applied at.
const std::string kCloseLoan =
    "UPDATE loans SET returned_at = coalesce({utc($3)}, {now}), returned_desk = $2 WHERE " + kUnit +
    " AND returned_at IS NULL AND EXISTS (SELECT 1 FROM transactions WHERE id = {inserted} AND outcome = 'returned')";

// $1 unit, $2 student, $3 desk, $4 desk id, $5 sequence, $6 scanned at.
const std::string kRecordNotFound = kInsertTransaction +
                                    "SELECT CAST($3 AS text), CAST($1 AS text), CAST($2 AS text), 'not found',"
                                    " CAST($4 AS text), CAST($5 AS bigint), {utc($6)}" + kOnce;

// What the other desks hear when the unit changed hands: its length in bytes, the unit, and
// "=" and its holder now when it is lent. A word longer than NOTIFY carries goes empty, which
// they read as "any unit may have changed". $1 unit.
const std::string kAnnounce =
    "SELECT {notify(CASE WHEN octet_length(word.said) < 8000 THEN word.said ELSE '' END)} FROM"
    " (SELECT octet_length(CAST($1 AS text)) || ':' || CAST($1 AS text) || coalesce('=' || (SELECT student FROM loans"
    " WHERE " + kUnit + " AND returned_at IS NULL), '') AS said FROM transactions WHERE id = {inserted}"
    " AND outcome IN ('lent', 'returned', " + conflict(kClosedAnother) + ")) AS word";

// The decision, made now or at the first sending, and the unit's holder now. $1 unit, $2 desk id, $3 sequence.
const std::string kDecision =
    "SELECT outcome, student, (SELECT student FROM loans WHERE " + kUnit + " AND returned_at IS NULL)"
    " FROM transactions WHERE id = {inserted} OR (desk_id = $2 AND sequence = $3)";

// A transaction's origin as the statements take it.
struct Origin {
    Engine::Value deskId, sequence, scannedAt;
    Engine::Value decidedBy = "store";
    Engine::Value appliedAt; // none: now
};

Origin originOf(const ScanOrigin* origin)
{
    Origin taken;
    if (!origin)
        return taken;
    taken.deskId = origin->deskId;
    taken.sequence = std::to_string(origin->sequence);
    taken.scannedAt = utcText(origin->scannedAt + origin->clockOffset);
    if (origin->decidedBy != DecidedBy::Store) {
        taken.decidedBy = origin->decidedBy == DecidedBy::DeskDone ? "done" : "refused";
        taken.appliedAt = taken.scannedAt;
    }
    return taken;
}

// The reason of a conflict; none for any other outcome.
std::optional<std::string> reasonIn(const std::string& outcome)
{
    if (!outcome.starts_with(kConflict))
        return std::nullopt;
    return outcome.substr(kConflict.size());
}

// The unit taken for this transaction alone, then its decision and the changes that follow it,
// what the other desks are told, and the decision read back: one exchange with a server.
std::vector<Engine::Statement> program(Engine& engine, const std::string& equipment, std::vector<Engine::Statement> steps,
                                       const Origin& taken)
{
    std::vector<Engine::Statement> statements;
    if (!engine.unitLock().empty())
        statements.push_back({std::string(engine.unitLock()), {equipment}});
    for (Engine::Statement& step : steps)
        statements.push_back({inDialect(step.sql, engine.dialect()), std::move(step.params), step.givesInserted});
    if (engine.othersListen())
        statements.push_back({inDialect(kAnnounce, engine.dialect()), {equipment}});
    statements.push_back({inDialect(kDecision, engine.dialect()), {equipment, taken.deskId, taken.sequence}});
    return statements;
}

Engine::Row decisionIn(const std::vector<std::vector<Engine::Row>>& results, const std::string& equipment)
{
    const std::vector<Engine::Row>& decided = results.back();
    if (decided.empty() || !decided[0][0])
        throw StoreError(StoreError::Kind::Refused, "the store kept no decision for " + equipment);
    return decided[0];
}

std::vector<Engine::Statement> lendSteps(const std::string& equipment, const std::string& student, const std::string& desk,
                                         const Origin& taken)
{
    return {{kDecideLend,
             {equipment, student, desk, taken.deskId, taken.sequence, taken.scannedAt, taken.decidedBy, taken.appliedAt},
             true},
            {kCloseAnothersLoan, {equipment, desk, taken.appliedAt}},
            {kOpenLoan, {equipment, student, desk, taken.appliedAt}}};
}

std::vector<Engine::Statement> returnSteps(const std::string& equipment, const std::string& desk, const Origin& taken)
{
    return {{kDecideReturn,
             {equipment, desk, taken.deskId, taken.sequence, taken.scannedAt, taken.decidedBy, taken.appliedAt},
             true},
            {kCloseLoan, {equipment, desk, taken.appliedAt}}};
}

LendResult lendResultOf(const Engine::Row& decided, const std::string& student)
{
    const std::string& outcome = *decided[0];
    const std::optional<std::string> conflict = reasonIn(outcome);
    if (outcome == "lent" || conflict == kClosedAnother)
        return {LendOutcome::Lent, student, conflict};
    // Nothing changed hands: the unit as it is now.
    const Engine::Value& holder = decided[2];
    if (!holder)
        return {LendOutcome::NotLent, {}, conflict};
    return {*holder == student ? LendOutcome::AlreadyLentToStudent : LendOutcome::LentToAnother, *holder, conflict};
}

ReturnResult returnResultOf(const Engine::Row& decided)
{
    if (*decided[0] == "returned")
        return {true, decided[1].value_or(""), {}};
    return {false, {}, reasonIn(*decided[0])};
}

} // namespace

std::string inDialect(std::string_view sql, const Engine::Dialect& dialect)
{
    std::string text(sql);
    const std::pair<std::string_view, std::string_view> words[] = {
        {"{timestamp}", dialect.timestamp}, {"{now}", dialect.now}, {"{serial}", dialect.serial},
        {"{inserted}", dialect.inserted}};
    for (const auto& [word, spelling] : words)
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + spelling.size()))
            text.replace(at, word.size(), spelling);
    const std::pair<std::string_view, Engine::Wrap> wraps[] = {
        {"{key(", dialect.key}, {"{utc(", dialect.utc}, {"{text(", dialect.text}, {"{notify(", dialect.notify}};
    for (const auto& [opening, wrap] : wraps)
        for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at)) {
            const std::size_t closing = text.find(")}", at);
            text.replace(closing, 2, wrap.after);
            text.replace(at, opening.size(), wrap.before);
        }
    return text;
}

LendingStore::LendingStore(std::string location, std::string desk)
    : m_location(std::move(location)), m_shownLocation(store::shownLocation(m_location)), m_desk(std::move(desk))
{
}

LendingStore::~LendingStore() = default;

void LendingStore::open()
{
    ready();
}

bool LendingStore::overNetwork() const
{
    return isPostgresLocation(m_location);
}

std::unique_ptr<LendingStore> LendingStore::sameLocation() const
{
    auto twin = std::make_unique<LendingStore>(m_location, m_desk);
    twin->setWaitLimits(m_limits);
    return twin;
}

std::unique_ptr<Engine> openEngine(const std::string& location)
{
    if (isPostgresLocation(location))
        return std::make_unique<PostgresEngine>(location);
    return std::make_unique<SqliteEngine>(location);
}

Engine& LendingStore::ready()
{
    if (!m_engine) {
        m_engine = openEngine(m_location);
        m_engine->setWaitLimits(m_limits);
    }
    if (!m_schemaReady) {
        setUpSchema();
        m_schemaReady = true;
    }
    return *m_engine;
}

int schemaVersionOf(const std::vector<Engine::Row>& rows)
{
    // One row, a whole number Orvane wrote: anything else was made by hand.
    const bool whole = rows.size() == 1 && rows[0].size() == 1 && rows[0][0] && !rows[0][0]->empty() &&
                       rows[0][0]->size() <= 4 &&
                       std::all_of(rows[0][0]->begin(), rows[0][0]->end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    const int version = whole ? std::stoi(*rows[0][0]) : 0;
    if (version < 1)
        throw StoreError(StoreError::Kind::Damaged, "the schema's version record (orvane_schema) is not one Orvane wrote");
    return version;
}

namespace {

void refuseNewer(int version)
{
    if (version > LendingStore::kSchemaVersion)
        throw StoreError(StoreError::Kind::NewerSchema, "schema version " + std::to_string(version) +
                                                            ", this Orvane knows up to " +
                                                            std::to_string(LendingStore::kSchemaVersion));
}

} // namespace

int upgradeSchema(Engine& engine)
{
    engine.lockSchema();
    engine.run("CREATE TABLE IF NOT EXISTS orvane_schema (version integer NOT NULL)");
    const auto rows = engine.run("SELECT version FROM orvane_schema");
    const int version = rows.empty() ? 0 : schemaVersionOf(rows);
    refuseNewer(version);
    for (int step = version; step < LendingStore::kSchemaVersion; ++step)
        for (const std::string_view sql : kUpgrades[step])
            engine.run(inDialect(sql, engine.dialect()));
    if (rows.empty())
        engine.run("INSERT INTO orvane_schema (version) VALUES ($1)", {std::to_string(LendingStore::kSchemaVersion)});
    else if (version != LendingStore::kSchemaVersion)
        engine.run("UPDATE orvane_schema SET version = $1", {std::to_string(LendingStore::kSchemaVersion)});
    return LendingStore::kSchemaVersion;
}

void checkPostgresSchema(Engine& engine, const std::string& shownLocation)
{
    // Asked without touching what is missing or out of reach, which would fail the statement.
    const std::string schema = kPostgresSchema;
    const auto state = engine.run("SELECT CASE WHEN n.oid IS NULL THEN 'none' "
                                  "WHEN NOT has_schema_privilege(n.oid, 'USAGE') THEN 'no rights' "
                                  "WHEN to_regclass('" + schema + ".orvane_schema') IS NULL THEN 'none' "
                                  "WHEN NOT has_table_privilege('" + schema + ".orvane_schema', 'SELECT') THEN 'no rights' "
                                  "ELSE 'ready' END, quote_ident(current_user) "
                                  "FROM (SELECT 1) AS one LEFT JOIN pg_namespace n ON n.nspname = '" + schema + "'");
    const std::string setUp = "run as the store's owner: orvane --store '" + shownLocation + "' --set-up-store ";
    if (state[0][0] == "none")
        throw StoreError(StoreError::Kind::NotSetUp, "no Orvane store in this database; " + setUp + "DESK_ROLE");
    if (state[0][0] == "no rights")
        throw StoreError(StoreError::Kind::NotSetUp, "the role " + *state[0][1] + " has not been given a desk's rights; " +
                                                         setUp + *state[0][1]);
    const int version = schemaVersionOf(engine.run("SELECT version FROM " + schema + ".orvane_schema"));
    refuseNewer(version);
    if (version < LendingStore::kSchemaVersion)
        throw StoreError(StoreError::Kind::OlderSchema, "schema version " + std::to_string(version) + ", this Orvane needs " +
                                                            std::to_string(LendingStore::kSchemaVersion) + "; " + setUp +
                                                            "DESK_ROLE");
}

void LendingStore::setUpSchema()
{
    Engine& engine = *m_engine;
    // Desks never change a shared database's schema: its owner sets it up (StoreSetUp.h). A
    // desk's own SQLite file is created and upgraded by the desk.
    if (isPostgresLocation(m_location)) {
        checkPostgresSchema(engine, m_shownLocation);
        return;
    }
    engine.beginWrite();
    try {
        upgradeSchema(engine);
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

LendResult LendingStore::lend(const std::string& equipment, const std::string& student, const ScanOrigin* origin)
{
    Engine& engine = ready();
    const Origin taken = originOf(origin);
    const auto results = engine.runTransaction(program(engine, equipment, lendSteps(equipment, student, m_desk, taken), taken));
    return lendResultOf(decisionIn(results, equipment), student);
}

ReturnResult LendingStore::giveBack(const std::string& equipment, const ScanOrigin* origin)
{
    Engine& engine = ready();
    const Origin taken = originOf(origin);
    const auto results = engine.runTransaction(program(engine, equipment, returnSteps(equipment, m_desk, taken), taken));
    return returnResultOf(decisionIn(results, equipment));
}

void LendingStore::recordNotFound(const std::string& equipment, const std::optional<std::string>& student,
                                  const ScanOrigin* origin)
{
    const Origin taken = originOf(origin);
    Engine& engine = ready();
    engine.runTransaction({{inDialect(kRecordNotFound, engine.dialect()),
                            {equipment, student, m_desk, taken.deskId, taken.sequence, taken.scannedAt}}});
}

std::vector<SendResult> LendingStore::sendAll(const std::vector<Sending>& sendings)
{
    Engine& engine = ready();
    std::vector<std::vector<Engine::Statement>> transactions;
    for (const Sending& sending : sendings) {
        const Origin taken = originOf(&sending.origin);
        switch (sending.kind) {
        case Sending::Kind::Lend:
            transactions.push_back(program(engine, sending.equipment,
                                           lendSteps(sending.equipment, sending.student.value_or(""), m_desk, taken),
                                           taken));
            break;
        case Sending::Kind::Return:
            transactions.push_back(program(engine, sending.equipment, returnSteps(sending.equipment, m_desk, taken), taken));
            break;
        case Sending::Kind::NotFound:
            transactions.push_back({{inDialect(kRecordNotFound, engine.dialect()),
                                     {sending.equipment, sending.student, m_desk, taken.deskId, taken.sequence,
                                      taken.scannedAt}}});
            break;
        }
    }
    const std::vector<Engine::Done> done = engine.runTransactions(transactions);
    std::vector<SendResult> results(done.size());
    for (std::size_t i = 0; i < done.size(); ++i) {
        if (done[i].refused) {
            results[i].refused = done[i].refused;
            continue;
        }
        try {
            if (sendings[i].kind == Sending::Kind::Lend)
                results[i].lent = lendResultOf(decisionIn(done[i].rows, sendings[i].equipment),
                                               sendings[i].student.value_or(""));
            else if (sendings[i].kind == Sending::Kind::Return)
                results[i].returned = returnResultOf(decisionIn(done[i].rows, sendings[i].equipment));
        } catch (const StoreError& error) {
            results[i].refused = error.what();
        }
    }
    return results;
}

void LendingStore::setWaitLimits(const WaitLimits& limits)
{
    m_limits = limits;
    if (m_engine)
        m_engine->setWaitLimits(limits);
}

void LendingStore::ping()
{
    ready().ping();
}

std::optional<std::chrono::milliseconds> LendingStore::clockOffset() const
{
    return m_engine ? m_engine->clockOffset() : std::nullopt;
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
    std::vector<Engine::Announced> announced = m_engine->takeAnnounced(changes.everyUnit);
    if (changes.everyUnit)
        return changes;
    for (Engine::Announced& unit : announced)
        changes.units.push_back({std::move(unit.equipment), std::move(unit.holder)});
    return changes;
}

} // namespace store
