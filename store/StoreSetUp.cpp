#include "store/StoreSetUp.h"

#include "store/Engine.h"
#include "store/Location.h"
#include "store/PostgresLocation.h"
#include "store/Schema.h"
#include "store/StoreError.h"

namespace store {

namespace {

const std::string kSchema = kPostgresSchema;

// The tables an older Orvane made in "public", moved into the schema with all they hold; only
// where the schema has no store yet, and "public" has one (its version table says so).
void moveFromPublic(Engine& engine)
{
    if (engine.run("SELECT to_regclass('" + kSchema + ".orvane_schema') IS NULL "
                   "AND to_regclass('public.orvane_schema') IS NOT NULL")[0][0] != "t")
        return;
    for (const char* table : {"orvane_schema", "loans", "transactions"})
        engine.run(std::string("ALTER TABLE public.") + table + " SET SCHEMA " + kSchema);
}

void grantDesk(Engine& engine, const std::string& role)
{
    const auto found = engine.run("SELECT quote_ident(rolname), rolsuper OR rolbypassrls, "
                                  "pg_has_role(rolname, current_user, 'MEMBER') FROM pg_roles WHERE rolname = $1",
                                  {role});
    if (found.empty())
        throw StoreError(StoreError::Kind::Refused, "no role named " + role);
    if (found[0][1] == "t")
        throw StoreError(StoreError::Kind::Refused, role + " is a superuser or bypasses row security: a desk role must not be");
    if (found[0][2] == "t")
        throw StoreError(StoreError::Kind::Refused,
                         role + " is the store's owner or a member of its role: a desk role must be a role of its own");
    const std::string desk = *found[0][0];
    const std::string statements[] = {
        "REVOKE ALL ON SCHEMA " + kSchema + " FROM " + desk,
        "REVOKE ALL ON ALL TABLES IN SCHEMA " + kSchema + " FROM " + desk,
        "REVOKE ALL ON ALL SEQUENCES IN SCHEMA " + kSchema + " FROM " + desk,
        "GRANT USAGE ON SCHEMA " + kSchema + " TO " + desk,
        "GRANT SELECT, INSERT ON " + kSchema + ".loans, " + kSchema + ".transactions TO " + desk,
        // A return, and a loan closed by a later lend; nothing else of a loan ever changes.
        "GRANT UPDATE (returned_at, returned_desk, closed_by) ON " + kSchema + ".loans TO " + desk,
        "GRANT SELECT ON " + kSchema + ".orvane_schema TO " + desk,
        // A transaction finds its own row by lastval(), which reads the numbering; SELECT lets
        // it read, not take numbers.
        "GRANT SELECT ON SEQUENCE " + kSchema + ".transactions_id_seq TO " + desk,
    };
    for (const std::string& statement : statements)
        engine.run(statement);
}

} // namespace

int setUpStore(const std::string& location, const std::string& deskRole)
{
    checkLocation(location);
    const bool postgres = isPostgresLocation(location);
    if (!postgres && !deskRole.empty())
        throw StoreError(StoreError::Kind::BadLocation,
                         "an SQLite file is its desk's own and takes no desk role; roles are for PostgreSQL");
    const std::unique_ptr<Engine> engine = openEngine(location);
    engine->beginWrite();
    try {
        if (postgres) {
            engine->lockSchema();
            engine->run("CREATE SCHEMA IF NOT EXISTS " + kSchema);
            moveFromPublic(*engine);
        }
        const int version = upgradeSchema(*engine);
        if (!deskRole.empty())
            grantDesk(*engine, deskRole);
        engine->commit();
        return version;
    } catch (...) {
        engine->rollback();
        throw;
    }
}

} // namespace store
