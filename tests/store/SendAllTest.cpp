// Transactions sent together: each decided as if sent alone, in order, and once however often sent.
#include "store/Engine.h"
#include "store/LendingStore.h"
#include "tests/support/StoreQuery.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using store::LendOutcome;
using store::Sending;
using testing_support::engineName;
using testing_support::postgresServer;
using testing_support::StoreEngine;
using testing_support::TempDir;

namespace {

class SendAll : public testing_support::StoreOnEachEngine {};

TEST_P(SendAll, EachIsDecidedInOrderAndOnce)
{
    auto desk = std::make_unique<store::LendingStore>(location, "desk A");
    const auto at = std::chrono::system_clock::now() - std::chrono::minutes(5);
    const auto origin = [&](int sequence, store::DecidedBy decidedBy) {
        return store::ScanOrigin{"desk-a", sequence, at + std::chrono::seconds(sequence), {}, decidedBy};
    };
    const std::vector<Sending> sendings{
        {Sending::Kind::Lend, "PC-1", "S1", origin(1, store::DecidedBy::DeskDone)},
        {Sending::Kind::Lend, "PC-1", "S2", origin(2, store::DecidedBy::DeskRefused)},
        {Sending::Kind::Return, "PC-2", std::nullopt, origin(3, store::DecidedBy::DeskRefused)},
        {Sending::Kind::NotFound, "X-1", "S3", origin(4, store::DecidedBy::DeskRefused)},
        {Sending::Kind::Return, "PC-1", std::nullopt, origin(5, store::DecidedBy::DeskDone)},
    };
    const std::vector<store::SendResult> results = desk->sendAll(sendings);
    ASSERT_EQ(results.size(), sendings.size());
    for (const auto& result : results)
        EXPECT_FALSE(result.refused) << *result.refused;
    EXPECT_EQ(results[0].lent.outcome, LendOutcome::Lent);
    EXPECT_EQ(results[1].lent.outcome, LendOutcome::LentToAnother);
    EXPECT_EQ(results[1].lent.holder, "S1");
    EXPECT_FALSE(results[2].returned.returned);
    EXPECT_TRUE(results[4].returned.returned);
    EXPECT_EQ(results[4].returned.holder, "S1");
    // Sent again, as after an answer lost: the first decisions, nothing done twice.
    const std::vector<store::SendResult> again = desk->sendAll(sendings);
    EXPECT_EQ(again[0].lent.outcome, LendOutcome::Lent);
    EXPECT_TRUE(again[4].returned.returned);
    EXPECT_TRUE(desk->holdings().empty());
    desk.reset(); // lets go of an SQLite file
    const auto rows = store::openEngine(location)->run("SELECT count(*) FROM transactions");
    EXPECT_EQ(*rows[0][0], "5");
}

INSTANTIATE_TEST_SUITE_P(Engines, SendAll, ::testing::Values(StoreEngine::Sqlite, StoreEngine::Postgres), engineName);

} // namespace
