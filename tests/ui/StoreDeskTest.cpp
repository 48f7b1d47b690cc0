// The desk with a lending store: the store decides, the table shows what it holds, and a
// failing store leaves everything as it was.
#include "tests/support/FormFixture.h"
#include "tests/support/SettleDesk.h"
#include "tests/support/Files.h"
#include "tests/support/StoreEngines.h"
#include "tests/support/RegisterWorkbook.h"

#include "app/Startup.h"
#include "app/StoreChoice.h"
#include "store/LendingStore.h"

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

using namespace testing_support;

namespace {


class StoreDesk : public FormFixture, public ::testing::WithParamInterface<StoreEngine> {
protected:
    StoreDesk()
    {
        if (GetParam() == StoreEngine::Postgres) {
            // A password in the location, which the server (trusting the socket) ignores: it
            // must never be shown.
            const std::string database = postgresServer().newDatabase();
            store::setUpStore(postgresServer().uri(database), "");
            location = "postgresql://orvane:s3cret@/" + database + "?host=" + postgresServer().socketFolder().string();
        } else {
            location = (folder.path() / "lending.db").string();
        }
        writeRegister(registerPath(), numberedRegister(5));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(folder.file("state").string()));
    }
    ~StoreDesk() override { qunsetenv("XDG_STATE_HOME"); }

    std::string registerPath() const { return folder.file("register.xlsx").string(); }

    void useStore()
    {
        form->UseStore(std::make_unique<store::LendingStore>(location, "desk A"));
        settle();
    }

    void settle() { testing_support::settle(*form); }

    // Another desk's work, done before this desk opens the store (an SQLite file has one desk at a time).
    void atAnotherDesk(const std::function<void(store::LendingStore&)>& work)
    {
        store::LendingStore other(location, "desk B");
        work(other);
    }

    void load() { form->LoadRegister(QString::fromStdString(registerPath()).toStdU16String()); }

    QString status(int row) const { return cell(form->StringGrid1, 0, row); }
    QString holder(int row) const { return cell(form->StringGrid1, 2, row); }

    void lend(const QString& equipment, const QString& student)
    {
        scan(form->Edit1, equipment);
        scan(form->Edit2, student);
        settle();
    }

    void giveBack(const QString& equipment)
    {
        scan(form->Edit3, equipment);
        settle();
    }

    // Makes the store fail, and returns what puts it right again.
    std::function<void()> breakStore()
    {
        if (GetParam() == StoreEngine::Postgres) {
            postgresServer().stop();
            return [] { postgresServer().start(); };
        }
        // Another program keeps the file's write lock longer than a desk waits.
        sqlite3* other = nullptr;
        sqlite3_open(location.c_str(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        return [other] { sqlite3_close(other); };
    }

    std::string location;
};

TEST_P(StoreDesk, ALoadShowsTheUnitsTheStoreHoldsAndALendOrReturnIsKept)
{
    atAnotherDesk([](store::LendingStore& other) {
        other.lend("PC-2", "S9");
        other.lend("CAM-1", "S8"); // not in this register: stays in the store
    });
    useStore();
    load();
    EXPECT_EQ(form->windowTitle(), "Orvane");
    EXPECT_FALSE(form->offlineLine->isVisible());
    ASSERT_EQ(form->RegisterRows, 6);
    EXPECT_EQ(status(2), "貸");
    EXPECT_EQ(holder(2), "S9");
    EXPECT_EQ(status(1), "");

    selectTabAsOperator(0);
    lend("PC-1", "S1");
    EXPECT_EQ(form->LabelMessage->Caption(), "\r\r貸出しました。\r\r貸出機器：PC-1\r貸出学生：S1");
    lend("PC-2", "S1");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "PC-2 は S9 に貸出中の機器番号です。ご確認ください。");
    selectTabAsOperator(1);
    giveBack("PC-2");
    EXPECT_EQ(form->LabelMessage2->Caption(), "\r\r返却されました。\r\r返却機器：PC-2\r返却学生：S9");
    EXPECT_EQ(status(2), "");
    EXPECT_EQ(readFile("hist.txt").size() > 0, true);

    // Whoever starts next finds the state as this desk left it.
    form->UseStore(nullptr); // lets go of an SQLite file
    atAnotherDesk([](store::LendingStore& other) {
        std::vector<std::pair<std::string, std::string>> held;
        for (const auto& holding : other.holdings())
            held.emplace_back(holding.equipment, holding.student);
        std::sort(held.begin(), held.end());
        EXPECT_EQ(held, (std::vector<std::pair<std::string, std::string>>{{"CAM-1", "S8"}, {"PC-1", "S1"}}));
    });
}

class LocalStoreDesk : public StoreDesk {};

// A store on this PC has no "away": a failure is shown, as a store that refuses is over the network.
TEST_P(LocalStoreDesk, AFailingStoreShowsWhyAndChangesNothingAndTheNextScanWorks)
{
    useStore();
    load();
    selectTabAsOperator(0);
    const std::function<void()> mend = breakStore();
    lend("PC-1", "S1");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const QString box = dialogs.messages[0].text;
    EXPECT_EQ(dialogs.messages[0].caption, "確認");
    EXPECT_TRUE(box.contains("貸出状態の保存先")) << box.toStdString();
    EXPECT_TRUE(box.contains("貸出・返却は行われていません。")) << box.toStdString();
    EXPECT_FALSE(box.contains("s3cret")) << box.toStdString();
    EXPECT_EQ(form->Panel2->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(status(1), "");
    EXPECT_NE(readFile("hist.txt").find("PC-1"), std::string::npos); // written first, as always
    EXPECT_EQ(form->Edit1->text(), "");

    mend();
    lend("PC-1", "S1");
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(form->LabelMessage->Caption(), "\r\r貸出しました。\r\r貸出機器：PC-1\r貸出学生：S1");
    EXPECT_EQ(status(1), "貸");
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreDesk, ::testing::Values(StoreEngine::Sqlite, StoreEngine::Postgres), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, LocalStoreDesk, ::testing::Values(StoreEngine::Sqlite), engineName);

// A store that cannot be used is told at the start, each with its own reason, and never with a
// secret from its location.
class StoreRefusals : public FormFixture {};

TEST_F(StoreRefusals, EachRefusalHasABoxOfItsOwn)
{
    const std::string socket = postgresServer().socketFolder().string();
    std::vector<std::pair<std::string, const char*>> rows = {
        {postgresServer().uri(postgresServer().newDatabase()), "--set-up-store"},
        {folder.path().string(), "保存先の指定が正しくありません"},
        {"postgresql://desk:Pa%ZZss@/orvane?host=" + socket, "保存先の指定が正しくありません"},
    };
    // A server reached over the network, which has no TLS: verify-full is asked for, and refused.
    const std::string address = PostgresServer::nonLoopbackAddress();
    if (!address.empty()) {
        postgresServer().listenAlsoOn(address);
        rows.emplace_back("host=" + address + " dbname=postgres user=orvane sslpassword=k3y", "sslrootcert");
    }
    for (const auto& [location, reason] : rows) {
        SCOPED_TRACE(location);
        dialogs.messages.clear();
        form->UseStore(std::make_unique<store::LendingStore>(location, "desk A"));
        // Told from the store's own thread, as soon as it has tried.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 10000));
        ASSERT_EQ(dialogs.messages.size(), 1u);
        const QString box = dialogs.messages[0].text;
        EXPECT_TRUE(box.contains(QString::fromUtf8(reason))) << box.toStdString();
        EXPECT_FALSE(box.contains("ZZss") || box.contains("k3y")) << box.toStdString();
        form->UseStore(nullptr);
    }
    postgresServer().listenAlsoOn("");
}

class SharedStoreDesk : public StoreDesk {};

// Another desk's lend and return show here within a second, without anything done here.
TEST_P(SharedStoreDesk, TheOtherDesksChangesShowWithinASecond)
{
    useStore();
    load();
    store::LendingStore other(location, "desk B");
    other.lend("PC-3", "S7");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(3) == "貸"; }, 1000));
    EXPECT_EQ(holder(3), "S7");
    other.giveBack("PC-3");
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(3).isEmpty(); }, 1000));

    // Lent there a moment ago, before word of it arrived here: the store says who has it.
    other.lend("PC-4", "S6");
    selectTabAsOperator(0);
    lend("PC-4", "S1");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "PC-4 は S6 に貸出中の機器番号です。ご確認ください。");
    EXPECT_EQ(holder(4), "S6");
    // Returned here although lent there.
    selectTabAsOperator(1);
    giveBack("PC-4");
    EXPECT_EQ(form->LabelMessage2->Caption(), "\r\r返却されました。\r\r返却機器：PC-4\r返却学生：S6");
}

// A load while the server is away shows what the desk last knew, without a box and without a wait.
TEST_P(SharedStoreDesk, ALoadWhileTheStoreIsAwayShowsTheLastHoldings)
{
    atAnotherDesk([](store::LendingStore& other) { other.lend("PC-3", "S5"); });
    useStore();
    const std::function<void()> mend = breakStore();
    load();
    mend();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form->RegisterRows, 6);
    EXPECT_EQ(holder(3), "S5");
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedStoreDesk, ::testing::Values(StoreEngine::Postgres), engineName);

class HandedOverRegister : public FormFixture {
protected:
    HandedOverRegister()
    {
        writeRegister(folder.file("register.xlsx").string(), numberedRegister(3));
        startup::OpenHandedFile(path());
    }
    QString path() const { return QString::fromStdString(folder.file("register.xlsx").string()); }
};

// Without a store, a register handed over while units are lent asks first; No keeps the table.
TEST_F(HandedOverRegister, AsksBeforeMakingLentUnitsAvailable)
{
    ASSERT_EQ(form->RegisterRows, 4);
    startup::OpenHandedFile(path()); // nothing lent: no question
    EXPECT_TRUE(dialogs.messages.empty());

    form->MarkLent(2, "S1");
    startup::OpenHandedFile(path()); // unanswered: the default, No
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Question);
    EXPECT_EQ(dialogs.messages[0].caption, "確認");
    EXPECT_TRUE(dialogs.messages[0].text.contains("register.xlsx"));
    EXPECT_EQ(cell(form->StringGrid1, 0, 2), "貸");

    dialogs.answers.push_back(true);
    startup::OpenHandedFile(path());
    EXPECT_EQ(cell(form->StringGrid1, 0, 2), "");
}

// The real box: はい(&Y) and いいえ(&N); Enter presses No, and the keys Y and N answer it.
TEST_F(HandedOverRegister, TheQuestionTakesYNAndEnterMeansNo)
{
    vcl::setDialogSeam({});
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Return, IDNO}, {Qt::Key_N, IDNO}, {Qt::Key_Y, IDYES}};
    for (const auto& [key, answer] : keys) {
        QStringList buttons;
        QTimer::singleShot(0, [&, key = key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            QTest::keyClick(box, key);
        });
        EXPECT_EQ(Application->MessageBox("貸出中の機器があります。", "確認", MB_YESNO | MB_DEFBUTTON2), answer);
        EXPECT_TRUE(buttons.contains("はい(&Y)"));
        EXPECT_TRUE(buttons.contains("いいえ(&N)"));
    }
}

} // namespace

namespace {

// --store wins over orvane.conf; the user's file over the system-wide one, key by key.
TEST(StoreChoice, TheOptionThenTheUsersFileThenTheSystemsFile)
{
    TempDir user, system;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(user.path().string()));
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(system.path().string()));
    const auto configure = [](const TempDir& folder, const std::string& line) {
        std::filesystem::create_directories(folder.file("Orvane"));
        writeFile(folder.file("Orvane/orvane.conf"), line + "\n");
    };
    const auto chosen = [](const QStringList& arguments) {
        return startup::ChosenStore(*startup::ParseCommandLine(arguments)).toStdString();
    };
    EXPECT_EQ(chosen({"orvane"}), "");
    configure(system, "store=/var/lib/orvane/lending.db");
    EXPECT_EQ(chosen({"orvane", "register.xlsx"}), "/var/lib/orvane/lending.db");
    // Read per key: a user's file that says nothing of the store does not hide the system's.
    configure(user, "[General]\ntheme=dark");
    EXPECT_EQ(chosen({"orvane"}), "/var/lib/orvane/lending.db");
    configure(user, "store=postgresql://desk@db1,db2/orvane?sslmode=require");
    EXPECT_EQ(chosen({"orvane"}), "postgresql://desk@db1,db2/orvane?sslmode=require");
    EXPECT_EQ(chosen({"orvane", "--store", "/tmp/mine.db", "register.xlsx"}), "/tmp/mine.db");
    EXPECT_EQ(startup::ParseCommandLine({"orvane", "--store", "/tmp/mine.db", "register.xlsx"})->file,
              QDir::current().absoluteFilePath("register.xlsx"));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_DIRS");
}

} // namespace
