// The desk with a store over the network that goes away: it lends on from what it knows, keeps
// every transaction in its journal, and sends each once, in order, when the store is back.
#include "tests/support/FormFixture.h"
#include "tests/support/Files.h"
#include "tests/support/RegisterWorkbook.h"
#include "tests/support/Relay.h"
#include "tests/support/SettleDesk.h"
#include "tests/support/StoreEngines.h"

#include "forms/LoanHistoryDialog.h"
#include "forms/Outbox.h"
#include "store/Engine.h"
#include "store/LendingStore.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

QString offlineTitle(int unsent)
{
    return QStringLiteral("Orvane — オフライン（未送信 %1 件）").arg(unsent);
}

class OfflineDesk : public FormFixture {
protected:
    OfflineDesk()
    {
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state().string()));
        database = postgresServer().newDatabase();
        direct = postgresServer().uri(database);
        store::setUpStore(direct, "");
        location = "postgresql://orvane@127.0.0.1:" + std::to_string(relay.port()) + "/" + database;
        writeRegister(registerPath(), numberedRegister(12));
    }
    ~OfflineDesk() override { qunsetenv("XDG_STATE_HOME"); }

    std::filesystem::path state() const { return folder.file("state"); }
    std::string registerPath() const { return folder.file("register.xlsx").string(); }

    void startDesk()
    {
        form->UseStore(std::make_unique<store::LendingStore>(location, "desk A"));
        QObject::connect(&form->Desk(), &desk::LendingDesk::decided, form, [this] { ++outcomes; });
        settle(*form);
        form->LoadRegister(QString::fromStdString(registerPath()).toStdU16String());
    }

    // One transaction, as scanned, and its outcome on the window.
    void lend(const QString& equipment, const QString& student)
    {
        const int before = outcomes;
        form->PageControl1->SetActivePageIndex(0);
        scan(form->Edit1, equipment);
        scan(form->Edit2, student);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes > before; }, 15000)) << "no outcome";
    }
    void giveBack(const QString& equipment)
    {
        const int before = outcomes;
        form->PageControl1->SetActivePageIndex(1);
        scan(form->Edit3, equipment);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes > before; }, 15000)) << "no outcome";
    }

    // The lending history of a unit as the dialog lists it, searched by keys: unit, student and
    // 経過 of each row but a loan's (whose 経過 runs with the clock).
    QStringList historyOf(const QString& equipment)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
        auto* dialog = form->findChild<TLoanHistoryDialog*>(QStringLiteral("loanHistoryDialog"));
        if (!dialog || !QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->searchEdit; }, 5000))
            return {"no dialog"};
        for (const QChar c : equipment)
            QTest::keyClick(dialog->searchEdit, c.toLatin1());
        QTest::keyClick(dialog->searchEdit, Qt::Key_Return);
        QTest::qWaitFor([&] { return dialog->statusLabel->Caption() != "検索中…"; }, 10000);
        QStringList rows;
        for (int row = 1; row < dialog->loanList->RowCount(); ++row) {
            const QString state = dialog->loanList->Cells(6, row);
            rows << dialog->loanList->Cells(0, row) + " " + dialog->loanList->Cells(1, row) + " " +
                        (state.contains(QStringLiteral("日")) ? QString() : state);
        }
        QTest::keyClick(dialog->searchEdit, Qt::Key_Escape);
        QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
        return rows;
    }

    bool backOnline(int withinMs = 30000)
    {
        return QTest::qWaitFor([&] { return form->windowTitle() == "Orvane"; }, withinMs);
    }

    QString status(int row) const { return cell(form->StringGrid1, 0, row); }
    QString holder(int row) const { return cell(form->StringGrid1, 2, row); }

    // Rows of a query on the store itself, past the relay.
    std::vector<store::Engine::Row> inStore(const std::string& sql)
    {
        return store::openEngine(direct)->run(sql);
    }
    std::vector<std::pair<std::string, std::string>> openLoans()
    {
        std::vector<std::pair<std::string, std::string>> loans;
        for (const auto& row : inStore("SELECT equipment, student FROM loans WHERE returned_at IS NULL ORDER BY equipment"))
            loans.emplace_back(*row[0], *row[1]);
        return loans;
    }
    // Each of the desk's transactions: once in the store, whatever was sent twice.
    void expectEachTransactionOnce(long count)
    {
        const auto rows = inStore("SELECT count(*), count(DISTINCT (desk_id, sequence)), count(desk_id) "
                                  "FROM transactions WHERE desk = 'desk A'");
        EXPECT_EQ(*rows[0][0], std::to_string(count));
        EXPECT_EQ(*rows[0][1], std::to_string(count));
        EXPECT_EQ(*rows[0][2], std::to_string(count));
    }

    Relay relay{postgresServer().socketFile()};
    std::string database, direct, location;
    int outcomes = 0;
};

// Away, lost answers on the way there and back, many times over: every transaction shown
// reaches the store once, in the order scanned, with no key pressed.
TEST_F(OfflineDesk, LendsOnWhileAwayAndSendsEachTransactionOnce)
{
    startDesk();
    ASSERT_EQ(form->windowTitle(), "Orvane");
    int transactions = 0;
    std::vector<std::pair<std::string, std::string>> expected;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString a = QStringLiteral("PC-%1").arg(1 + 2 * round), b = QStringLiteral("PC-%1").arg(2 + 2 * round);
        const QString student = QStringLiteral("S%1").arg(round);
        // The commit's answer lost: not known to be done, so kept and decided here.
        relay.loseAnswers();
        lend(a, student);
        EXPECT_EQ(form->LabelMessage->Caption(), "（未送信）\r\r貸出しました。\r\r貸出機器：" + a + "\r貸出学生：" + student);
        EXPECT_EQ(inStore("SELECT count(*) FROM transactions WHERE equipment = '" + a.toStdString() + "'")[0][0], "1")
            << "the lend did not reach the store before its answer was lost";
        relay.stall();
        lend(b, student);
        giveBack(a);
        lend(b, "S9");
        transactions += 4;
        EXPECT_EQ(form->windowTitle(), offlineTitle(form->Desk().unsent()));
        EXPECT_GE(form->Desk().unsent(), 3);
        EXPECT_TRUE(form->offlineLine->isVisible());
        EXPECT_EQ(form->offlineLine->text(), form->windowTitle());
        EXPECT_EQ(dialogs.messages.back().text, b + " は " + student + " に貸出中の機器番号です。ご確認ください。");
        EXPECT_EQ(status(1 + 2 * round), "");
        EXPECT_EQ(holder(2 + 2 * round), student);

        // Answers lost while the desk tries to come back, then back, slowly.
        relay.loseAnswers();
        QTest::qWait(2500);
        EXPECT_GT(form->Desk().unsent(), 0);
        relay.setDelay(20ms);
        relay.pass();
        ASSERT_TRUE(backOnline()) << form->windowTitle().toStdString();
        relay.setDelay(0ms);
        EXPECT_FALSE(form->offlineLine->isVisible());
        expected.emplace_back(b.toStdString(), student.toStdString());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(openLoans(), expected);
    expectEachTransactionOnce(transactions);
    // Applied in the order scanned: each desk's sequence grows with the time of its scan.
    EXPECT_EQ(inStore("SELECT count(*) FROM transactions t JOIN transactions u ON t.desk_id = u.desk_id "
                      "AND t.sequence < u.sequence AND t.scanned_at > u.scanned_at")[0][0],
              "0");
    EXPECT_TRUE(dialogs.messages.size() == 3u) << dialogs.messages.size(); // the three lent-to-another boxes
}

// A slow store keeps no one waiting: the fields are ready for the next scan at once, and the
// outcomes come in the order of the scans, each the store's.
TEST_F(OfflineDesk, ScansGoOnWhileTheStoreIsSlow)
{
    startDesk();
    relay.setDelay(300ms);
    form->PageControl1->SetActivePageIndex(0);
    std::vector<QString> drawn;
    QObject::connect(&form->Desk(), &desk::LendingDesk::decided, form,
                     [&] { drawn.push_back(form->LabelMessage->Caption()); });
    for (const char* unit : {"PC-1", "PC-2", "PC-3"}) {
        scan(form->Edit1, unit);
        scan(form->Edit2, "S1");
        EXPECT_EQ(form->Edit1->text(), "");
        EXPECT_EQ(form->Edit2->text(), "");
        EXPECT_TRUE(form->Edit1->hasFocus());
    }
    EXPECT_TRUE(drawn.empty()) << "an outcome came back faster than the network allows";
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn.size() == 3; }, 10000));
    for (int unit = 1; unit <= 3; ++unit)
        EXPECT_EQ(drawn[unit - 1], QStringLiteral("\r\r貸出しました。\r\r貸出機器：PC-%1\r貸出学生：S1").arg(unit));
    EXPECT_EQ(form->windowTitle(), "Orvane");
    EXPECT_EQ(openLoans(), (std::vector<std::pair<std::string, std::string>>{{"PC-1", "S1"}, {"PC-2", "S1"}, {"PC-3", "S1"}}));
}

// Lends made here while away, of units another desk lent meanwhile: the later scan is what
// happened at the counter, and a scan the store decided otherwise (its first sending arrived
// after all) is not passed over either. The desk says so once, in a box, and lists them on the
// history tab.
TEST_F(OfflineDesk, ConflictsOfAReplayAreShownOnceAndListed)
{
    startDesk();
    relay.stall();
    store::LendingStore(direct, "desk B").lend("PC-9", "S3"); // word of it cannot reach this desk
    lend("PC-9", "S1"); // sent, and held up on the way
    EXPECT_EQ(form->LabelMessage->Caption(), "（未送信）\r\r貸出しました。\r\r貸出機器：PC-9\r貸出学生：S1");
    store::LendingStore(direct, "desk B").lend("PC-7", "S2");
    lend("PC-7", "S1"); // decided here alone
    lend("PC-8", "S1");
    // The lending history lists what is not sent yet, while the store cannot be reached.
    EXPECT_EQ(historyOf("PC-8"), QStringList{"PC-8 S1 未送信"});
    relay.pass();
    ASSERT_TRUE(backOnline());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 2000));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, "確認");
    EXPECT_TRUE(dialogs.messages[0].text.startsWith("送信待ちだった取引のうち 2 件が")) << dialogs.messages[0].text.toStdString();
    ASSERT_EQ(form->conflictList->count(), 2);
    EXPECT_TRUE(form->conflictList->item(0)->text().startsWith("PC-9, S1, ")) << form->conflictList->item(0)->text().toStdString();
    EXPECT_TRUE(form->conflictList->item(1)->text().startsWith("PC-7, S1, ")) << form->conflictList->item(1)->text().toStdString();
    EXPECT_TRUE(form->conflictList->item(1)->text().endsWith("：スキャン前から別の学生に貸出中だったため、その貸出を終えて貸し出しました"))
        << form->conflictList->item(1)->text().toStdString();
    EXPECT_TRUE(form->conflictList->isVisibleTo(form->TabSheet3));
    EXPECT_EQ(form->StringGrid3->RowCount(), 5); // the history table as ever: three rows and the empty one
    EXPECT_EQ(holder(7), "S1");
    EXPECT_EQ(holder(8), "S1");
    EXPECT_EQ(inStore("SELECT count(*) FROM transactions WHERE equipment = 'PC-7' AND outcome LIKE 'conflict:%'")[0][0], "1");
    // And the conflict beside the loans it changed: S2's closed by S1's.
    EXPECT_EQ(historyOf("PC-7"), (QStringList{"PC-7 S1 競合", "PC-7 S1 ", "PC-7 S2 "}));
}

// A dropped connection while the desk is idle is noticed, said, and made again; what the
// other desks did meanwhile is on the table after it.
TEST_F(OfflineDesk, FollowsAgainAfterAnIdleDrop)
{
    startDesk();
    relay.stall();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->offlineLine->isVisible(); }, 9000)) << "drop not noticed";
    EXPECT_EQ(form->windowTitle(), offlineTitle(0));
    store::LendingStore(direct, "desk B").lend("PC-5", "S9");
    relay.reset();
    relay.pass();
    ASSERT_TRUE(backOnline());
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(5) == "貸"; }, 3000));
    EXPECT_EQ(holder(5), "S9");
    store::LendingStore(direct, "desk B").giveBack("PC-5");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(5).isEmpty(); }, 3000)) << "not following after the reconnect";
    EXPECT_TRUE(dialogs.messages.empty());
}

// The question before a load runs the event loop: another desk's change arriving then meets the
// old table whole, and the new table shows it.
TEST_F(OfflineDesk, ALoadNeverMeetsAChangeHalfway)
{
    startDesk();
    writeRegister(folder.file("large.xlsx").string(), numberedRegister(1250));
    bool checked = false;
    dialogs.whileOpen = [&](const vcl::MessageRequest&) {
        store::LendingStore(direct, "desk B").lend("PC-3", "S7");
        EXPECT_TRUE(QTest::qWaitFor([&] { return status(3) == "貸"; }, 5000));
        EXPECT_EQ(form->RegisterRows, 13);
        EXPECT_EQ(form->FindEquipmentRow("PC-3"), 3);
        EXPECT_EQ(cell(form->StringGrid1, 1, 3), "PC-3");
        checked = true;
    };
    form->LoadRegister(QString::fromStdString(folder.file("large.xlsx").string()).toStdU16String());
    ASSERT_TRUE(checked);
    ASSERT_EQ(form->RegisterRows, 1251);
    EXPECT_EQ(status(3), "貸");
    EXPECT_EQ(holder(3), "S7");
}

// Closing with transactions unsent asks first, in the real box: No (the default, and N) keeps
// the window, Y closes it.
TEST_F(OfflineDesk, ExitWithUnsentTransactionsAsks)
{
    startDesk();
    relay.stall();
    lend("PC-1", "S1");
    lend("PC-2", "S1");
    ASSERT_EQ(form->Desk().unsent(), 2);
    vcl::setDialogSeam({});
    const std::pair<Qt::Key, bool> keys[] = {{Qt::Key_Return, false}, {Qt::Key_N, false}, {Qt::Key_Y, true}};
    for (const auto& [key, closes] : keys) {
        QString text;
        QStringList buttons;
        QTimer::singleShot(0, [&, key = key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            QTest::keyClick(box, key);
        });
        form->ExitClick(nullptr);
        EXPECT_EQ(text, "未送信の取引が 2 件あります。次に起動したときに送信します。終了しますか？");
        EXPECT_TRUE(buttons.contains("はい(&Y)"));
        EXPECT_TRUE(buttons.contains("いいえ(&N)"));
        EXPECT_EQ(form->isVisible(), !closes);
    }
}

// The child desk of the test below: scans three lends while the store is away and says when
// each outcome is on the window, then waits to be killed.
TEST_F(OfflineDesk, ChildScansUntilKilled)
{
    const QByteArray childLocation = qgetenv("ORVANE_CHILD_LOCATION");
    if (childLocation.isEmpty())
        GTEST_SKIP() << "run by KilledWhileAwayLosesNothingShown";
    location = childLocation.toStdString();
    qputenv("XDG_STATE_HOME", qgetenv("ORVANE_CHILD_STATE"));
    startDesk();
    for (int unit = 1; unit <= 3; ++unit) {
        lend(QStringLiteral("PC-%1").arg(unit), QStringLiteral("S%1").arg(unit));
        std::printf("shown %d\n", unit);
        std::fflush(stdout);
    }
    QTest::qWait(60000);
}

// kill -9 of a desk while away loses no transaction whose outcome was shown; started again
// with the store still away, the desk is offline at once with them, its table as it knew it.
TEST_F(OfflineDesk, KilledWhileAwayLosesNothingShown)
{
    relay.stall();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORVANE_CHILD_LOCATION", QString::fromStdString(location));
    environment.insert("ORVANE_CHILD_STATE", QString::fromStdString(state().string()));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=OfflineDesk.ChildScansUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    while (!said.contains("shown 3") && child.waitForReadyRead(30000))
        said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("shown 3")) << said.toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();

    startDesk();
    EXPECT_EQ(form->windowTitle(), offlineTitle(3));
    EXPECT_EQ(form->Desk().unsent(), 3);
    for (int unit = 1; unit <= 3; ++unit)
        EXPECT_EQ(holder(unit), QStringLiteral("S%1").arg(unit));
    relay.pass();
    ASSERT_TRUE(backOnline());
    EXPECT_EQ(openLoans(), (std::vector<std::pair<std::string, std::string>>{{"PC-1", "S1"}, {"PC-2", "S2"}, {"PC-3", "S3"}}));
    expectEachTransactionOnce(3);
}

// The journal: the user's alone, and what it holds outlives the program.
TEST(Outbox, IsPrivateAndKeepsItsEntriesAndDeskId)
{
    TempDir folder;
    const std::filesystem::path file = folder.file("state/orvane/outbox.db");
    std::string deskId;
    {
        desk::Outbox outbox(file);
        deskId = outbox.deskId();
        const auto first = outbox.add({0, false, true, "PC-1", "S1", desk::Outbox::Clock::now(), 1500ms});
        const auto second = outbox.add({0, true, true, "PC-1", "", desk::Outbox::Clock::now(), 0ms});
        EXPECT_LT(first.sequence, second.sequence);
        outbox.acknowledge(first.sequence);
        outbox.keepHoldings({{"PC-2", "S2"}});
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    desk::Outbox again(file);
    EXPECT_EQ(again.deskId(), deskId);
    ASSERT_EQ(again.unsentCount(), 1);
    const auto unsent = again.unsent();
    EXPECT_TRUE(unsent[0].isReturn);
    EXPECT_EQ(again.add({0, false, true, "PC-3", "S3", desk::Outbox::Clock::now(), 0ms}).sequence, unsent[0].sequence + 1);
    ASSERT_EQ(again.holdings().size(), 1u);
    EXPECT_EQ(again.holdings()[0].student, "S2");
    // Named by the location without its password, under the user's state folder.
    qputenv("XDG_STATE_HOME", "/somewhere/state");
    EXPECT_EQ(desk::Outbox::fileFor("host=db1 dbname=orvane").parent_path(), "/somewhere/state/orvane");
    EXPECT_NE(desk::Outbox::fileFor("host=db1 dbname=orvane"), desk::Outbox::fileFor("host=db2 dbname=orvane"));
    qunsetenv("XDG_STATE_HOME");
}

} // namespace
