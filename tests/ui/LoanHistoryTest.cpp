// The lending history dialog, driven by keys, on a real store of each engine.
#include "tests/support/FormFixture.h"
#include "tests/support/Files.h"
#include "tests/support/StoreEngines.h"

#include "forms/LoanHistoryDialog.h"
#include "platform/sysutils/DateTime.h"
#include "platform/text/Cp932.h"
#include "store/LendingStore.h"
#include "store/PostgresEngine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>

using namespace testing_support;

namespace {

// Local time is not UTC here, so the list's conversion shows.
const bool kTokyo = [] {
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    return true;
}();

using Rows = std::vector<QStringList>;

// Lets the window work until the condition holds, or the time is up; whether it holds.
template <typename Condition>
bool within(int milliseconds, Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

class HistoryDialogTest : public FormFixture {
protected:
    ~HistoryDialogTest() override { sysutils::setClock({}); }

    TLoanHistoryDialog* openByKeys()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_H, Qt::ControlModifier);
        auto* dialog = static_cast<TLoanHistoryDialog*>(form->findChild<QDialog*>(QStringLiteral("loanHistoryDialog")));
        EXPECT_EQ(form->findChildren<QDialog*>(QStringLiteral("loanHistoryDialog")).size(), 1);
        if (dialog)
            EXPECT_TRUE(within(5000, [&] { return QApplication::activeWindow() == dialog; }));
        return dialog;
    }

    // Types as a scanner or the keyboard does, into whatever has the focus.
    static void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // A new search's text in place of the old, then Enter.
    static void search(const QString& text)
    {
        key(Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            key(Qt::Key_Backspace);
        type(text);
        key(Qt::Key_Return);
    }

    static Rows rowsOf(TLoanHistoryDialog* dialog)
    {
        Rows rows;
        for (int row = 1; row < dialog->loanList->RowCount(); ++row) {
            QStringList cells;
            for (int col = 0; col < dialog->loanList->ColCount(); ++col)
                cells << dialog->loanList->Cells(col, row);
            rows.push_back(cells);
        }
        return rows;
    }
};

class StoreHistory : public HistoryDialogTest, public ::testing::WithParamInterface<StoreEngine> {
protected:
    StoreHistory()
    {
        location = GetParam() == StoreEngine::Postgres ? testing_support::newPostgresStore()
                                                       : (folder.path() / "lending.db").string();
        // PC-001 went to S1, who brought it back, and then to S2; S1 holds PC-002. Lent at
        // another desk, and dated as an administrator would.
        {
            store::LendingStore other(location, "desk B");
            other.lend("PC-001", "S1");
            other.giveBack("PC-001");
            other.lend("PC-001", "S2");
            other.lend("PC-002", "S1");
        }
        administer("UPDATE loans SET lent_at = " + utc("2026-12-01 00:30:00") + ", returned_at = " +
                   utc("2026-12-02 01:00:00") + " WHERE student = 'S1' AND equipment = 'PC-001'");
        administer("UPDATE loans SET lent_at = " + utc("2026-12-03 23:00:00") + " WHERE student = 'S2'");
        administer("UPDATE loans SET lent_at = " + utc("2026-12-02 03:00:00") + " WHERE equipment = 'PC-002'");
        sysutils::setClock([] { return sysutils::DateTime{2026, 12, 8, 11, 30, 0}; });
        form->UseStore(std::make_unique<store::LendingStore>(location, "desk A"));
    }

    std::string utc(const std::string& time) const
    {
        return GetParam() == StoreEngine::Sqlite ? "'" + time + ".000'" : "'" + time + "+00'";
    }

    void administer(const std::string& sql) const
    {
        if (GetParam() == StoreEngine::Postgres) {
            store::PostgresEngine(location).run(sql);
            return;
        }
        sqlite3* db = nullptr;
        sqlite3_open(location.c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::string location;
};

// Local times (UTC+9), newest first; 経過 up to the fixed clock, 2026/12/08 11:30.
const QStringList kS2HasPc001 = {"PC-001", "S2", "2026/12/04 08:00:00", "desk B", "", "", "4日 3時間"};
const QStringList kS1HadPc001 = {"PC-001", "S1", "2026/12/01 09:30:00", "desk B", "2026/12/02 10:00:00", "desk B", ""};
const QStringList kS1HasPc002 = {"PC-002", "S1", "2026/12/02 12:00:00", "desk B", "", "", "5日 23時間"};

TEST_P(StoreHistory, EachSearchByKeysShowsItsLoans)
{
    selectTabAsOperator(0); // Ctrl+H reaches the menu from the lend desk's field too
    TLoanHistoryDialog* dialog = openByKeys();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "貸出履歴");
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog->searchEdit);
    const QStringList header = {"機器ID", "学籍番号", "貸出日時", "貸出窓口", "返却日時", "返却窓口", "経過"};
    QStringList shownHeader;
    for (int col = 0; col < dialog->loanList->ColCount(); ++col)
        shownHeader << dialog->loanList->Cells(col, 0);
    EXPECT_EQ(shownHeader, header);

    const auto expectRows = [&](const Rows& expected, const char* what) {
        const QString status = expected.empty() ? QStringLiteral("見つかりませんでした。")
                                                : QStringLiteral("%1 件").arg(expected.size());
        EXPECT_TRUE(within(5000, [&] { return dialog->statusLabel->Caption() == status; }))
            << what << ": " << dialog->statusLabel->Caption().toStdString();
        EXPECT_EQ(rowsOf(dialog), expected) << what;
    };
    search("PC-001");
    expectRows({kS2HasPc001, kS1HadPc001}, "a unit");
    search("S1");
    expectRows({kS1HasPc002, kS1HadPc001}, "a student");
    key(Qt::Key_O, Qt::AltModifier); // the box searches again at once
    expectRows({kS1HasPc002}, "a student's units still out");
    key(Qt::Key_Tab, Qt::ShiftModifier); // back to the search field, its text selected
    key(Qt::Key_Backspace);
    key(Qt::Key_Return);
    expectRows({kS1HasPc002, kS2HasPc001}, "every open loan, longest out first");
    key(Qt::Key_O, Qt::AltModifier);
    // A date searches again as soon as it is whole: lent on 12/04 local time, 12/03 in UTC.
    key(Qt::Key_F, Qt::AltModifier);
    type("2026/12/03");
    expectRows({kS2HasPc001}, "lent on or after 12/03");
    key(Qt::Key_T, Qt::AltModifier);
    type("2026/12/03");
    expectRows({}, "lent on 12/03");

    key(Qt::Key_F, Qt::AltModifier);
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    expectRows({kS1HasPc002, kS1HadPc001}, "lent on or before 12/03");

    // Enter searches with the focus on the list; a scan typed there goes to the search field,
    // and only searches.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    type("S2");
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->loanList);
    key(Qt::Key_Return);
    expectRows({}, "Enter on the list: S2, on or before 12/03");
    type("PC-002");
    key(Qt::Key_Return);
    expectRows({kS1HasPc002}, "a scan on the list");
    EXPECT_EQ(dialog->searchEdit->text(), "PC-002");
    EXPECT_FALSE(std::filesystem::exists(folder.file("hist.txt"))); // nothing was lent

    // A date that is none is said so, and searched with nothing.
    key(Qt::Key_T, Qt::AltModifier);
    key(Qt::Key_A, Qt::ControlModifier);
    type("2026/13/01");
    key(Qt::Key_Return);
    EXPECT_EQ(dialog->statusLabel->Caption(), "日付は 2026/12/08 のように入力してください。");
    EXPECT_EQ(rowsOf(dialog), (Rows{kS1HasPc002}));

    key(Qt::Key_Escape);
    EXPECT_TRUE(within(5000, [&] { return !dialog->isVisible(); })); // and deleted by the next turn of the loop
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The rows shown, as the header row shows them, in Shift_JIS with CR LF, through the save dialog.
TEST_P(StoreHistory, CtrlSSavesTheRowsShown)
{
    TLoanHistoryDialog* dialog = openByKeys();
    ASSERT_NE(dialog, nullptr);
    search("PC-001");
    EXPECT_TRUE(within(5000, [&] { return dialog->statusLabel->Caption() == "2 件"; }));
    dialogs.fileAnswers.push_back(QString::fromStdString(folder.file("history").string()));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "csv (*.csv)");
    const std::string expected = text::toAnsi(u"機器ID,学籍番号,貸出日時,貸出窓口,返却日時,返却窓口,経過\r\n"
                                              u"PC-001,S2,\"2026/12/04 08:00:00\",\"desk B\",,,\"4日 3時間\"\r\n"
                                              u"PC-001,S1,\"2026/12/01 09:30:00\",\"desk B\",\"2026/12/02 10:00:00\",\"desk B\",\r\n");
    EXPECT_EQ(readFile(folder.file("history.csv")), expected);
}

// The header sorts as the equipment grid's does: ascending, stable, by code units.
TEST_P(StoreHistory, AHeaderClickSortsTheList)
{
    TLoanHistoryDialog* dialog = openByKeys();
    ASSERT_NE(dialog, nullptr);
    search("");
    key(Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(within(5000, [&] { return dialog->statusLabel->Caption() == "2 件"; }));
    const QPoint studentHeader = dialog->loanList->CellRect(1, 0).center();
    QTest::mouseClick(dialog->loanList->viewport(), Qt::LeftButton, {}, studentHeader);
    EXPECT_EQ(rowsOf(dialog), (Rows{kS1HasPc002, kS2HasPc001}));
    const QPoint elapsedHeader = dialog->loanList->CellRect(6, 0).center();
    QTest::mouseClick(dialog->loanList->viewport(), Qt::LeftButton, {}, elapsedHeader);
    EXPECT_EQ(rowsOf(dialog), (Rows{kS2HasPc001, kS1HasPc002})); // "4日" before "5日"
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreHistory, ::testing::Values(StoreEngine::Sqlite, StoreEngine::Postgres),
                         engineName);

// A store that stops answering: the dialog says so, and the window answers all along.
TEST_F(HistoryDialogTest, AFrozenStoreKeepsTheWindowResponsiveAndIsReported)
{
    PostgresServer& server = postgresServer();
    form->UseStore(std::make_unique<store::LendingStore>(testing_support::newPostgresStore(), "desk A"));
    TLoanHistoryDialog* dialog = openByKeys();
    ASSERT_NE(dialog, nullptr);
    server.freeze();
    search("PC-001");
    EXPECT_EQ(dialog->statusLabel->Caption(), "検索中…");
    // Keys reach the field while the store says nothing.
    type("7");
    EXPECT_EQ(dialog->searchEdit->text(), "PC-0017");
    EXPECT_TRUE(within(8000, [&] { return dialog->statusLabel->Caption().startsWith("貸出状態の保存先に接続できません。"); }))
        << dialog->statusLabel->Caption().toStdString();
    server.thaw();
    search("PC-001");
    EXPECT_TRUE(within(8000, [&] { return dialog->statusLabel->Caption() == "見つかりませんでした。"; }));
}

TEST_F(HistoryDialogTest, WithoutAStoreItSaysWhatItNeeds)
{
    EXPECT_EQ(form->LoanHistory->text(), "貸出履歴(&H)…");
    EXPECT_EQ(form->LoanHistory->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    TLoanHistoryDialog* dialog = openByKeys();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->statusLabel->Caption(),
              "貸出履歴を見るには貸出状態の保存先が必要です（--store または orvane.conf で指定します）。"
              "\r設定のしかたは README の「Lending history」にあります。");
    EXPECT_FALSE(dialog->searchEdit->isEnabled());
    key(Qt::Key_Escape);
    EXPECT_TRUE(within(5000, [&] { return !dialog->isVisible(); })); // and deleted by the next turn of the loop
}

// A conflict or a pending transaction is drawn apart, and keeps its look through a sort.
TEST_F(HistoryDialogTest, ARowsKindIsDrawnWithItAfterASort)
{
    form->UseStore(std::make_unique<store::LendingStore>((folder.path() / "lending.db").string(), "desk A"));
    TLoanHistoryDialog* dialog = openByKeys();
    ASSERT_NE(dialog, nullptr);
    const store::Loan later{"PC-2", "S1", "2026-12-02 00:00:00.000", "desk A", {}, {}};
    const store::Loan earlier{"PC-1", "S1", "2026-12-01 00:00:00.000", "desk A", {}, {}};
    dialog->ShowRows({later, earlier}, {loans::RowKind::Conflict, loans::RowKind::Loan});
    const auto colourOfRow = [&](int row) {
        const QRect cell = dialog->loanList->CellRect(3, row);
        return dialog->loanList->viewport()->grab().toImage().pixelColor(cell.right() - 2, cell.center().y());
    };
    const QColor conflict = colourOfRow(1);
    EXPECT_NE(conflict, colourOfRow(2));
    QTest::mouseClick(dialog->loanList->viewport(), Qt::LeftButton, {}, dialog->loanList->CellRect(0, 0).center());
    EXPECT_EQ(dialog->loanList->Cells(0, 2), "PC-2");
    EXPECT_EQ(colourOfRow(2), conflict);
}

} // namespace
