// One desk, one window: a later start hands its file to the running Orvane over a local socket.
#include "tests/support/FormFixture.h"
#include "tests/support/RegisterWorkbook.h"

#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

using namespace testing_support;

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

sockaddr_un socketAddress(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return address;
}

// A raw connection to the socket, as any process of any account may try; -1 when refused.
int connectTo(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = socketAddress(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the connection (nothing more to read, and no wait).
bool closedByPeer(int fd)
{
    char byte;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

QByteArray bytes(const char* text, std::size_t size)
{
    return QByteArray(text, static_cast<qsizetype>(size));
}

// A folder of nobody's own (0700) for a socket, in a folder every account may pass through.
struct NobodysFolder {
    TempDir root;
    fs::path path = root.file("nobody");
    NobodysFolder()
    {
        fs::permissions(root.path(), fs::perms(0755));
        fs::create_directory(path);
        fs::permissions(path, fs::perms(0700));
        EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    QString socket() const { return QString::fromStdString((path / "orvane.socket").string()); }
};

// Environment variables set or removed for a test's span, restored afterwards.
class ScopedEnvironment {
public:
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }
    void set(const char* name, const std::optional<QString>& value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        value ? qputenv(name, value->toLocal8Bit()) : qunsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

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

    // The program itself, started as from a file manager in the test's folder, which is also
    // its runtime folder (private: the test's own, 0700).
    void startOrvane(QProcess& process, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folder.path().string()));
        environment.insert(QStringLiteral("ORVANE_INSTANCE_NAME"), QStringLiteral("orvane.socket"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(folder.path().string()));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(ORVANE_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // A second start with the file: it must end by itself, with status 0.
    void startSecond(const QStringList& arguments)
    {
        QProcess second;
        startOrvane(second, arguments);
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
    // A name that starts with a dash follows "--"; Qt's own options are Qt's.
    const std::pair<std::string, QStringList> starts[] = {
        {"Café 한국어/機器.xlsx", {QStringLiteral("Café 한국어/機器.xlsx")}},
        {deep, {QString::fromStdString(deep)}},
        {"-odd.xlsx", {QStringLiteral("--"), QStringLiteral("-odd.xlsx")}},
        {"styled.xlsx", {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("styled.xlsx")}},
    };
    int units = 1;
    for (const auto& [relative, arguments] : starts) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        const std::string path = makeRegister(relative, ++units);
        startSecond(arguments);
        ASSERT_TRUE(loaded(units + 1));
        EXPECT_EQ(form->DropPath, QString::fromStdString(path).toStdU16String());
    }
    // The wrong kind of file is answered as a drop answers it.
    writeRegister(folder.file("r.csv").string(), numberedRegister(1));
    startSecond({QStringLiteral("r.csv")});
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
        startSecond({QString::fromStdString(path)});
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
    const sockaddr_un address = socketAddress(socketPath());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(socketPath().toStdString()));

    SingleInstance first(socketPath(), startup::OpenHandedFile);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Running);
    const std::string path = makeRegister("r.xlsx", 3);
    startSecond({QString::fromStdString(path)});
    ASSERT_TRUE(loaded(4));
}

TEST_F(OpenWith, OfTwoStartsAtOnceOneRunsAndTheOtherHandsOver)
{
    const std::string path = makeRegister("r.xlsx", 3);
    QProcess a, b;
    startOrvane(a, {QString::fromStdString(path)});
    startOrvane(b, {QString::fromStdString(path)});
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

// The socket's place: the runtime folder only when it is the user's alone, else a private
// folder under the cache folder; never one another account could have made or can reach.
TEST_F(OpenWith, TheSocketLivesOnlyInAFolderOfTheUsersAlone)
{
    struct Row {
        const char* name;
        std::optional<fs::perms> runtime; // XDG_RUNTIME_DIR made with this mode; unset without
        const char* instanceName;
        std::function<void(const fs::path& root)> prepare;
        const char* expected; // below the row's folder; empty: no socket at all
    };
    const Row rows[] = {
        {"a private runtime folder", fs::perms(0700), nullptr, {}, "run/orvane-:7"},
        {"a runtime folder others may reach", fs::perms(0755), nullptr, {}, "cache/orvane/orvane-:7"},
        {"no runtime folder", std::nullopt, nullptr, {}, "cache/orvane/orvane-:7"},
        {"the fallback made first by another account",
         std::nullopt,
         nullptr,
         [](const fs::path& root) {
             fs::create_directories(root / "cache" / "orvane");
             fs::permissions(root / "cache" / "orvane", fs::perms(0777));
         },
         ""},
        {"a bare instance name", fs::perms(0700), "desk", {}, "run/desk"},
        {"an absolute path as the instance name", fs::perms(0700), "/tmp/desk", {}, ""},
        {"a relative path as the instance name", fs::perms(0700), "../desk", {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir root;
        ScopedEnvironment environment;
        environment.set("DISPLAY", QStringLiteral(":7"));
        environment.set("WAYLAND_DISPLAY", std::nullopt);
        environment.set("XDG_CACHE_HOME", QString::fromStdString((root.path() / "cache").string()));
        environment.set("ORVANE_INSTANCE_NAME",
                        row.instanceName ? std::optional(QString::fromUtf8(row.instanceName)) : std::nullopt);
        environment.set("XDG_RUNTIME_DIR", row.runtime ? std::optional(QString::fromStdString((root.path() / "run").string()))
                                                       : std::nullopt);
        if (row.runtime) {
            fs::create_directory(root.path() / "run");
            fs::permissions(root.path() / "run", *row.runtime);
        }
        if (row.prepare)
            row.prepare(root.path());
        const std::string expected = *row.expected ? (root.path() / row.expected).string() : std::string();
        EXPECT_EQ(SingleInstance::defaultSocketPath().toStdString(), expected);
        if (fs::exists(root.path() / "cache" / "orvane") && !row.prepare) {
            EXPECT_EQ(fs::symlink_status(root.path() / "cache" / "orvane").permissions(), fs::perms(0700));
        }
    }
}

// Where the folder is not private, nothing is made there and every start runs on its own; in
// the private folder, a file in the socket's place is left as it is.
TEST_F(OpenWith, WithoutAPrivateFolderOrWithAFileInTheWayItRunsUnguardedAndTouchesNothing)
{
    const auto ignore = [](const QString&) {};
    const fs::path shared = folder.file("shared");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0777));
    const QString sharedSocket = QString::fromStdString((shared / "orvane.socket").string());
    SingleInstance first(sharedSocket, ignore);
    SingleInstance second(sharedSocket, ignore);
    EXPECT_EQ(first.start({}), SingleInstance::Role::Running);
    EXPECT_EQ(second.start({}), SingleInstance::Role::Running);
    EXPECT_TRUE(fs::is_empty(shared));

    writeFile(folder.file("orvane.socket"), "the user's");
    SingleInstance third(socketPath(), ignore);
    EXPECT_EQ(third.start({}), SingleInstance::Role::Running);
    EXPECT_EQ(readFile(folder.file("orvane.socket")), "the user's");
}

// Whatever comes in that is not a whole message within the cap and the deadline is dropped and
// its connection closed; a whole one is taken, fields it does not know passed over.
TEST_F(OpenWith, AMessageTooLongOrTooSlowIsDroppedAndItsConnectionClosed)
{
    QStringList opened;
    SingleInstance running(socketPath(), [&](const QString& path) { opened.append(path); });
    ASSERT_EQ(running.start({}), SingleInstance::Role::Running);
    struct Row {
        const char* name;
        QByteArray sent;
        QStringList opened;
    };
    const char record[] = "orvane-instance=1\0path=/r.xlsx\0later=field\0\0";
    const Row rows[] = {
        {"a declared length of 4 GiB, then a trickle", bytes("\xff\xff\xff\xfe\0/\0r", 8), {}},
        {"more than the cap", QByteArray(SingleInstance::kMaxMessageBytes + 1, 'x'), {}},
        {"nothing at all", {}, {}},
        {"a record never ended", bytes(record, 31), {}},
        {"another kind of record", bytes("other=1\0path=/r.xlsx\0\0", 22), {}},
        {"a record with a field added later", bytes(record, sizeof record - 1), {QStringLiteral("/r.xlsx")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        opened.clear();
        const int fd = connectTo(socketPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, row.sent.constData(), static_cast<std::size_t>(row.sent.size()), MSG_NOSIGNAL), row.sent.size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return closedByPeer(fd); }, SingleInstance::kMessageDeadlineMs + 3000));
        ::close(fd);
        QTest::qWait(100);
        EXPECT_EQ(opened, row.opened);
    }
}

// The running Orvane runs as nobody; root, another account to it, connects and hands over a
// well-formed message: it is dropped at once.
TEST_F(OpenWith, TheRunningOneTakesNothingFromAnotherAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: the running one drops to nobody while root connects";
    const NobodysFolder home;
    const QString socket = home.socket();
    std::atomic<bool> connected = false;
    std::atomic<bool> closedAtOnce = false;
    std::thread other([&] {
        int fd = -1;
        for (int i = 0; i < 200 && fd < 0; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
            fd = connectTo(socket);
        if (fd < 0)
            return;
        connected = true;
        // Refused at once, the connection may be gone before the message is sent.
        const char record[] = "orvane-instance=1\0path=/r.xlsx\0\0";
        ::send(fd, record, sizeof record - 1, MSG_NOSIGNAL);
        pollfd poll{fd, POLLIN, 0};
        closedAtOnce = ::poll(&poll, 1, 1000) == 1 && closedByPeer(fd);
        ::close(fd);
    });
    runUnprivileged([&] {
        QStringList opened;
        SingleInstance running(socket, [&](const QString& path) { opened.append(path); });
        ASSERT_EQ(running.start({}), SingleInstance::Role::Running);
        QTest::qWait(2000);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
    });
    other.join();
    EXPECT_TRUE(connected);
    EXPECT_TRUE(closedAtOnce);
}

// Something of root's, another account to a second start running as nobody, listens at the
// socket's place: the second start tells it nothing and runs on its own.
TEST_F(OpenWith, ASecondStartHandsNothingToAnotherAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: the second start drops to nobody while root listens";
    const NobodysFolder home;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = socketAddress(home.socket());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::chmod(address.sun_path, 0777), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::atomic<bool> accepted = false;
    std::atomic<ssize_t> received = 0;
    std::thread other([&] {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1)
            return;
        const int fd = ::accept(listener, nullptr, nullptr);
        accepted = fd >= 0;
        char buffer[4096];
        pollfd reading{fd, POLLIN, 0};
        for (ssize_t got = 1; got > 0 && ::poll(&reading, 1, 3000) == 1;)
            if ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                received += got;
        ::close(fd);
    });
    runUnprivileged([&] {
        SingleInstance second(home.socket(), [](const QString&) {});
        EXPECT_EQ(second.start(QStringLiteral("/r.xlsx")), SingleInstance::Role::Running);
    });
    other.join();
    ::close(listener);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(received, 0);
}

// The command line as every Linux tool has it, with no window system at all (the one given here
// does not exist): help and version, errors in one line ending with 2, and the store's set-up.
TEST_F(OpenWith, TheCommandLineAnswersAsLinuxToolsDoWithoutADisplay)
{
    const QString here = QString::fromStdString(folder.path().string());
    struct Row {
        QStringList arguments;
        int exitCode;
        const char* out; // the start of standard output
        const char* err; // the start of standard error, which is one line or none
    };
    const Row rows[] = {
        {{QStringLiteral("--help")}, 0, "Usage: orvane [options]", ""},
        {{QStringLiteral("-h")}, 0, "Usage: orvane [options]", ""},
        {{QStringLiteral("--version")}, 0, "orvane 1.0.0\n", ""},
        {{QStringLiteral("--bogus"), QStringLiteral("r.xlsx")}, 2, "", "orvane: Unknown option 'bogus'."},
        {{QStringLiteral("-x")}, 2, "", "orvane: Unknown option 'x'."},
        {{QStringLiteral("a.xlsx"), QStringLiteral("b.xlsx")}, 2, "", "orvane: More than one file: a.xlsx b.xlsx"},
        {{QStringLiteral("--store"), here}, 2, "", "orvane: --store "},
        {{QStringLiteral("--store"), QStringLiteral("service=orvane password=s3cret x")}, 2, "", "orvane: --store "},
        {{QStringLiteral("--set-up-store")}, 2, "", "orvane: --set-up-store needs the store"},
        {{QStringLiteral("--store"), here + QStringLiteral("/lending.db"), QStringLiteral("--set-up-store")}, 0,
         "schema version 2\n", ""},
        {{QStringLiteral("--store"), here + QStringLiteral("/lending.db"), QStringLiteral("--set-up-store"),
          QStringLiteral("desk")}, 1, "", "orvane: "},
        {{QStringLiteral("--store"), QStringLiteral("postgresql://desk:Pa%ZZss@db/orvane"), QStringLiteral("--set-up-store")},
         1, "", "orvane: postgresql://…: "},
        {{QStringLiteral("--store"), here + QStringLiteral("/none/lending.db"), QStringLiteral("--set-up-store")}, 1, "",
         "orvane: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(QLatin1Char(' ')).toStdString());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), here);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), here);
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), here);
        environment.insert(QStringLiteral("ORVANE_INSTANCE_NAME"), QStringLiteral("orvane.socket"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":999"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(here);
        process.start(QStringLiteral(ORVANE_PROGRAM), row.arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), row.exitCode);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_TRUE(*row.out ? out.startsWith(QString::fromUtf8(row.out)) : out.isEmpty()) << out.toStdString();
        EXPECT_TRUE(*row.err ? err.startsWith(QString::fromUtf8(row.err)) : err.isEmpty()) << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), *row.err ? 1 : 0) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("s3cret")) || err.contains(QStringLiteral("ZZss"))) << err.toStdString();
    }
    // Made only by the set-up, and the user's alone; no file of any other location's name.
    EXPECT_EQ(fs::status(folder.file("lending.db")).permissions(), fs::perms(0600));
    EXPECT_FALSE(fs::exists(folder.file("none")));
    EXPECT_FALSE(fs::exists(folder.file("service=orvane password=s3cret x")));
    EXPECT_EQ(form->RegisterRows, 0);
}

// The running desk keeps its store: a second start that names one is refused, and hands nothing over.
TEST_F(OpenWith, ASecondStartThatNamesAStoreIsRefused)
{
    SingleInstance first(socketPath(), startup::OpenHandedFile);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Running);
    const std::string path = makeRegister("r.xlsx", 3);
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(folder.path().string()));
    environment.insert(QStringLiteral("ORVANE_INSTANCE_NAME"), QStringLiteral("orvane.socket"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(ORVANE_PROGRAM),
                 {QStringLiteral("--store"), QString::fromStdString(folder.file("other.db").string()),
                  QString::fromStdString(path)});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 2);
    const QString err = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(err.startsWith(QStringLiteral("orvane: --store is refused"))) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    EXPECT_FALSE(fs::exists(folder.file("other.db")));
    QTest::qWait(300);
    EXPECT_EQ(form->RegisterRows, 0);
}

} // namespace
