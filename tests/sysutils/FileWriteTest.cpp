#include "platform/sysutils/FileWrite.h"
#include "tests/support/Files.h"
#include "tests/support/Planted.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

namespace fs = std::filesystem;

namespace {

TEST(AppendWhole, CreatesAndAppends)
{
    TempDir dir;
    const auto path = dir.file("hist.txt");
    EXPECT_EQ(sysutils::appendWhole(path.c_str(), "a\r\n"), 0);
    EXPECT_EQ(sysutils::appendWhole(path.c_str(), "b\r\n"), 0);
    EXPECT_EQ(readFile(path), "a\r\nb\r\n");
}

// The history holds personal data: a new file is the user's alone under the common umask; one
// that exists keeps the mode it was given.
TEST(AppendWhole, ANewFileIsTheUsersAloneAndAnExistingOneKeepsItsMode)
{
    TempDir dir;
    const mode_t umask = ::umask(022);
    const auto fresh = dir.file("hist.txt");
    const auto shared = dir.file("shared.txt");
    writeFile(shared, "");
    fs::permissions(shared, fs::perms(0644));
    EXPECT_EQ(sysutils::appendWhole(fresh.c_str(), "a\r\n"), 0);
    EXPECT_EQ(sysutils::appendWhole(shared.c_str(), "a\r\n"), 0);
    ::umask(umask);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0600));
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0644));
}

// A named pipe with a reader waiting, or a link to a device, as hist.txt: an error at once, and
// the student number reaches no reader.
TEST(AppendWhole, RefusesAnythingButARegularFile)
{
    TempDir dir;
    const auto fifo = dir.file("fifo.txt");
    testing_support::ReadPipe pipe(fifo);
    ASSERT_TRUE(pipe.open());
    const auto device = dir.file("device.txt");
    fs::create_symlink("/dev/null", device);
    for (const auto& path : {fifo, device}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(sysutils::appendWhole(path.c_str(), "PC-001, S1001, 2026/01/01, 10:00:00\r\n"), EPERM);
    }
    EXPECT_FALSE(pipe.received());
}

// Two Orvanes share the folder: one whose long writes fail midway (its file size limit is
// passed) cuts its bytes off again, while the other keeps appending its lines. The cut must
// never take one of them.
TEST(AppendWhole, TheCutAfterAFailedWriteLeavesAnotherProcesssLines)
{
    TempDir dir;
    const auto path = dir.file("hist.txt");
    const std::string first = "PC-000, S1000, 2026/01/01, 10:00:00\r\n";
    writeFile(path, first);

    const pid_t failing = ::fork();
    ASSERT_GE(failing, 0);
    if (failing == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4 << 20, 4 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string tooLong(8 << 20, 'x');
        for (int attempt = 0; attempt < 10; ++attempt)
            if (sysutils::appendWhole(path.c_str(), tooLong) == 0)
                ::_exit(1);
        ::_exit(0);
    }
    std::string expected = first;
    for (int i = 1; ::waitpid(failing, nullptr, WNOHANG) == 0; ++i) {
        const std::string line = "PC-" + std::to_string(i) + ", S" + std::to_string(i) + ", 2026/01/01, 10:00:00\r\n";
        ASSERT_EQ(sysutils::appendWhole(path.c_str(), line), 0);
        expected += line;
    }
    EXPECT_EQ(readFile(path), expected);
}

} // namespace
