// The desk with a lending store, in the real window (offscreen): a lend from its Enter to the
// outcome drawn, the store's thread having had it committed, with an SQLite file and with a
// local PostgreSQL server; the store's own part of an online lend (with its origin, decided by
// the store); the whole load of a register with 10,000 units lent in the store against the same
// load with no store; and how long another desk's lend takes to show here. One line per figure
// for bench/run.
#include "app/Startup.h"
#include "bench/DeskArguments.h"
#include "bench/DeskOutcomes.h"
#include "bench/Timing.h"
#include "forms/ABOUT.h"
#include "forms/Unit1.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "store/LendingStore.h"
#include "store/StoreSetUp.h"
#include "store/Engine.h"
#include "tests/support/PostgresServer.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLentInStore = 10000;
constexpr int kLends = 200;
constexpr int kLoads = 3;
constexpr int kChanges = 50;

void report(const char* name, int rows, double seconds)
{
    std::printf("%s rows=%d seconds=%.6f\n", name, rows, seconds);
    std::fflush(stdout);
}

// The IDs the benchmark registers hold, PC-0000001 on.
std::string idOf(int unit)
{
    char id[16];
    std::snprintf(id, sizeof id, "PC-%07d", unit);
    return id;
}

// 10,000 units spread over the register, lent in one transaction, as many days of lending leave them.
void lendInStore(store::Engine& engine, int rows)
{
    engine.beginWrite();
    for (int i = 0; i < kLentInStore; ++i)
        engine.run("INSERT INTO loans (equipment, student, lent_desk) VALUES ($1, $2, 'bench')",
                   {idOf(1 + static_cast<int>(static_cast<long long>(i) * (rows - 2) / kLentInStore)),
                    "S" + std::to_string(i)});
    engine.commit();
}

// The store's own part of an online lend, as a desk's store thread makes it: a unit no one
// holds, with the scan's origin, decided by the store. The median.
double storeLendMedian(const std::string& location)
{
    store::LendingStore store(location, "bench store");
    store.open();
    std::vector<double> lends;
    for (int i = 0; i < kLends; ++i) {
        const store::ScanOrigin origin{"bench-desk", i + 1, std::chrono::system_clock::now(), {}};
        const std::string unit = "ST-" + idOf(i + 1);
        lends.push_back(secondsOf([&] { store.lend(unit, "S-store", &origin); }));
    }
    return median(lends);
}

class Desk {
public:
    explicit Desk(std::string registerPath) : m_register(std::move(registerPath))
    {
        startup::CreateForms();
        Form1->show();
        QCoreApplication::processEvents();
    }
    ~Desk()
    {
        delete AboutBox;
        delete Form1;
        AboutBox = nullptr;
        Form1 = nullptr;
    }
    double load() const
    {
        return secondsOf([&] { Form1->LoadRegister(QString::fromStdString(m_register).toStdU16String()); });
    }
    // With a store: its thread connected and every holding known here, as before a load.
    void useStore(const std::string& location)
    {
        Form1->UseStore(std::make_unique<store::LendingStore>(location, "desk A"));
        m_outcomes = std::make_unique<DeskOutcomes>(*Form1);
        m_outcomes->settle();
    }
    // The median of lends of units no one holds, each from its Enter to the outcome drawn.
    double lendMedian(const std::string& studentPrefix) const
    {
        Form1->PageControl1->SetActivePageIndex(0);
        std::vector<double> lends;
        const int rows = Form1->RegisterRows;
        for (int i = 0; i < kLends; ++i) {
            const int row = 1 + static_cast<int>(static_cast<long long>(i) * 7919 % (rows - 1));
            lends.push_back(m_outcomes->lend(Form1->StringGrid1->Cells(1, row),
                                             QString::fromStdString(studentPrefix + std::to_string(i))));
        }
        return median(lends);
    }

private:
    std::string m_register;
    std::unique_ptr<DeskOutcomes> m_outcomes;
};

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> registerPath = registerInWorkFolder(argc, argv);
    if (!registerPath)
        return 2;
    const std::string sqlitePath = std::filesystem::absolute("lending.db").string();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(sqlitePath + suffix);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::filesystem::remove_all("state"); // no journal left from an earlier run
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(std::filesystem::absolute("state").string()));
    TApplication application(argc, argv);
    vcl::setDialogSeam({[](const vcl::MessageRequest&) {}, [](const vcl::FileRequest&) { return std::nullopt; }, {}});
    testing_support::PostgresServer server;
    const std::string postgres = server.uri(server.newDatabase());
    store::setUpStore(postgres, "");

    const std::string storeOnlyPath = std::filesystem::absolute("store-lending.db").string();
    for (const char* suffix : {"", "-wal", "-shm", "-desk.lock"})
        std::filesystem::remove(storeOnlyPath + suffix);
    Desk desk(*registerPath);
    desk.load(); // the first load sets up what every later one reuses
    const int rows = Form1->RegisterRows;
    std::vector<double> withoutStore;
    for (const auto& [engine, location] : {std::pair{"sqlite", sqlitePath}, std::pair{"postgres", postgres}}) {
        store::LendingStore(location, "bench").open();
        lendInStore(*store::openEngine(location), rows);
        // Loads with and without the store in turn, so that both meet the same load on the machine.
        std::vector<double> withStore;
        for (int i = 0; i < kLoads; ++i) {
            Form1->UseStore(nullptr);
            withoutStore.push_back(desk.load());
            desk.useStore(location);
            withStore.push_back(desk.load());
        }
        report(("load_" + std::string(engine) + "_10000_lent").c_str(), rows, median(withStore));
        report(("lend_" + std::string(engine) + "_median").c_str(), rows, desk.lendMedian(std::string("S") + engine));
    }
    report("load_no_store", rows, median(withoutStore));
    report("store_lend_sqlite_median", rows, storeLendMedian(storeOnlyPath));
    report("store_lend_postgres_median", rows, storeLendMedian(postgres));

    // Another desk lends units this one shows as available: from its commit to the table here.
    store::LendingStore other(postgres, "desk B");
    std::vector<double> delays;
    for (int i = 0; i < kChanges; ++i) {
        const int row = 2 + i * 3;
        if (!Form1->StringGrid1->Cells(0, row).isEmpty())
            continue;
        other.lend(Form1->StringGrid1->Cells(1, row).toStdString(), "S-other");
        const auto committed = Clock::now();
        while (Form1->StringGrid1->Cells(0, row).isEmpty() && Clock::now() - committed < std::chrono::seconds(5))
            QCoreApplication::processEvents();
        delays.push_back(std::chrono::duration<double>(Clock::now() - committed).count());
    }
    report("other_desk_seen_median", rows, median(delays));
    report("other_desk_seen_max", rows, *std::max_element(delays.begin(), delays.end()));
    return 0;
}
