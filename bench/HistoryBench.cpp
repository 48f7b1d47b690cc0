// The lending history on a big store, on an SQLite file and on a PostgreSQL server of the
// benchmark's own: 1,000,000 loans of 20,000 units to 100,000 students, 10,000 still out. The
// median of each search through the store's own query (by unit, by student, every open loan),
// the plan each one gets, and the dialog opened by Ctrl+H in the real window (offscreen), up to
// the search field in focus. One line per figure for bench/run.
#include "app/Startup.h"
#include "bench/Timing.h"
#include "forms/ABOUT.h"
#include "forms/LoanHistoryDialog.h"
#include "forms/Unit1.h"
#include "platform/vcl/Application.h"
#include "store/Engine.h"
#include "store/LendingStore.h"
#include "store/LoanHistory.h"
#include "store/StoreSetUp.h"
#include "tests/support/PostgresServer.h"

#include <QTest>

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <string>

namespace {

constexpr int kSearches = 25;
constexpr int kOpens = 15;

// Loan i (from 1) is of unit i mod 20,000 and student i * 7919 mod 100,000 (ten loans each),
// lent i minutes after the start of 2024, back three hours later unless it is one of the last
// 10,000, which are of 10,000 different units.
constexpr const char* kPostgresLoans =
    "INSERT INTO loans (equipment, student, lent_at, lent_desk, returned_at, returned_desk) "
    "SELECT 'PC-' || lpad((i % 20000)::text, 5, '0'), 'S' || lpad((i::bigint * 7919 % 100000)::text, 6, '0'), "
    " timestamptz '2024-01-01 00:00:00+00' + i * interval '1 minute', 'desk ' || (i % 4), "
    " CASE WHEN i > 990000 THEN NULL ELSE timestamptz '2024-01-01 03:00:00+00' + i * interval '1 minute' END, "
    " CASE WHEN i > 990000 THEN NULL ELSE 'desk ' || (i % 3) END "
    "FROM generate_series(1, 1000000) AS i";
constexpr const char* kSqliteLoans =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
    "INSERT INTO loans (equipment, student, lent_at, lent_desk, returned_at, returned_desk) "
    "SELECT printf('PC-%05d', i % 20000), printf('S%06d', i * 7919 % 100000), "
    " strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || i || ' minutes'), 'desk ' || (i % 4), "
    " CASE WHEN i > 990000 THEN NULL ELSE strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || (i + 180) || ' minutes') END, "
    " CASE WHEN i > 990000 THEN NULL ELSE 'desk ' || (i % 3) END "
    "FROM n";

void report(const std::string& name, double seconds, std::size_t rows)
{
    std::printf("%s rows=%zu seconds=%.6f\n", name.c_str(), rows, seconds);
    std::fflush(stdout);
}

// The schema as its owner sets it up, then the loans in one transaction. On PostgreSQL by libpq
// itself: the desk's engine gives a statement no more than a few seconds.
void fill(const std::string& location, bool postgres)
{
    store::setUpStore(location, "");
    if (!postgres) {
        const std::unique_ptr<store::Engine> engine = store::openEngine(location);
        engine->beginWrite();
        engine->run(kSqliteLoans);
        engine->commit();
        engine->run("ANALYZE");
        return;
    }
    PGconn* connection = PQconnectdb(location.c_str());
    for (const char* sql : {"SET search_path = orvane", "BEGIN", kPostgresLoans, "COMMIT", "ANALYZE", "CHECKPOINT"}) {
        PGresult* result = PQexec(connection, sql);
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(connection));
        PQclear(result);
    }
    PQfinish(connection);
}

// The plan's lines, joined, as the engine explains the statement.
std::string planOf(store::Engine& engine, const store::LoanStatement& statement, bool postgres)
{
    std::string plan;
    for (const auto& row : engine.run((postgres ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + statement.sql, statement.params))
        plan += (row.back() ? *row.back() : std::string()) + "; ";
    return plan;
}

char idText[16];
const char* unitOf(int i)
{
    std::snprintf(idText, sizeof idText, "PC-%05d", i * 797 % 20000);
    return idText;
}
const char* studentOf(int i)
{
    std::snprintf(idText, sizeof idText, "S%06d", i * 3989 % 100000);
    return idText;
}

void searchBench(const std::string& engineName, const std::string& location, bool postgres)
{
    struct Search {
        const char* name;
        const char* index;
        std::function<store::LoanQuery(int)> query;
    };
    const Search searches[] = {
        {"unit", "loans_by_unit", [](int i) { return store::LoanQuery{.equipment = unitOf(i), .limit = 50001}; }},
        {"student", "loans_by_student", [](int i) { return store::LoanQuery{.student = studentOf(i), .limit = 50001}; }},
        {"open", "loans_open_by_age", [](int) { return store::LoanQuery{.openOnly = true, .limit = 50001}; }},
    };
    {
        store::LendingStore desk(location, "desk A");
        desk.open();
        for (const Search& search : searches) {
            std::vector<double> seconds;
            std::size_t rows = 0;
            for (int i = 0; i < kSearches; ++i)
                seconds.push_back(secondsOf([&] { rows = desk.searchLoans(search.query(i)).size(); }));
            report(std::string("search_") + search.name + "_" + engineName, median(seconds), rows);
        }
    }
    // Explained once the desk is gone: an SQLite file takes one desk at a time.
    const std::unique_ptr<store::Engine> engine = store::openEngine(location);
    for (const Search& search : searches) {
        const std::string plan = planOf(*engine, store::loanStatement(search.query(1), engine->dialect()), postgres);
        std::printf("plan_%s_%s uses_%s=%s plan=%s\n", search.name, engineName.c_str(), search.index,
                    plan.find(search.index) != std::string::npos ? "yes" : "NO", plan.c_str());
        std::fflush(stdout);
    }
}

// Lets the window work until the condition holds; false when it still does not after 5 seconds.
bool settles(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QTest::qWait(1);
    }
    return true;
}

// From Ctrl+H to the dialog active with the search field in focus, in the real window. False,
// after a line on standard error, when the dialog does not come.
bool openBench(const std::string& engineName, const std::string& location)
{
    startup::CreateForms();
    Form1->show();
    Form1->UseStore(std::make_unique<store::LendingStore>(location, "desk A"));
    std::vector<double> seconds;
    for (int i = 0; i < kOpens; ++i) {
        if (!settles([] { return QApplication::activeWindow() == Form1; })) {
            std::fprintf(stderr, "the main window did not become active\n");
            return false;
        }
        bool opened = false;
        seconds.push_back(secondsOf([&] {
            QTest::keyClick(Form1, Qt::Key_H, Qt::ControlModifier);
            opened = settles([] {
                const auto* dialog = static_cast<TLoanHistoryDialog*>(Form1->findChild<QDialog*>(QStringLiteral("loanHistoryDialog")));
                return dialog && QApplication::focusWidget() == dialog->searchEdit;
            });
        }));
        if (!opened) {
            std::fprintf(stderr, "Ctrl+H did not open the lending history\n");
            return false;
        }
        delete static_cast<TLoanHistoryDialog*>(Form1->findChild<QDialog*>(QStringLiteral("loanHistoryDialog")));
    }
    report("dialog_open_" + engineName, median(seconds), 0);
    delete AboutBox;
    delete Form1;
    AboutBox = nullptr;
    Form1 = nullptr;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    const std::string sqlitePath = std::filesystem::absolute(std::filesystem::path(argv[1]) / "history.db").string();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);

    // The file is kept for the next run; the server's folder is not.
    const std::filesystem::path filled = sqlitePath + ".filled";
    if (!std::filesystem::exists(filled)) {
        for (const char* suffix : {"", "-wal", "-shm", "-desk.lock"})
            std::filesystem::remove(sqlitePath + suffix);
        report("fill_sqlite", secondsOf([&] { fill(sqlitePath, false); }), 1000000);
        std::fclose(std::fopen(filled.c_str(), "w"));
    }
    // Failures end the run by returning, so that the server stops. Each engine is measured on its
    // own, the other one's filling done and written out.
    testing_support::PostgresServer server;
    try {
        searchBench("sqlite", sqlitePath, false);
        if (!openBench("sqlite", sqlitePath))
            return 1;
        const std::string postgres = server.uri(server.newDatabase());
        report("fill_postgres", secondsOf([&] { fill(postgres, true); }), 1000000);
        searchBench("postgres", postgres, true);
        if (!openBench("postgres", postgres))
            return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
