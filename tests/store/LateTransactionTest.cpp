// Transactions with an origin: sent again they take effect once; decided at a desk while the
// store was away, they are applied at their scan time on the store's clock, by the conflict rules.
#include "store/LendingStore.h"
#include "store/LoanHistory.h"
#include "tests/support/StoreEngines.h"
#include "tests/support/StoreQuery.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

using store::DecidedBy;
using store::LendingStore;
using store::ScanOrigin;
using testing_support::engineName;
using testing_support::Holdings;
using testing_support::holdingsOf;
using testing_support::postgresServer;
using testing_support::StoreEngine;
using testing_support::TempDir;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

namespace {

constexpr const char* kDesk = "desk-A-4f1c";

// As the store's history gives times: "YYYY-MM-DD HH:MM:SS.mmm" in UTC.
std::string utcText(Clock::time_point at)
{
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count();
    const std::time_t seconds = millis / 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text + std::string(".") + std::to_string(1000 + millis % 1000).substr(1);
}

std::string summary(const store::LendResult& result)
{
    static constexpr const char* kWords[] = {"lent to ", "already lent to ", "lent to another: ", "not lent"};
    return kWords[static_cast<int>(result.outcome)] + result.holder;
}

std::string summary(const store::ReturnResult& result)
{
    return result.returned ? "returned from " + result.holder : "not returned";
}

class LateTransactions : public testing_support::StoreOnEachEngine {
protected:
    std::vector<store::Engine::Row> rowsOf(std::int64_t sequence) const
    {
        return query("SELECT equipment, student, outcome FROM transactions WHERE desk_id = '" + std::string(kDesk) +
                     "' AND sequence = " + std::to_string(sequence));
    }
};

// The answer was lost after the commit: sent again, nothing more happens and the first
// decision comes back, even when the unit changed in between.
TEST_P(LateTransactions, ATransactionSentAgainTakesEffectOnce)
{
    LendingStore desk(location, "desk A");
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<std::string(const ScanOrigin*)> send;
        std::function<void()> between;
        std::string decision;
    };
    const Case cases[] = {
        {"lend", [] {}, [&](auto origin) { return summary(desk.lend("PC-1", "S1", origin)); }, [] {}, "lent to S1"},
        {"lend, returned since", [] {}, [&](auto origin) { return summary(desk.lend("PC-2", "S1", origin)); },
         [&] { desk.giveBack("PC-2"); }, "lent to S1"},
        {"lend of a held unit", [&] { desk.lend("PC-3", "S2"); },
         [&](auto origin) { return summary(desk.lend("PC-3", "S1", origin)); }, [] {}, "lent to another: S2"},
        {"return", [&] { desk.lend("PC-4", "S1"); }, [&](auto origin) { return summary(desk.giveBack("PC-4", origin)); },
         [] {}, "returned from S1"},
        {"return, lent again since", [&] { desk.lend("PC-5", "S1"); },
         [&](auto origin) { return summary(desk.giveBack("PC-5", origin)); }, [&] { desk.lend("PC-5", "S3"); },
         "returned from S1"},
        {"return of a unit not lent", [] {}, [&](auto origin) { return summary(desk.giveBack("PC-6", origin)); }, [] {},
         "not returned"},
        {"not found", [] {},
         [&](auto origin) {
             desk.recordNotFound("PC-7", std::string("S1"), origin);
             return std::string("recorded");
         },
         [] {}, "recorded"},
    };
    std::int64_t sequence = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const ScanOrigin origin{kDesk, ++sequence, Clock::now(), 0ms};
        EXPECT_EQ(c.send(&origin), c.decision);
        c.between();
        const Holdings held = holdingsOf(desk);
        // Sent again, once as the store's to decide and once as decided at the desk.
        for (const DecidedBy by : {DecidedBy::Store, DecidedBy::DeskDone}) {
            ScanOrigin again = origin;
            again.decidedBy = by;
            EXPECT_EQ(c.send(&again), c.decision);
        }
        EXPECT_EQ(holdingsOf(desk), held);
        EXPECT_EQ(rowsOf(sequence).size(), 1u);
    }
}

// Each case: what another desk did before the scan and after it, the late transaction, scanned
// on a desk whose clock is an hour off (corrected by its offset: left uncorrected, every one of
// these would come out the other way), and what the store makes of it. The unit: PC-1.
struct LateCase {
    const char* name;
    std::optional<std::string> heldBefore; // lent to this student by another desk before the scan
    bool lentAfter;                        // lent to S2 by another desk after the scan
    bool isReturn;
    DecidedBy decidedBy;
    std::chrono::hours deskClockAhead;
    std::string result;
    std::string outcome; // as the transactions table keeps it
    Holdings held;
};

const std::string kClosedAnother = "lent to another student since before the scan; that loan closed";
const std::string kOlder = "older than the latest change of the unit";
const std::string kTurnedAway = "turned away at the desk, available in the store";

const LateCase kLateCases[] = {
    {"lend of a free unit", {}, false, false, DecidedBy::DeskDone, 1h, "lent to S1", "lent", {{"PC-1", "S1"}}},
    {"lend of a unit lent to another before the scan", "S2", false, false, DecidedBy::DeskDone, -1h, "lent to S1",
     "conflict: " + kClosedAnother, {{"PC-1", "S1"}}},
    {"lend older than the unit's latest change", {}, true, false, DecidedBy::DeskDone, 1h, "lent to another: S2",
     "conflict: " + kOlder, {{"PC-1", "S2"}}},
    {"lend the desk refused, of a free unit", {}, false, false, DecidedBy::DeskRefused, 1h, "not lent",
     "conflict: " + kTurnedAway, {}},
    {"lend the desk refused, of a held unit", "S2", false, false, DecidedBy::DeskRefused, -1h, "lent to another: S2",
     "lent to another student", {{"PC-1", "S2"}}},
    {"lend of a unit the student holds", "S1", false, false, DecidedBy::DeskDone, -1h, "already lent to S1",
     "already lent to this student", {{"PC-1", "S1"}}},
    {"return of a unit lent before the scan", "S2", false, true, DecidedBy::DeskDone, -1h, "returned from S2",
     "returned", {}},
    {"return the desk refused, of a unit lent before the scan", "S2", false, true, DecidedBy::DeskRefused, -1h,
     "returned from S2", "returned", {}},
    {"return older than the unit's latest change", {}, true, true, DecidedBy::DeskDone, 1h, "not returned",
     "conflict: " + kOlder, {{"PC-1", "S2"}}},
    {"return of a unit not lent", {}, false, true, DecidedBy::DeskDone, 1h, "not returned", "not lent", {}},
};

TEST_P(LateTransactions, LateTransactionsAreAppliedAtTheirScanTimeByTheRules)
{
    std::int64_t sequence = 0;
    for (const LateCase& c : kLateCases) {
        SCOPED_TRACE(c.name);
        LendingStore desk(location, "desk A");
        const std::string unit = "PC-" + std::to_string(sequence + 1);
        if (c.heldBefore)
            desk.lend(unit, *c.heldBefore);
        std::this_thread::sleep_for(5ms);
        const Clock::time_point scanned = Clock::now();
        std::this_thread::sleep_for(5ms);
        if (c.lentAfter)
            desk.lend(unit, "S2");

        const ScanOrigin origin{kDesk, ++sequence, scanned + c.deskClockAhead, -c.deskClockAhead, c.decidedBy};
        const auto [result, conflict] =
            c.isReturn ? [&] { const auto r = desk.giveBack(unit, &origin); return std::pair(summary(r), r.conflict); }()
                       : [&] { const auto r = desk.lend(unit, "S1", &origin); return std::pair(summary(r), r.conflict); }();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(conflict, c.outcome.starts_with("conflict: ") ? std::optional(c.outcome.substr(10)) : std::nullopt);
        const auto rows = rowsOf(sequence);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][2], c.outcome);
        Holdings held;
        for (const auto& [equipment, student] : holdingsOf(desk))
            if (equipment == unit)
                held.emplace_back("PC-1", student);
        EXPECT_EQ(held, c.held);

        // Whatever changed hands did so at the scan time.
        for (const store::Loan& loan : desk.searchLoans({unit, {}, false, {}, {}})) {
            if (loan.student == "S1" && !c.isReturn && c.result == "lent to S1") {
                EXPECT_EQ(loan.lentAt, utcText(scanned));
            }
            if (loan.student == "S2" && c.heldBefore && result != "lent to another: S2") {
                EXPECT_EQ(loan.returnedAt, utcText(scanned));
            }
        }
        if (c.outcome == "conflict: " + kClosedAnother) {
            EXPECT_EQ(query("SELECT closed_by FROM loans WHERE equipment = '" + unit + "' AND student = 'S2'"),
                      query("SELECT id FROM transactions WHERE desk_id = '" + std::string(kDesk) +
                            "' AND sequence = " + std::to_string(sequence)));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LateTransactions, ::testing::Values(StoreEngine::Sqlite, StoreEngine::Postgres),
                         engineName);

} // namespace
