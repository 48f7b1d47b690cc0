#include "store/LendingStore.h"
#include "store/Location.h"
#include "store/LoanHistory.h"
#include "store/PostgresEngine.h"
#include "store/PostgresLocation.h"
#include "store/StoreError.h"
#include "tests/support/StoreEngines.h"
#include "tests/support/StoreQuery.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using store::LendingStore;
using store::LendOutcome;
using store::StoreError;
using testing_support::engineName;
using testing_support::Holdings;
using testing_support::holdingsOf;
using testing_support::postgresServer;
using testing_support::StoreEngine;
using testing_support::TempDir;

namespace {


// A line over a pipe between a desk in a child process and the test.
class Channel {
public:
    Channel()
    {
        if (::pipe(m_fds) != 0)
            throw std::runtime_error("pipe");
    }
    ~Channel()
    {
        ::close(m_fds[0]);
        ::close(m_fds[1]);
    }
    void send(const std::string& line) const
    {
        const std::string text = line + '\n';
        if (::write(m_fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("write");
    }
    std::string receive() const
    {
        std::string line;
        char c = 0;
        while (::read(m_fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

private:
    int m_fds[2];
};

// Runs a desk in a child process, which ends when the work returns; returns its pid.
pid_t desk(const std::function<void()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "desk: %s\n", error.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    return child;
}

int exitCodeOf(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct SqliteConnection {
    explicit SqliteConnection(const std::string& path) { sqlite3_open(path.c_str(), &db); }
    ~SqliteConnection() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

class Store : public testing_support::StoreOnEachEngine {};

TEST_P(Store, LendAndReturnOutcomesAreKeptWithEveryTransaction)
{
    LendingStore desk(location, "desk A");
    EXPECT_EQ(desk.lend("PC-017", "S1").outcome, LendOutcome::Lent);
    EXPECT_EQ(desk.lend("PC-017", "S1").outcome, LendOutcome::AlreadyLentToStudent);
    const auto other = desk.lend("PC-017", "S2");
    EXPECT_EQ(other.outcome, LendOutcome::LentToAnother);
    EXPECT_EQ(other.holder, "S1");
    EXPECT_EQ(desk.lend("カメラ-1", "").outcome, LendOutcome::Lent);
    EXPECT_EQ(holdingsOf(desk), (Holdings{{"PC-017", "S1"}, {"カメラ-1", ""}}));

    const auto returned = desk.giveBack("PC-017");
    EXPECT_TRUE(returned.returned);
    EXPECT_EQ(returned.holder, "S1");
    EXPECT_FALSE(desk.giveBack("PC-017").returned);
    desk.recordNotFound("PC-999", std::string("S3"));
    desk.recordNotFound("PC-998", std::nullopt);
    // A scan's text is a value, never SQL.
    EXPECT_EQ(desk.lend("PC-'; DROP TABLE loans; --", "S4").outcome, LendOutcome::Lent);
    EXPECT_EQ(desk.lend("PC-017", "S2").outcome, LendOutcome::Lent);
    EXPECT_EQ(holdingsOf(desk),
              (Holdings{{"PC-'; DROP TABLE loans; --", "S4"}, {"PC-017", "S2"}, {"カメラ-1", ""}}));

    using Row = store::Engine::Row;
    const std::vector<Row> expected = {
        {"desk A", "PC-017", "S1", "lent"},
        {"desk A", "PC-017", "S1", "already lent to this student"},
        {"desk A", "PC-017", "S2", "lent to another student"},
        {"desk A", "カメラ-1", "", "lent"},
        {"desk A", "PC-017", "S1", "returned"},
        {"desk A", "PC-017", std::nullopt, "not lent"},
        {"desk A", "PC-999", "S3", "not found"},
        {"desk A", "PC-998", std::nullopt, "not found"},
        {"desk A", "PC-'; DROP TABLE loans; --", "S4", "lent"},
        {"desk A", "PC-017", "S2", "lent"},
    };
    EXPECT_EQ(query("SELECT desk, equipment, student, outcome FROM transactions ORDER BY id"), expected);
}

// The query the README gives an administrator, on both engines.
TEST_P(Store, WhoHadAUnitOnADay)
{
    LendingStore desk(location, "desk A");
    desk.lend("PC-017", "S1");
    desk.giveBack("PC-017");
    desk.lend("PC-017", "S2");
    // Dated as if S1 had it from Monday to Wednesday and S2 since Thursday.
    query("UPDATE loans SET lent_at = '2026-12-07 08:00:00', returned_at = '2026-12-09 16:00:00' WHERE student = 'S1'");
    query("UPDATE loans SET lent_at = '2026-12-10 08:00:00' WHERE student = 'S2'");
    const std::string whoHad = "SELECT student, lent_at, lent_desk, returned_at, returned_desk FROM loans "
                               "WHERE equipment = 'PC-017' AND lent_at < '2026-12-09' "
                               "AND (returned_at IS NULL OR returned_at >= '2026-12-08')";
    const auto rows = query(whoHad);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "S1");
}

TEST_P(Store, StateIsBackAfterTheDeskIsKilledRightAfterALend)
{
    Channel lent;
    const pid_t child = desk([&] {
        LendingStore store(location, "desk A");
        store.lend("PC-017", "S1");
        lent.send("shown");
        ::pause();
    });
    ASSERT_EQ(lent.receive(), "shown");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    LendingStore store(location, "desk A");
    EXPECT_EQ(holdingsOf(store), (Holdings{{"PC-017", "S1"}}));
}

TEST_P(Store, LentAtOneDeskReturnedAtAnother)
{
    EXPECT_EQ(exitCodeOf(desk([&] {
                  LendingStore store(location, "desk A");
                  if (store.lend("PC-017", "S1").outcome != LendOutcome::Lent)
                      ::_exit(2);
              })),
              0);
    LendingStore store(location, "desk B");
    const auto returned = store.giveBack("PC-017");
    EXPECT_TRUE(returned.returned);
    EXPECT_EQ(returned.holder, "S1");
    EXPECT_TRUE(holdingsOf(store).empty());
    EXPECT_EQ(query("SELECT lent_desk, returned_desk FROM loans"), (std::vector<store::Engine::Row>{{"desk A", "desk B"}}));
}

// Per engine: how the store is made to fail, and put right again.
struct Outage {
    std::function<void()> begin, end;
};

TEST_P(Store, AFailingStoreDoesNothingAndWorksAgainAfterwards)
{
    LendingStore desk(location, "desk A");
    desk.lend("PC-001", "S1");
    std::unique_ptr<SqliteConnection> other;
    const Outage outage =
        GetParam() == StoreEngine::Sqlite
            // Another program keeps the file's write lock longer than a desk waits.
            ? Outage{[&] {
                         other = std::make_unique<SqliteConnection>(location);
                         sqlite3_exec(other->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
                     },
                     [&] { other.reset(); }}
            : Outage{[] { postgresServer().stop(); }, [] { postgresServer().start(); }};
    outage.begin();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_THROW(desk.lend("PC-002", "S2"), StoreError);
    EXPECT_THROW(desk.giveBack("PC-001"), StoreError);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
    outage.end();

    EXPECT_EQ(holdingsOf(desk), (Holdings{{"PC-001", "S1"}}));
    EXPECT_EQ(desk.lend("PC-002", "S2").outcome, LendOutcome::Lent);
    EXPECT_TRUE(desk.giveBack("PC-001").returned);
    EXPECT_EQ(holdingsOf(desk), (Holdings{{"PC-002", "S2"}}));
}

TEST_P(Store, ASchemaFromANewerOrvaneIsRefused)
{
    LendingStore(location, "desk A").open();
    query("UPDATE orvane_schema SET version = " + std::to_string(LendingStore::kSchemaVersion + 1));
    LendingStore desk(location, "desk A");
    try {
        desk.lend("PC-001", "S1");
        ADD_FAILURE() << "lent with a newer schema";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::NewerSchema);
    }
    EXPECT_TRUE(query("SELECT * FROM loans").empty());
}

// Loans made by lends and returns, then dated by an administrator: PC-1 went to S1, S2 and S3
// in turn and S3 has it still; S1 holds PC-2; S2 had PC-3.
TEST_P(Store, TheLendingHistoryAnswersEachSearchNewestFirst)
{
    LendingStore desk(location, "desk A");
    const auto lendAndReturn = [&](const std::string& equipment, const std::string& student) {
        desk.lend(equipment, student);
        desk.giveBack(equipment);
    };
    lendAndReturn("PC-1", "S1");
    lendAndReturn("PC-1", "S2");
    desk.lend("PC-1", "S3");
    desk.lend("PC-2", "S1");
    lendAndReturn("PC-3", "S2");
    const auto at = [&](const std::string& utc) {
        return GetParam() == StoreEngine::Sqlite ? "'" + utc + ".000'" : "'" + utc + "+00'";
    };
    const auto date = [&](const std::string& equipment, const std::string& student, const std::string& lent,
                          const std::optional<std::string>& returned) {
        query("UPDATE loans SET lent_at = " + at(lent) + (returned ? ", returned_at = " + at(*returned) : "") +
              " WHERE equipment = '" + equipment + "' AND student = '" + student + "'");
    };
    date("PC-1", "S1", "2026-12-01 08:00:00", "2026-12-02 09:00:00");
    date("PC-1", "S2", "2026-12-03 08:00:00", "2026-12-04 09:00:00");
    date("PC-1", "S3", "2026-12-05 08:00:00", std::nullopt);
    date("PC-2", "S1", "2026-12-02 10:00:00", std::nullopt);
    date("PC-3", "S2", "2026-12-06 08:00:00", "2026-12-07 08:00:00");

    using Found = std::vector<std::string>;
    const auto search = [&](const store::LoanQuery& query) {
        Found found;
        for (const store::Loan& loan : desk.searchLoans(query))
            found.push_back(loan.equipment + " " + loan.student);
        return found;
    };
    const struct {
        const char* what;
        store::LoanQuery query;
        Found expected;
    } cases[] = {
        {"a unit", {.equipment = "PC-1"}, {"PC-1 S3", "PC-1 S2", "PC-1 S1"}},
        {"a student", {.student = "S1"}, {"PC-2 S1", "PC-1 S1"}},
        {"a unit, still out", {.equipment = "PC-1", .openOnly = true}, {"PC-1 S3"}},
        {"a student, nothing out", {.student = "S2", .openOnly = true}, {}},
        {"every open loan, longest out first", {.openOnly = true}, {"PC-2 S1", "PC-1 S3"}},
        {"lent from the 3rd up to the 6th",
         {.from = "2026-12-03 00:00:00.000", .to = "2026-12-06 00:00:00.000"},
         {"PC-1 S3", "PC-1 S2"}},
        {"a student's loans in a day", {.student = "S1", .from = "2026-12-02 00:00:00.000", .to = "2026-12-03 00:00:00.000"},
         {"PC-2 S1"}},
        {"only exact units", {.equipment = "PC-"}, {}},
        {"only exact students", {.student = "s1"}, {}},
        {"at most two", {.equipment = "PC-1", .limit = 2}, {"PC-1 S3", "PC-1 S2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search(c.query), c.expected) << c.what;

    const std::vector<store::Loan> loans = desk.searchLoans({.equipment = "PC-1"});
    ASSERT_EQ(loans.size(), 3u);
    EXPECT_EQ(loans[0].lentAt, "2026-12-05 08:00:00.000");
    EXPECT_EQ(loans[0].lentDesk, "desk A");
    EXPECT_FALSE(loans[0].returnedAt);
    EXPECT_FALSE(loans[0].returnedDesk);
    EXPECT_EQ(loans[1].returnedAt, "2026-12-04 09:00:00.000");
    EXPECT_EQ(loans[1].returnedDesk, "desk A");
}

INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::Values(StoreEngine::Sqlite, StoreEngine::Postgres), engineName);

TEST(SqliteStore, ASecondDeskOnTheSameFileIsRefused)
{
    TempDir folder;
    const std::string location = (folder.path() / "lending.db").string();
    Channel open, done;
    const pid_t first = desk([&] {
        LendingStore store(location, "desk A");
        store.open();
        open.send("open");
        done.receive();
    });
    ASSERT_EQ(open.receive(), "open");
    LendingStore second(location, "desk B");
    try {
        second.open();
        ADD_FAILURE() << "a second desk opened the file";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::InUse);
    }
    done.send("done");
    EXPECT_EQ(exitCodeOf(first), 0);
    EXPECT_NO_THROW(second.open()); // once the first has ended
}

class PostgresStore : public ::testing::Test {
protected:
    std::string location = testing_support::newPostgresStore();
};

// The other desk hears of a lend and a return without asking, well within a second.
TEST_F(PostgresStore, TheOtherDeskSeesChangesWithinASecond)
{
    LendingStore watcher(location, "desk B");
    watcher.open();
    const auto waitForWord = [&] {
        pollfd socket{watcher.changeSocket(), POLLIN, 0};
        EXPECT_EQ(::poll(&socket, 1, 1000), 1);
        return watcher.takeChanges();
    };
    Channel go, done;
    const pid_t other = desk([&] {
        LendingStore store(location, "desk A");
        store.open();
        go.receive();
        store.lend("PC-017", "S1");
        go.receive();
        store.giveBack("PC-017");
        done.receive();
    });
    go.send("lend");
    store::Changes changes = waitForWord();
    EXPECT_FALSE(changes.everyUnit);
    ASSERT_EQ(changes.units.size(), 1u);
    EXPECT_EQ(changes.units[0].equipment, "PC-017");
    EXPECT_EQ(changes.units[0].holder, "S1");
    go.send("return");
    changes = waitForWord();
    ASSERT_EQ(changes.units.size(), 1u);
    EXPECT_EQ(changes.units[0].holder, std::nullopt);
    done.send("done");
    EXPECT_EQ(exitCodeOf(other), 0);
    // A desk's own changes are no news to it.
    watcher.lend("PC-018", "S2");
    EXPECT_TRUE(watcher.takeChanges().units.empty());
}

// Two desks scan the same unit at the same moment, round after round: exactly one lends it,
// and the other is told who holds it.
TEST_F(PostgresStore, OfTwoDesksRacingForAUnitExactlyOneLendsIt)
{
    constexpr int kRounds = 60;
    struct Racer {
        Channel go, result;
        pid_t pid = 0;
    };
    Racer racers[2];
    for (int r = 0; r < 2; ++r) {
        Racer& racer = racers[r];
        const std::string student = "S" + std::to_string(r);
        racer.pid = desk([&, student] {
            LendingStore store(location, "desk " + student);
            store.open();
            racer.result.send("ready");
            for (int round = 0; round < kRounds; ++round) {
                racer.go.receive();
                const auto lent = store.lend("PC-" + std::to_string(round), student);
                racer.result.send(lent.outcome == LendOutcome::Lent ? "lent" : "held by " + lent.holder);
            }
        });
    }
    for (Racer& racer : racers)
        ASSERT_EQ(racer.result.receive(), "ready");
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (Racer& racer : racers)
            racer.go.send("go");
        const std::string first = racers[0].result.receive();
        const std::string second = racers[1].result.receive();
        EXPECT_TRUE((first == "lent" && second == "held by S0") || (first == "held by S1" && second == "lent"))
            << first << " / " << second;
    }
    for (Racer& racer : racers)
        EXPECT_EQ(exitCodeOf(racer.pid), 0);
}

// A server that stops answering is given up within the answer limit (3 s unless set), not minutes.
TEST_F(PostgresStore, AServerThatDoesNotAnswerIsGivenUpWithinThreeSeconds)
{
    LendingStore desk(location, "desk A");
    desk.open();
    postgresServer().freeze();
    const auto began = std::chrono::steady_clock::now();
    try {
        desk.lend("PC-001", "S1");
        ADD_FAILURE() << "a frozen server answered";
    } catch (const StoreError& error) {
        // It had the whole transaction: it may have committed it.
        EXPECT_TRUE(error.outcomeUnknown());
    }
    const auto waited = std::chrono::steady_clock::now() - began;
    postgresServer().thaw();
    EXPECT_LT(waited, std::chrono::milliseconds(3500));
    EXPECT_EQ(desk.lend("PC-002", "S1").outcome, LendOutcome::Lent);
    // The lend the frozen server never answered may have been done there: the store decides.
    const auto held = holdingsOf(desk);
    EXPECT_TRUE(held == (Holdings{{"PC-002", "S1"}}) || held == (Holdings{{"PC-001", "S1"}, {"PC-002", "S1"}}));
}

// A lost connection is made again, and the desk is told to read every unit again: what other
// desks did meanwhile never reached it.
TEST_F(PostgresStore, AfterTheServerIsBackEveryUnitIsReadAgain)
{
    LendingStore desk(location, "desk A");
    desk.open();
    postgresServer().stop();
    postgresServer().start();
    desk.lend("PC-001", "S1");
    EXPECT_TRUE(desk.takeChanges().everyUnit);
    EXPECT_FALSE(desk.takeChanges().everyUnit);
}

TEST(StoreLocation, APasswordIsNeverShown)
{
    for (const std::string location : {"postgresql://desk:s3cret@db.school.example:5433/orvane?sslmode=require",
                                       "postgres://desk@db.school.example/orvane?password=s3cret&connect_timeout=5"}) {
        SCOPED_TRACE(location);
        const std::string shown = store::shownLocation(location);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
        EXPECT_NE(shown.find("host=db.school.example"), std::string::npos) << shown;
        EXPECT_NE(shown.find("dbname=orvane"), std::string::npos) << shown;
        EXPECT_NE(shown.find("user=desk"), std::string::npos) << shown;
    }
    EXPECT_EQ(store::shownLocation("/var/lib/orvane/lending.db"), "/var/lib/orvane/lending.db");
    EXPECT_TRUE(store::isPostgresLocation("postgres://x"));
    EXPECT_FALSE(store::isPostgresLocation("postgresql.db"));
}


} // namespace
