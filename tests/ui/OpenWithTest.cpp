// One desk, one window: a later start hands its file to the running Orvane over a local socket.
#include "tests/support/FormFixture.h"
#include "tests/support/RegisterWorkbook.h"

#include "app/SingleInstance.h"
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

using namespace testing_support;

namespace {

class OpenWith : public FormFixture {
protected:
    QString socketPath() const { return QString::fromStdString(folder.file("orvane.socket").string()); }

    std::string makeRegister(const std::string& relative, int units)
    {
        std::filesystem::create_directories(folder.file(relative).parent_path());
        const std::string path = folder.file(relative).string();
        writeRegister(path, numberedRegister(units));
        return path;
    }

    // The program itself, started as from a file manager in the test's folder.
    void startOrvane(QProcess& process, const QString& file)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORVANE_INSTANCE_NAME"), socketPath());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(ORVANE_PROGRAM), {file});
        ASSERT_TRUE(process.waitForStarted());
    }

    // A second start with the file: it must end by itself, with status 0.
    void startSecond(const QString& file)
    {
        QProcess second;
        startOrvane(second, file);
        ASSERT_TRUE(second.waitForFinished(30000)) << "the second start did not end";
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }

    bool loaded(int rows) { return QTest::qWaitFor([&] { return form->RegisterRows == rows; }, 10000); }
};

TEST_F(OpenWith, TheFirstStartLoadsItsFileOnceTheWindowRuns)
{
    const std::string path = makeRegister("r.xlsx", 3);
    SingleInstance first(socketPath(), startup::OpenHandedFile);
    ASSERT_EQ(first.start(QString::fromStdString(path)), SingleInstance::Role::Running);
    EXPECT_EQ(form->RegisterRows, 0); // not before the loop runs
    ASSERT_TRUE(loaded(4));
    EXPECT_EQ(form->DropPath, QString::fromStdString(path).toStdU16String());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(OpenWith, ASecondStartHandsItsFileToTheRunningOneAndEnds)
{
    SingleInstance first(socketPath(), startup::OpenHandedFile);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Running);

    // Relative to the folder the second start runs in; the running one gets it absolute.
    std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    deep += std::string(300 - (folder.path().string() + "/" + deep + "/r.xls").size(), 'f') + "/r.xls";
    int units = 1;
    for (const std::string& relative : {std::string("Café 한국어/機器.xlsx"), deep}) {
        SCOPED_TRACE(relative);
        const std::string path = makeRegister(relative, ++units);
        startSecond(QString::fromStdString(relative));
        ASSERT_TRUE(loaded(units + 1));
        EXPECT_EQ(form->DropPath, QString::fromStdString(path).toStdU16String());
    }
    // The wrong kind of file is answered as a drop answers it.
    writeRegister(folder.file("r.csv").string(), numberedRegister(1));
    startSecond(QStringLiteral("r.csv"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.messages.empty(); }, 10000));
    EXPECT_EQ(dialogs.messages[0].text, "Excelファイルを指定してください。");
    EXPECT_EQ(form->RegisterRows, units + 1);
}

TEST_F(OpenWith, AFileHandedOverWhileABoxIsOpenLoadsAfterItCloses)
{
    SingleInstance first(socketPath(), startup::OpenHandedFile);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Running);
    const std::string path = makeRegister("r.xlsx", 3);

    bool loadedWhileOpen = false;
    bool handedOver = false;
    dialogs.whileOpen = [&](const vcl::MessageRequest&) {
        if (std::exchange(handedOver, true))
            return;
        startSecond(QString::fromStdString(path));
        QTest::qWait(500); // the running one hears of the file meanwhile
        loadedWhileOpen = form->RegisterRows != 0;
    };
    form->LoadRegister(u"missing.xlsx"); // its failure box stands in for any box
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(loadedWhileOpen);
    ASSERT_TRUE(loaded(4));
}

TEST_F(OpenWith, AStaleSocketIsRecovered)
{
    // What a crashed Orvane leaves: a socket file that nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath());
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(socketPath().toStdString()));

    SingleInstance first(socketPath(), startup::OpenHandedFile);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Running);
    const std::string path = makeRegister("r.xlsx", 3);
    startSecond(QString::fromStdString(path));
    ASSERT_TRUE(loaded(4));
}

TEST_F(OpenWith, OfTwoStartsAtOnceOneRunsAndTheOtherHandsOver)
{
    const std::string path = makeRegister("r.xlsx", 3);
    QProcess a, b;
    startOrvane(a, QString::fromStdString(path));
    startOrvane(b, QString::fromStdString(path));
    // The one that handed over ends; the one that won keeps its window until it is closed.
    const auto ended = [](const QProcess& process) { return process.state() == QProcess::NotRunning; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(a) || ended(b); }, 15000)) << "neither start handed over";
    QTest::qWait(1000);
    ASSERT_NE(ended(a), ended(b)) << "both ended, or both run";
    QProcess& handedOver = ended(a) ? a : b;
    QProcess& running = ended(a) ? b : a;
    EXPECT_EQ(handedOver.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(handedOver.exitCode(), 0);
    running.kill();
    running.waitForFinished();
}

} // namespace
