// The form's own work on a register, in the real window (offscreen): the whole load as the
// open command runs it, a lend from its Enter to the updated table and log line, a sort, an
// export and a repaint of the equipment grid. One line per figure for bench/run.
#include "app/Startup.h"
#include "bench/DeskArguments.h"
#include "forms/ABOUT.h"
#include "forms/Unit1.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each figure's peak is its own step's: the kernel's high-water mark of the resident set is
// reset before each step, so that a step after a hungrier one shows its own; the resident set
// at the step's start is kept beside it, to tell what the step itself took.
double startRssMb = 0;

double statusMb(const char* field)
{
    double megabytes = -1;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kilobytes = 0;
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, ": %ld kB", &kilobytes) == 1) {
                megabytes = kilobytes / 1024.0;
                break;
            }
        std::fclose(status);
    }
    return megabytes;
}

void resetPeakRss()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    startRssMb = statusMb("VmRSS");
}

template <typename Work>
double timed(Work work)
{
    resetPeakRss();
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

void report(const char* name, int rows, double seconds)
{
    std::printf("%s rows=%d seconds=%.6f peak_rss_mb=%.1f start_rss_mb=%.1f\n", name, rows, seconds,
                statusMb("VmHWM"), startRssMb);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<std::string> registerPath = registerInWorkFolder(argc, argv);
    if (!registerPath)
        return 2;

    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    QString savePath = QString::fromStdString(std::filesystem::absolute("status.csv").string());
    vcl::setDialogSeam({[](const vcl::MessageRequest&) {}, [&](const vcl::FileRequest&) { return std::optional(savePath); }, {}});
    startup::CreateForms();
    Form1->show();
    QCoreApplication::processEvents();

    // The whole load, the file dialog aside.
    const double load = timed([&] { Form1->LoadRegister(QString::fromStdString(*registerPath).toStdU16String()); });
    const int rows = Form1->RegisterRows;
    report("load", rows, load);

    // A history of 100,000 transactions already on screen.
    TStringGrid* history = Form1->StringGrid3;
    for (int i = 0; i < 100000; ++i) {
        history->InsertRow(1);
        history->SetCells(0, 1, QStringLiteral("PC-0000001"));
        history->SetCells(1, 1, QStringLiteral("S1234567"));
        history->SetCells(2, 1, QStringLiteral("2026/12/15 09:00:00"));
    }

    // Lends spread over the register, each from its Enter to the table row and the closed log line.
    Form1->PageControl1->SetActivePageIndex(0);
    const auto lend = [&](int row, const QString& student) {
        Form1->Edit1->setText(Form1->StringGrid1->Cells(1, row));
        Form1->Edit2->setText(student);
        Form1->Edit2->setFocus();
        return timed([&] { QTest::keyClick(Form1->Edit2, Qt::Key_Return); });
    };
    std::vector<double> lends;
    const int count = std::min(1000, rows - 1);
    for (int i = 0; i < count; ++i) {
        const int row = 1 + static_cast<int>(static_cast<long long>(i) * (rows - 2) / std::max(1, count - 1));
        lends.push_back(lend(row, QStringLiteral("S%1").arg(i)));
    }
    report("first_lend", rows, lends.front());
    std::sort(lends.begin(), lends.end());
    report("lend_median", rows, lends[lends.size() / 2]);
    report("lend_max", rows, lends.back());

    Form1->PageControl1->SetActivePageIndex(2);
    const QRect statusHeader = Form1->StringGrid1->CellRect(0, 0);
    report("sort", rows, timed([&] { Form1->SortByColumn(TMouseButton::mbLeft, {}, statusHeader.center().x(),
                                                         statusHeader.center().y()); }));
    // The sort put the available units first: the last row is a lent one, the first an available one.
    Form1->PageControl1->SetActivePageIndex(0);
    report("lend_after_sort", rows, lend(1, QStringLiteral("S-after-sort")));
    Form1->PageControl1->SetActivePageIndex(2);
    report("export", rows, timed([&] { Form1->SaveClick(Form1->Save); }));
    report("repaint", rows, timed([&] { Form1->StringGrid1->viewport()->repaint(); }));

    delete AboutBox;
    delete Form1;
    return 0;
}
