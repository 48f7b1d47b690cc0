// A PostgreSQL store reached through a relay the test controls: what each transaction costs in
// round trips, and how the store behaves when the network stalls, cuts or loses answers.
#include "store/LendingStore.h"
#include "store/StoreError.h"
#include "tests/support/Relay.h"
#include "tests/support/StoreEngines.h"
#include "tests/support/StoreQuery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <poll.h>

using store::LendingStore;
using store::LendOutcome;
using store::ScanOrigin;
using store::StoreError;
using testing_support::Holdings;
using testing_support::holdingsOf;
using testing_support::postgresServer;
using testing_support::Relay;
using testing_support::StoreEngine;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

class OverANetwork : public ::testing::Test {
protected:
    OverANetwork() { LendingStore(direct, "set-up").open(); }

    std::vector<store::Engine::Row> query(const std::string& sql) const
    {
        return testing_support::storeQuery(StoreEngine::Postgres, direct, sql);
    }

    std::string database = postgresServer().newDatabase();
    std::string direct = postgresServer().uri(database);
    Relay relay{postgresServer().socketFile()};
    std::string location = postgresServer().uriThrough({relay.port()}, database);
};

ScanOrigin scan(std::int64_t sequence)
{
    return {"desk-A-77e0", sequence, std::chrono::system_clock::now(), 0ms};
}

TEST_F(OverANetwork, EachTransactionIsOneRoundTrip)
{
    LendingStore desk(location, "desk A");
    desk.open();
    const ScanOrigin first = scan(1), second = scan(2);
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"lend", [&] { desk.lend("PC-1", "S1"); }},
        {"lend to the holder", [&] { desk.lend("PC-1", "S1"); }},
        {"lend of a held unit", [&] { desk.lend("PC-1", "S2"); }},
        {"return", [&] { desk.giveBack("PC-1"); }},
        {"return of a unit not lent", [&] { desk.giveBack("PC-1"); }},
        {"not found", [&] { desk.recordNotFound("PC-9", std::string("S1")); }},
        {"lend with an origin", [&] { desk.lend("PC-2", "S1", &first); }},
        {"the same sent again", [&] { desk.lend("PC-2", "S1", &first); }},
        {"return with an origin", [&] { desk.giveBack("PC-2", &second); }},
        {"ping", [&] { desk.ping(); }},
    };
    for (const auto& [name, step] : steps) {
        const long before = relay.roundTrips();
        step();
        EXPECT_EQ(relay.roundTrips() - before, 1) << name;
    }
}

// Another desk's change arrives with the unit's new holder: taking it asks the server nothing.
TEST_F(OverANetwork, AnotherDesksChangeIsTakenWithoutAQuery)
{
    LendingStore watcher(location, "desk B");
    watcher.open();
    LendingStore other(direct, "desk A");
    const auto changesAfter = [&](const std::function<void()>& change) {
        change();
        pollfd socket{watcher.changeSocket(), POLLIN, 0};
        EXPECT_EQ(::poll(&socket, 1, 2000), 1);
        const long before = relay.roundTrips();
        store::Changes changes = watcher.takeChanges();
        EXPECT_EQ(relay.roundTrips(), before);
        return changes;
    };
    const std::string longId = "PC-" + std::string(9000, '7');
    struct Case {
        const char* name;
        std::function<void()> change;
        bool everyUnit;
        std::vector<store::UnitChange> units;
    };
    const Case cases[] = {
        {"lent", [&] { other.lend("PC-17", "学生=1"); }, false, {{"PC-17", "学生=1"}}},
        {"lent to no one in particular", [&] { other.lend("PC=18:", ""); }, false, {{"PC=18:", ""}}},
        {"returned", [&] { other.giveBack("PC-17"); }, false, {{"PC-17", std::nullopt}}},
        {"an ID too long to announce", [&] { other.lend(longId, "S1"); }, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const store::Changes changes = changesAfter(c.change);
        EXPECT_EQ(changes.everyUnit, c.everyUnit);
        ASSERT_EQ(changes.units.size(), c.units.size());
        for (std::size_t i = 0; i < c.units.size(); ++i) {
            EXPECT_EQ(changes.units[i].equipment, c.units[i].equipment);
            EXPECT_EQ(changes.units[i].holder, c.units[i].holder);
        }
    }
}

// Round after round the answer is lost after the commit: the error says the outcome is
// unknown, and the transaction sent again finds its first decision and has no second effect.
TEST_F(OverANetwork, EveryTransactionTakesEffectOnceWhateverAnswersAreLost)
{
    constexpr int kRounds = 50;
    LendingStore desk(location, "desk A");
    desk.setWaitLimits({1500ms, 1500ms});
    desk.open();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool lending = round % 2 == 0;
        ScanOrigin origin = scan(round);
        const auto send = [&] {
            return lending ? desk.lend("PC-1", "S1", &origin).outcome == LendOutcome::Lent
                           : desk.giveBack("PC-1", &origin).returned;
        };
        relay.loseAnswers();
        try {
            send();
            ADD_FAILURE() << "answered";
        } catch (const StoreError& error) {
            EXPECT_TRUE(error.outcomeUnknown()) << error.what();
        }
        relay.pass();
        // Decided at the desk meanwhile, as an offline desk sends it: the first decision stands.
        origin.decidedBy = store::DecidedBy::DeskDone;
        EXPECT_TRUE(send());
        EXPECT_EQ(holdingsOf(desk), (lending ? Holdings{{"PC-1", "S1"}} : Holdings{}));
    }
    EXPECT_EQ(query("SELECT count(*), count(DISTINCT sequence) FROM transactions"),
              (std::vector<store::Engine::Row>{{std::to_string(kRounds), std::to_string(kRounds)}}));
    EXPECT_EQ(query("SELECT count(*) FROM loans WHERE returned_at IS NOT NULL"),
              (std::vector<store::Engine::Row>{{std::to_string(kRounds / 2)}}));
}

// Every way of failing to connect ends within the connect limit, with nothing done.
TEST_F(OverANetwork, ConnectingEndsWithinItsLimit)
{
    Relay stalled{postgresServer().socketFile()};
    stalled.stall();
    const std::string uri = location;
    struct Case {
        const char* name;
        std::string location;
        bool connects;
    };
    const Case cases[] = {
        {"a stalled host", postgresServer().uriThrough({stalled.port()}, database), false},
        {"a stalled host, then one that answers", postgresServer().uriThrough({stalled.port(), relay.port()}, database),
         true},
        {"a host by name", "postgresql://orvane@localhost:" + std::to_string(relay.port()) + "/" + database +
                               "?sslmode=disable", true},
        {"a name that does not resolve", "postgresql://orvane@no-such-host.invalid/" + database, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LendingStore desk(c.location, "desk A");
        desk.setWaitLimits({1500ms, 2000ms});
        const auto began = Clock::now();
        try {
            EXPECT_EQ(desk.lend("PC-1", "S1").outcome, LendOutcome::Lent);
            EXPECT_TRUE(c.connects);
            desk.giveBack("PC-1");
        } catch (const StoreError& error) {
            EXPECT_FALSE(c.connects) << error.what();
            EXPECT_EQ(error.kind(), StoreError::Kind::Unreachable);
            EXPECT_FALSE(error.outcomeUnknown());
        }
        EXPECT_LT(Clock::now() - began, 2500ms);
    }
    EXPECT_EQ(query("SELECT count(*) FROM loans WHERE returned_at IS NULL"), (std::vector<store::Engine::Row>{{"0"}}));
}

// A connection made whose set-up (its settings, LISTEN) does not finish in time is dropped, not
// kept half set up, and the next call makes a fresh one.
TEST_F(OverANetwork, AConnectionWhoseSetUpFailsIsDropped)
{
    LendingStore desk(location, "desk A");
    desk.setWaitLimits({1000ms, 1200ms});
    // Two round trips of 800 ms: the connection is made in time, its set-up is not.
    relay.setDelay(400ms);
    const auto began = Clock::now();
    EXPECT_THROW(desk.ping(), StoreError);
    EXPECT_LT(Clock::now() - began, 1700ms);
    EXPECT_EQ(desk.changeSocket(), -1);
    relay.setDelay(0ms);
    EXPECT_NO_THROW(desk.ping());
    EXPECT_NE(desk.changeSocket(), -1);
}

// A connection that went quiet is found out by a ping within the answer limit; one that was
// cut is found before anything is sent on it, and made again at once. Either way the desk is
// told it may have missed other desks' word.
TEST_F(OverANetwork, ALostConnectionIsFoundByAPing)
{
    LendingStore desk(location, "desk A");
    desk.setWaitLimits({1500ms, 1500ms});
    desk.open();
    EXPECT_FALSE(desk.takeChanges().everyUnit);

    relay.stall();
    const auto began = Clock::now();
    EXPECT_THROW(desk.ping(), StoreError);
    EXPECT_LT(Clock::now() - began, 2000ms);
    relay.pass();
    EXPECT_NO_THROW(desk.ping());
    EXPECT_TRUE(desk.takeChanges().everyUnit);

    relay.reset();
    EXPECT_NO_THROW(desk.ping());
    EXPECT_TRUE(desk.takeChanges().everyUnit);
    EXPECT_FALSE(desk.takeChanges().everyUnit);
}

// The clock offset is measured at each exchange: the same machine, so about none.
TEST_F(OverANetwork, TheClockOffsetIsMeasuredAtEachExchange)
{
    LendingStore desk(location, "desk A");
    EXPECT_EQ(desk.clockOffset(), std::nullopt);
    desk.ping();
    ASSERT_TRUE(desk.clockOffset());
    EXPECT_LT(std::chrono::abs(*desk.clockOffset()), 250ms);
}

} // namespace
