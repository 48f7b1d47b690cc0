#include "store/LendingStore.h"

#include "store/Engine.h"
#include "store/PostgresEngine.h"
#include "store/SqliteEngine.h"
#include "store/StoreError.h"

#include <array>
#include <string_view>

namespace store {

namespace {

// Each step brings the schema from its index to the next version, in the same SQL for both
// engines but for the words in braces (Engine::Dialect).
constexpr std::array<std::string_view, 4> kToVersion1 = {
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

const std::array<const std::array<std::string_view, 4>*, LendingStore::kSchemaVersion> kUpgrades = {&kToVersion1};

// Who holds the unit now; none while it is available.
std::optional<std::string> holderOf(Engine& engine, const std::string& equipment)
{
    auto rows = engine.run("SELECT student FROM loans WHERE equipment = $1 AND returned_at IS NULL", {equipment});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows[0][0]);
}

std::string inDialect(std::string_view sql, const Engine::Dialect& dialect)
{
    std::string text(sql);
    const std::pair<std::string_view, std::string_view> words[] = {
        {"{timestamp}", dialect.timestamp}, {"{now}", dialect.now}, {"{serial}", dialect.serial}};
    for (const auto& [word, spelling] : words)
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + spelling.size()))
            text.replace(at, word.size(), spelling);
    return text;
}

} // namespace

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
            for (const std::string_view sql : *kUpgrades[step])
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

void LendingStore::record(const std::string& equipment, const std::optional<std::string>& student, const char* outcome)
{
    m_engine->run("INSERT INTO transactions (desk, equipment, student, outcome) VALUES ($1, $2, $3, $4)",
                  {m_desk, equipment, student, std::string(outcome)});
}

LendResult LendingStore::lend(const std::string& equipment, const std::string& student)
{
    return inWriteTransaction([&](Engine& engine) {
        LendResult result;
        for (;;) {
            if (!engine.run("INSERT INTO loans (equipment, student, lent_desk) VALUES ($1, $2, $3) "
                            "ON CONFLICT DO NOTHING RETURNING student",
                            {equipment, student, m_desk})
                     .empty()) {
                result = {LendOutcome::Lent, student};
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
        record(equipment, student, kOutcomes[static_cast<int>(result.outcome)]);
        if (result.outcome == LendOutcome::Lent)
            engine.announce(equipment);
        return result;
    });
}

ReturnResult LendingStore::giveBack(const std::string& equipment)
{
    return inWriteTransaction([&](Engine& engine) {
        const auto closed = engine.run(inDialect("UPDATE loans SET returned_at = {now}, returned_desk = $2 "
                                                 "WHERE equipment = $1 AND returned_at IS NULL RETURNING student",
                                                 engine.dialect()),
                                       {equipment, m_desk});
        if (closed.empty()) {
            record(equipment, std::nullopt, "not lent");
            return ReturnResult{false, {}};
        }
        record(equipment, *closed[0][0], "returned");
        engine.announce(equipment);
        return ReturnResult{true, *closed[0][0]};
    });
}

void LendingStore::recordNotFound(const std::string& equipment, const std::optional<std::string>& student)
{
    inWriteTransaction([&](Engine&) {
        record(equipment, student, "not found");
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
