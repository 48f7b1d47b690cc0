// The desk with a store over a network that adds 25 ms each way (the tests' relay in front of a
// PostgreSQL server of its own), in the real window (offscreen): a lend from its Enter to the
// store's outcome drawn; then the way stalled, lends decided here while away; then the way back,
// those 1,000 and more sent by themselves, and the longest the window's event loop was kept
// from running meanwhile. One line per figure for bench/run.
#include "app/Startup.h"
#include "bench/DeskArguments.h"
#include "bench/DeskOutcomes.h"
#include "forms/ABOUT.h"
#include "forms/Unit1.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "store/LendingStore.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/Relay.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kOnlineLends = 50;
constexpr int kOfflineLends = 1000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* name, double seconds)
{
    std::printf("%s seconds=%.6f\n", name, seconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> registerPath = registerInWorkFolder(argc, argv);
    if (!registerPath)
        return 2;
    std::filesystem::remove_all("state");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(std::filesystem::absolute("state").string()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    vcl::setDialogSeam({[](const vcl::MessageRequest&) {}, [](const vcl::FileRequest&) { return std::nullopt; }, {}});
    testing_support::PostgresServer server;
    const std::string database = server.newDatabase();
    store::LendingStore(server.uri(database), "set-up").open();
    testing_support::Relay relay(server.socketFile());
    relay.setDelay(25ms);

    startup::CreateForms();
    Form1->show();
    Form1->UseStore(std::make_unique<store::LendingStore>(
        "postgresql://orvane@127.0.0.1:" + std::to_string(relay.port()) + "/" + database, "desk A"));
    DeskOutcomes outcomes(*Form1);
    outcomes.settle();
    Form1->LoadRegister(QString::fromStdString(*registerPath).toStdU16String());
    const int rows = Form1->RegisterRows;
    if (rows < kOnlineLends + kOfflineLends + 2) {
        std::fprintf(stderr, "the register needs %d units\n", kOnlineLends + kOfflineLends + 1);
        return 2;
    }
    Form1->PageControl1->SetActivePageIndex(0);
    int row = 1;
    const auto unit = [&] { return Form1->StringGrid1->Cells(1, row++); };

    std::vector<double> online;
    for (int i = 0; i < kOnlineLends; ++i)
        online.push_back(outcomes.lend(unit(), QStringLiteral("S%1").arg(i)));
    report("lend_over_relay_median", median(online));

    relay.stall();
    outcomes.lend(unit(), QStringLiteral("S0")); // finds the store away
    std::vector<double> offline;
    for (int i = 0; i < kOfflineLends; ++i)
        offline.push_back(outcomes.lend(unit(), QStringLiteral("T%1").arg(i)));
    report("lend_offline_median", median(offline));

    // The event loop's longest gap: a timer that should fire every 5 ms.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    const int unsent = Form1->Desk().unsent();
    relay.pass();
    const auto back = Clock::now();
    sinceTick.start();
    tick.start();
    Clock::time_point firstSent{};
    while (Form1->Desk().unsent() > 0 || !Form1->Desk().following()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (firstSent == Clock::time_point{} && Form1->Desk().unsent() < unsent)
            firstSent = Clock::now();
        if (Clock::now() - back > 60s) {
            std::fprintf(stderr, "not sent within a minute: %d left\n", Form1->Desk().unsent());
            return 1;
        }
    }
    const auto done = Clock::now();
    tick.stop();
    report("replay_1001_from_reachable", std::chrono::duration<double>(done - back).count());
    report("replay_1001_sending", std::chrono::duration<double>(done - firstSent).count());
    report("event_loop_longest_gap_during_replay", static_cast<double>(longestGap) / 1000.0);

    delete AboutBox;
    delete Form1;
    return 0;
}
