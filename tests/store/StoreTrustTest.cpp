// A store an administrator can trust: set up by its owner apart from the desks, a desk role that
// can do no more than a desk does, no secret shown, UTF-8 always, private files.
#include "store/LendingStore.h"
#include "store/Location.h"
#include "store/PostgresEngine.h"
#include "store/PostgresLocation.h"
#include "store/SqliteLocation.h"
#include "store/StoreError.h"
#include "store/StoreSetUp.h"
#include "tests/support/StoreEngines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using store::LendingStore;
using store::LendOutcome;
using store::StoreError;
using testing_support::postgresServer;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<store::Engine::Row>;

// The kind of StoreError the work throws; fails the test when it throws none.
std::optional<StoreError::Kind> refusal(const std::function<void()>& work, std::string* reason = nullptr)
{
    try {
        work();
    } catch (const StoreError& error) {
        if (reason)
            *reason = error.what();
        return error.kind();
    }
    ADD_FAILURE() << "no StoreError";
    return std::nullopt;
}

// An environment variable set for a test's span.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A database of a school's own: owned by the role lending_owner, used by desks as lending_desk.
class Roles : public ::testing::Test {
protected:
    static constexpr const char* kOwner = "lending_owner";
    static constexpr const char* kDesk = "lending_desk";

    Roles()
    {
        static const bool made = [] {
            for (const char* role : {kOwner, kDesk})
                superuser().run(std::string("CREATE ROLE ") + role + " LOGIN");
            return true;
        }();
        (void)made;
        superuser().run("ALTER DATABASE " + database + " OWNER TO " + kOwner);
    }

    static store::PostgresEngine& superuser()
    {
        static store::PostgresEngine engine(postgresServer().uri("postgres"));
        return engine;
    }

    std::string as(const std::string& role) const
    {
        return "postgresql://" + role + "@/" + database + "?host=" + postgresServer().socketFolder().string();
    }
    Rows asOwner(const std::string& sql) const { return store::PostgresEngine(as(kOwner)).run(sql); }

    std::string database = postgresServer().newDatabase();
};

TEST_F(Roles, TheDeskRoleLendsAndReturnsAndIsRefusedEverythingElse)
{
    // Rights from before the set-up, which it takes away again.
    EXPECT_EQ(store::setUpStore(as(kOwner), ""), LendingStore::kSchemaVersion);
    asOwner(std::string("GRANT ALL ON ALL TABLES IN SCHEMA orvane TO ") + kDesk);
    asOwner(std::string("GRANT CREATE ON SCHEMA orvane TO ") + kDesk);
    EXPECT_EQ(store::setUpStore(as(kOwner), kDesk), LendingStore::kSchemaVersion);
    // A schema of the desk role's own name, with tables of its own: the desk never sees them.
    store::PostgresEngine(postgresServer().uri(database)).run(std::string("CREATE SCHEMA ") + kDesk + " AUTHORIZATION " + kDesk);
    store::PostgresEngine(as(kDesk)).run(std::string("CREATE TABLE ") + kDesk +
                                         ".loans AS SELECT 'PC-9'::text AS equipment, 'decoy'::text AS student, "
                                         "NULL::timestamptz AS returned_at");

    LendingStore desk(as(kDesk), "desk A"), other(as(kDesk), "desk B");
    other.open();
    EXPECT_EQ(desk.lend("PC-1", "S1").outcome, LendOutcome::Lent);
    EXPECT_EQ(desk.lend("PC-1", "S2").outcome, LendOutcome::LentToAnother);
    EXPECT_EQ(desk.lend("PC-2", "S2").outcome, LendOutcome::Lent);
    EXPECT_TRUE(desk.giveBack("PC-1").returned);
    desk.recordNotFound("PC-404", std::nullopt);
    ASSERT_EQ(desk.holdings().size(), 1u);
    EXPECT_EQ(desk.holdings()[0].student, "S2");
    ::usleep(200 * 1000);
    EXPECT_FALSE(other.takeChanges().units.empty()) << "no word of the other desk's changes";
    EXPECT_EQ(asOwner("SELECT count(*) FROM orvane.transactions"), (Rows{{"5"}}));

    const char* refused[] = {
        "DELETE FROM orvane.transactions",
        "DELETE FROM orvane.loans",
        "TRUNCATE orvane.transactions",
        "TRUNCATE orvane.loans",
        "UPDATE orvane.transactions SET outcome = 'lent'",
        "UPDATE orvane.loans SET student = 'S9'",
        "UPDATE orvane.orvane_schema SET version = 1",
        "INSERT INTO orvane.orvane_schema VALUES (3)",
        "CREATE TABLE orvane.extra (x integer)",
        "CREATE TABLE public.extra (x integer)",
        "CREATE INDEX extra ON orvane.loans (student)",
        "ALTER TABLE orvane.loans ADD COLUMN extra integer",
        "DROP TABLE orvane.transactions",
    };
    store::PostgresEngine engine(as(kDesk));
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        std::string reason;
        EXPECT_EQ(refusal([&] { engine.run(sql); }, &reason), StoreError::Kind::Refused);
        EXPECT_TRUE(reason.find("permission denied") != std::string::npos || reason.find("must be owner") != std::string::npos)
            << reason;
    }
    EXPECT_EQ(asOwner("SELECT count(*) FROM orvane.transactions"), (Rows{{"5"}}));
    EXPECT_EQ(asOwner("SELECT to_regclass('orvane.extra') IS NULL AND to_regclass('public.extra') IS NULL"), (Rows{{"t"}}));
}

TEST_F(Roles, ARoleThatWouldHoldMoreThanADeskIsNotMadeOne)
{
    for (const char* role : {kOwner, "orvane", "nobody_here"}) {
        SCOPED_TRACE(role);
        EXPECT_EQ(refusal([&] { store::setUpStore(as(kOwner), role); }), StoreError::Kind::Refused);
    }
    // Nothing was made: the set-up is one transaction.
    EXPECT_EQ(asOwner("SELECT count(*) FROM pg_namespace WHERE nspname = 'orvane'"), (Rows{{"0"}}));
}

TEST_F(Roles, ADeskOnADatabaseNobodySetUpCreatesNothingEvenAsItsOwner)
{
    std::string reason;
    EXPECT_EQ(refusal([&] { LendingStore(as(kOwner), "desk A").open(); }, &reason), StoreError::Kind::NotSetUp);
    EXPECT_NE(reason.find("--set-up-store"), std::string::npos) << reason;
    EXPECT_EQ(refusal([&] { LendingStore(as(kOwner), "desk A").lend("PC-1", "S1"); }), StoreError::Kind::NotSetUp);
    EXPECT_EQ(asOwner("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast')"),
              (Rows{{"0"}}));
    EXPECT_EQ(asOwner("SELECT count(*) FROM pg_namespace WHERE nspname = 'orvane'"), (Rows{{"0"}}));

    // Set up, but not for this desk's role: the command to run names it.
    store::setUpStore(as(kOwner), "");
    EXPECT_EQ(refusal([&] { LendingStore(as(kDesk), "desk A").open(); }, &reason), StoreError::Kind::NotSetUp);
    EXPECT_NE(reason.find(std::string("--set-up-store ") + kDesk), std::string::npos) << reason;
}

// What orvane_schema may say that a desk must not take as this Orvane's schema.
TEST_F(Roles, AnOlderNewerOrTamperedVersionIsRefusedAndNothingIsDone)
{
    store::setUpStore(as(kOwner), kDesk);
    const std::pair<const char*, StoreError::Kind> rows[] = {
        {"UPDATE orvane.orvane_schema SET version = 1", StoreError::Kind::OlderSchema},
        {"UPDATE orvane.orvane_schema SET version = 3", StoreError::Kind::NewerSchema},
        {"UPDATE orvane.orvane_schema SET version = -2", StoreError::Kind::Damaged},
        {"INSERT INTO orvane.orvane_schema VALUES (2)", StoreError::Kind::Damaged},
        {"DELETE FROM orvane.orvane_schema", StoreError::Kind::Damaged},
    };
    for (const auto& [tampering, kind] : rows) {
        SCOPED_TRACE(tampering);
        asOwner("DELETE FROM orvane.orvane_schema");
        asOwner("INSERT INTO orvane.orvane_schema VALUES (2)");
        asOwner(tampering);
        EXPECT_EQ(refusal([&] { LendingStore(as(kDesk), "desk A").lend("PC-1", "S1"); }), kind);
    }
    EXPECT_EQ(asOwner("SELECT count(*) FROM orvane.transactions"), (Rows{{"0"}}));
}

// A store that an older Orvane made in "public", its version 1 as it was released.
TEST_F(Roles, AStoreInPublicIsMovedIntoItsSchemaWithNothingLost)
{
    for (const char* sql : {
             "CREATE TABLE public.loans (equipment text NOT NULL, student text NOT NULL, lent_at timestamp with time "
             "zone NOT NULL DEFAULT CURRENT_TIMESTAMP, lent_desk text NOT NULL, returned_at timestamp with time zone, "
             "returned_desk text)",
             "CREATE UNIQUE INDEX loans_open ON public.loans (equipment) WHERE returned_at IS NULL",
             "CREATE INDEX loans_by_unit ON public.loans (equipment, lent_at)",
             "CREATE TABLE public.transactions (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, at timestamp with "
             "time zone NOT NULL DEFAULT CURRENT_TIMESTAMP, desk text NOT NULL, equipment text NOT NULL, student text, "
             "outcome text NOT NULL)",
             "CREATE TABLE public.orvane_schema (version integer NOT NULL)",
             "INSERT INTO public.orvane_schema VALUES (1)",
             "INSERT INTO public.loans (equipment, student, lent_desk, returned_at, returned_desk) VALUES "
             "('PC-1', 'S1', 'desk A', CURRENT_TIMESTAMP, 'desk B'), ('PC-2', 'S2', 'desk A', NULL, NULL)",
             "INSERT INTO public.transactions (desk, equipment, student, outcome) VALUES ('desk A', 'PC-1', 'S1', "
             "'lent'), ('desk B', 'PC-1', 'S1', 'returned'), ('desk A', 'PC-2', 'S2', 'lent')",
         })
        asOwner(sql);
    const Rows loans = asOwner("SELECT equipment, student, lent_at::text, returned_desk FROM public.loans ORDER BY 1");
    const Rows transactions = asOwner("SELECT id::text, at::text, desk, equipment, outcome FROM public.transactions ORDER BY id");

    EXPECT_EQ(store::setUpStore(as(kOwner), kDesk), LendingStore::kSchemaVersion);
    EXPECT_EQ(asOwner("SELECT to_regclass('public.loans'), to_regclass('public.transactions'), "
                      "to_regclass('public.orvane_schema')"),
              (Rows{{std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(asOwner("SELECT equipment, student, lent_at::text, returned_desk FROM orvane.loans ORDER BY 1"), loans);
    EXPECT_EQ(asOwner("SELECT id::text, at::text, desk, equipment, outcome FROM orvane.transactions ORDER BY id"),
              transactions);

    LendingStore desk(as(kDesk), "desk C");
    ASSERT_EQ(desk.holdings().size(), 1u);
    EXPECT_EQ(desk.holdings()[0].equipment, "PC-2");
    EXPECT_EQ(desk.lend("PC-2", "S3").outcome, LendOutcome::LentToAnother);
    EXPECT_TRUE(desk.giveBack("PC-2").returned);
    // The numbering goes on where it was.
    EXPECT_EQ(asOwner("SELECT id FROM orvane.transactions WHERE desk = 'desk C' ORDER BY id"), (Rows{{"4"}, {"5"}}));
}

TEST(PostgresEncoding, TheClientEncodingIsUtf8WhateverTheEnvironmentSays)
{
    const std::string location = testing_support::newPostgresStore();
    const ScopedVariable sjis("PGCLIENTENCODING", "SJIS");
    LendingStore desk(location, "desk A");
    EXPECT_EQ(desk.lend("カメラ-1", "学生2001").outcome, LendOutcome::Lent);
    EXPECT_EQ(desk.holdings()[0].equipment, "カメラ-1");
    // In the database as UTF-8, not as Shift_JIS read as such.
    EXPECT_EQ(store::PostgresEngine(location).run("SELECT octet_length(equipment), octet_length(student) FROM loans"),
              (Rows{{"11", "10"}}));
}

// A database in another encoding: what it can hold works, what it cannot is refused whole.
TEST(PostgresEncoding, ANonUtf8DatabaseRefusesWhatItCannotHoldAndHalfWritesNothing)
{
    struct Row {
        const char* encoding;
        const char* equipment;
        bool storable;
    };
    const Row rows[] = {
        {"LATIN1", "カメラ-1", false},
        {"LATIN1", "Caméra-1", true},
        {"SQL_ASCII", "カメラ-1", true},
    };
    store::PostgresEngine superuser(postgresServer().uri("postgres"));
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.encoding) + " " + row.equipment);
        const std::string database = "encoded" + std::to_string(++made);
        superuser.run("CREATE DATABASE " + database + " ENCODING '" + row.encoding +
                      "' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
        const std::string location = postgresServer().uri(database);
        store::setUpStore(location, "");
        LendingStore desk(location, "desk A");
        if (row.storable) {
            EXPECT_EQ(desk.lend(row.equipment, "S1").outcome, LendOutcome::Lent);
            EXPECT_EQ(desk.holdings()[0].equipment, row.equipment);
            EXPECT_TRUE(desk.giveBack(row.equipment).returned);
            continue;
        }
        EXPECT_EQ(refusal([&] { desk.lend(row.equipment, "S1"); }), StoreError::Kind::Unstorable);
        EXPECT_EQ(refusal([&] { desk.giveBack(row.equipment); }), StoreError::Kind::Unstorable);
        EXPECT_EQ(store::PostgresEngine(location).run("SELECT (SELECT count(*) FROM loans), (SELECT count(*) FROM transactions)"),
                  (Rows{{"0", "0"}}));
        EXPECT_EQ(desk.lend("PC-1", "S1").outcome, LendOutcome::Lent);
    }
}

// A text PostgreSQL cannot hold at all is refused, not cut short at the NUL.
TEST(PostgresEncoding, AnIdWithANulIsRefusedNotCutShort)
{
    const std::string location = testing_support::newPostgresStore();
    LendingStore desk(location, "desk A");
    EXPECT_EQ(refusal([&] { desk.lend(std::string("PC-1\0X", 6), "S1"); }), StoreError::Kind::Unstorable);
    EXPECT_EQ(desk.lend("PC-1", "S1").outcome, LendOutcome::Lent);
    EXPECT_EQ(store::PostgresEngine(location).run("SELECT count(*) FROM transactions"), (Rows{{"1"}}));
}

class BothEngines : public ::testing::TestWithParam<testing_support::StoreEngine> {
protected:
    TempDir folder;
    std::string location = GetParam() == testing_support::StoreEngine::Sqlite ? (folder.path() / "lending.db").string()
                                                                              : testing_support::newPostgresStore();
};

TEST_P(BothEngines, AnIdOfThreeKilobytesIsLentAndReturned)
{
    std::string equipment = "PC-";
    while (equipment.size() < 3000)
        equipment += "機器";
    const std::string student(3000, 'S');
    LendingStore desk(location, "desk A");
    EXPECT_EQ(desk.lend(equipment, student).outcome, LendOutcome::Lent);
    EXPECT_EQ(desk.lend(equipment, "S2").outcome, LendOutcome::LentToAnother);
    ASSERT_EQ(desk.holdings().size(), 1u);
    EXPECT_EQ(desk.holdings()[0].equipment, equipment);
    EXPECT_EQ(desk.giveBack(equipment).holder, student);
}

INSTANTIATE_TEST_SUITE_P(Engines, BothEngines,
                         ::testing::Values(testing_support::StoreEngine::Sqlite, testing_support::StoreEngine::Postgres),
                         testing_support::engineName);

// Locations a user may well type, with a password or another secret in them, readable by
// libpq or not: nowhere does a secret show.
TEST(StoreLocation, NoSecretIsEverShown)
{
    const char* locations[] = {
        "postgresql://desk:Pa%ZZss@/orvane?host=/nonexistent-orvane",
        "postgresql://desk:s3cret@/orvane?host=/nonexistent-orvane&sslpassword=k3y",
        "postgres://desk@/orvane?host=/nonexistent-orvane&password=s3cret&bogus=1",
        "host=/nonexistent-orvane dbname=orvane password=s3cret sslpassword=k3y",
        "host=/nonexistent-orvane dbname=orvane password='s3cret",
        "service=orvane password=s3cret sslpassword=k3y",
    };
    for (const char* location : locations) {
        SCOPED_TRACE(location);
        std::vector<std::string> shown = {store::shownLocation(location)};
        try {
            store::checkLocation(location);
        } catch (const StoreError& error) {
            EXPECT_EQ(error.kind(), StoreError::Kind::BadLocation);
            shown.emplace_back(error.what());
        }
        try {
            LendingStore(location, "desk A").open();
            ADD_FAILURE() << "opened";
        } catch (const StoreError& error) {
            shown.emplace_back(error.what());
        }
        try {
            store::setUpStore(location, "");
            ADD_FAILURE() << "set up";
        } catch (const StoreError& error) {
            shown.emplace_back(error.what());
        }
        for (const std::string& text : shown)
            for (const char* secret : {"Pa%ZZss", "ZZss", "s3cret", "k3y"})
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    EXPECT_EQ(store::shownLocation("postgresql://desk:s3cret@db.school.example:5433/orvane?sslpassword=k3y"),
              "user=desk dbname=orvane host=db.school.example port=5433");
    EXPECT_EQ(store::shownLocation("/var/lib/orvane/lending.db"), "/var/lib/orvane/lending.db");
}

TEST(StoreLocation, PostgresLocationsAreReadAsLibpqReadsThem)
{
    for (const char* postgres : {"postgresql://db/orvane", "postgres://db", "service=orvane", "host=db dbname=orvane",
                                 " dbname = orvane"})
        EXPECT_TRUE(store::isPostgresLocation(postgres)) << postgres;
    for (const char* sqlite : {"lending.db", "/srv/a=b.db", "file:lending.db", "postgresql.db", "./host=db", ""})
        EXPECT_FALSE(store::isPostgresLocation(sqlite)) << sqlite;

    // A service and a keyword string reach the database, and make no file of their name.
    const std::string database = postgresServer().newDatabase();
    const std::string socket = postgresServer().socketFolder().string();
    store::setUpStore(postgresServer().uri(database), "");
    TempDir folder;
    const std::string serviceFile = (folder.path() / "pg_service.conf").string();
    std::FILE* file = std::fopen(serviceFile.c_str(), "w");
    std::fprintf(file, "[orvane]\nhost=%s\ndbname=%s\nuser=orvane\n", socket.c_str(), database.c_str());
    std::fclose(file);
    const ScopedVariable services("PGSERVICEFILE", serviceFile);
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());
    LendingStore("service=orvane", "desk A").lend("PC-1", "S1");
    LendingStore("host=" + socket + " dbname=" + database + " user=orvane", "desk B").giveBack("PC-1");
    fs::current_path(before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(store::PostgresEngine(postgresServer().uri(database)).run("SELECT desk, outcome FROM transactions ORDER BY id"),
              (Rows{{"desk A", "lent"}, {"desk B", "returned"}}));
}

// verify-full where the network between desk and server could be watched, unless the location
// chooses; and the settings Orvane always adds.
TEST(StoreLocation, VerifiedTlsIsAskedForOverTheNetworkUnlessTheLocationChooses)
{
    const std::pair<const char*, bool> rows[] = {
        {"postgresql://desk@db.school.example/orvane", true},
        {"postgresql://desk@10.1.2.3/orvane", true},
        {"host=localhost,db2 dbname=orvane", true},
        {"host=db hostaddr=10.1.2.3 dbname=orvane", true},
        {"postgresql://desk@db/orvane?sslmode=require", false},
        {"host=db sslmode=disable", false},
        {"postgresql://desk@localhost/orvane", false},
        {"postgresql://desk@127.0.0.2/orvane", false},
        {"postgresql://desk@[::1]/orvane", false},
        {"host=db hostaddr=127.0.0.1 dbname=orvane", false},
        {"postgresql:///orvane?host=/run/postgresql", false},
        {"postgresql:///orvane", false},
        {"service=orvane", false},
    };
    ::unsetenv("PGHOST");
    ::unsetenv("PGHOSTADDR");
    ::unsetenv("PGSSLMODE");
    for (const auto& [location, verified] : rows) {
        SCOPED_TRACE(location);
        const auto settings = store::readPostgresLocation(location);
        ASSERT_TRUE(settings);
        const auto ours = store::orvaneConnectionSettings(*settings);
        EXPECT_EQ(std::count(ours.begin(), ours.end(), std::pair<std::string, std::string>("sslmode", "verify-full")),
                  verified ? 1 : 0);
        EXPECT_EQ(std::count(ours.begin(), ours.end(), std::pair<std::string, std::string>("client_encoding", "UTF8")), 1);
    }
    const auto ours = store::orvaneConnectionSettings(*store::readPostgresLocation("host=db options='-c geqo=off'"));
    EXPECT_EQ(std::count(ours.begin(), ours.end(), std::pair<std::string, std::string>("options", "-c geqo=off -c search_path=orvane")), 1);
    const ScopedVariable chosen("PGSSLMODE", "require");
    EXPECT_FALSE(store::wantsVerifiedTls(*store::readPostgresLocation("host=db")));
}

// A real server on this machine's own address that is not loopback, without TLS: the desk is
// refused as TLS asks, not silently given a connection anyone could read.
TEST(StoreLocation, AServerReachedOverTheNetworkWithoutTlsIsRefusedAsATlsFailure)
{
    const std::string address = testing_support::PostgresServer::nonLoopbackAddress();
    if (address.empty())
        GTEST_SKIP() << "this machine has no address that is not loopback";
    postgresServer().listenAlsoOn(address);
    std::string reason;
    EXPECT_EQ(refusal([&] { LendingStore("host=" + address + " port=5432" +
                                             " dbname=postgres user=orvane",
                                         "desk A")
                                .open(); },
                      &reason),
              StoreError::Kind::Tls);
    EXPECT_NE(reason.find("SSL"), std::string::npos) << reason;
    postgresServer().listenAlsoOn("");
}

// The SQLite store's own files, under the umask most systems have.
TEST(SqlitePrivacy, TheStoreAndItsFilesAreTheUsersAloneAndAFileThatExistsKeepsItsMode)
{
    TempDir folder, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    const mode_t umask = ::umask(022);
    const fs::path path = folder.path() / "lending.db";
    const auto modeOf = [](const fs::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        return status.st_mode & 07777;
    };
    {
        LendingStore desk(path.string(), "desk A");
        desk.lend("PC-1", "S1");
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(path.string() + suffix), 0600u) << suffix;
        int locks = 0;
        for (const auto& entry : fs::directory_iterator(runtime.path()))
            if (entry.path().extension() == ".lock") {
                ++locks;
                EXPECT_EQ(modeOf(entry.path()), 0600u);
            }
        EXPECT_EQ(locks, 1);
        EXPECT_FALSE(fs::exists(path.string() + "-desk.lock"));
    }
    const fs::path shared = folder.path() / "shared.db";
    std::fclose(std::fopen(shared.c_str(), "w"));
    fs::permissions(shared, fs::perms(0640));
    LendingStore(shared.string(), "desk A").lend("PC-1", "S1");
    EXPECT_EQ(modeOf(shared), 0640u);
    ::umask(umask);
}

TEST(SqlitePrivacy, EverySpellingOfOneFileFindsTheSameLock)
{
    TempDir folder, runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    const fs::path path = folder.path() / "lending.db";
    fs::create_directory(folder.path() / "sub");
    fs::create_symlink(path, folder.path() / "link.db");
    LendingStore first(path.string(), "desk A");
    first.open();
    const std::string spellings[] = {
        (folder.path() / "." / "lending.db").string(),
        (folder.path() / "sub" / ".." / "lending.db").string(),
        (folder.path() / "link.db").string(),
        "file:" + path.string(),
        "file://localhost" + path.string(),
        "file:" + (folder.path() / "lending%2Edb").string(),
    };
    for (const std::string& spelling : spellings) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(refusal([&] { LendingStore(spelling, "desk B").open(); }), StoreError::Kind::InUse);
    }
}

// Another account can reach the folder and everything it may read there; it cannot lock the
// desk out, as the desk's lock is in a folder only its user reaches.
TEST(SqlitePrivacy, AnotherAccountCannotLockTheDeskOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to have another account to drop to";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody";
    TempDir folder, runtime;
    fs::permissions(folder.path(), fs::perms::all);
    fs::permissions(runtime.path(), fs::perms::owner_all);
    const ScopedVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
    const std::string path = (folder.path() / "lending.db").string();
    LendingStore(path, "desk A").open();

    int toTest[2], toChild[2];
    ASSERT_EQ(::pipe(toTest), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(3);
        // Every lock it can take: the store's file itself, where it may read it, and the
        // lock's old place beside it.
        char held = '0';
        for (const std::string& file : {path, path + "-desk.lock"}) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT, 0644);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ++held;
        }
        for (const auto& entry : fs::directory_iterator(runtime.path(), fs::directory_options::skip_permission_denied))
            if (::open(entry.path().c_str(), O_RDONLY) >= 0)
                ::_exit(4);
        (void)!::write(toTest[1], &held, 1);
        char done;
        (void)!::read(toChild[0], &done, 1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(toTest[0], &held, 1), 1);
    EXPECT_EQ(held, '1') << "the other account held only the lock's old place";
    LendingStore desk(path, "desk A");
    EXPECT_EQ(desk.lend("PC-1", "S1").outcome, LendOutcome::Lent);
    (void)!::write(toChild[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (const int fd : {toTest[0], toTest[1], toChild[0], toChild[1]})
        ::close(fd);
}

// What cannot be a store is refused with the store's own reason, and leaves no file behind.
TEST(SqlitePrivacy, ALocationThatCannotBeAStoreIsRefusedAndMakesNoFile)
{
    TempDir folder;
    const fs::path fifo = folder.path() / "fifo.db";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(folder.path() / "gone.db", folder.path() / "dangling.db");
    const std::string locations[] = {
        folder.path().string(),
        fifo.string(),
        (folder.path() / "dangling.db").string(),
        (folder.path() / "none" / "lending.db").string(),
        "file://elsewhere" + (folder.path() / "lending.db").string(),
        "file:" + (folder.path() / "lending.db").string() + "?mode=ro",
        "file:" + (folder.path() / "lending%zz.db").string(),
        "postgresql://desk:Pa%ZZss@db/orvane",
    };
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        std::string reason;
        EXPECT_EQ(refusal([&] { LendingStore(location, "desk A").open(); }, &reason), StoreError::Kind::BadLocation);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(refusal([&] { store::checkLocation(location); }), StoreError::Kind::BadLocation);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
    }
}

TEST(SqlitePrivacy, ATamperedVersionIsTheStoresOwnError)
{
    TempDir folder;
    const std::string path = (folder.path() / "lending.db").string();
    LendingStore(path, "desk A").open();
    for (const char* tampering : {"UPDATE orvane_schema SET version = 'two'", "UPDATE orvane_schema SET version = '2x'",
                                  "INSERT INTO orvane_schema VALUES (2)", "UPDATE orvane_schema SET version = 0"}) {
        SCOPED_TRACE(tampering);
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "DELETE FROM orvane_schema; INSERT INTO orvane_schema VALUES (2)", nullptr, nullptr, nullptr);
        sqlite3_exec(db, tampering, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        EXPECT_EQ(refusal([&] { LendingStore(path, "desk A").lend("PC-1", "S1"); }), StoreError::Kind::Damaged);
    }
}

TEST(SqlitePrivacy, NetworkFileSystemsAreKnownByTheirType)
{
    const std::pair<unsigned long, bool> rows[] = {
        {0x6969, true},     {0x517B, true},      {0xFF534D42, true}, {0xFE534D42, true},
        {0x65735546, true}, {0xEF53, false},     {0x01021994, false}, {0x58465342, false},
        {0x9123683E, false},
    };
    for (const auto& [type, network] : rows)
        EXPECT_EQ(store::isNetworkFileSystem(static_cast<long>(type)), network) << std::hex << type;
}

} // namespace
