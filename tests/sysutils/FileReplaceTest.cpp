#include "platform/sysutils/FileReplace.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::TempDir;

using testing_support::readFile;
using testing_support::writeFile;

namespace {

std::size_t entries(const std::filesystem::path& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplaceFileContents, CreatesAndReplacesKeepingPermissions)
{
    TempDir dir;
    const auto path = dir.file("list.csv");
    sysutils::replaceFileContents(path.string(), "first");
    EXPECT_EQ(readFile(path), "first");
    std::filesystem::permissions(path, std::filesystem::perms(0604));
    sysutils::replaceFileContents(path.string(), std::string("a\0b", 3));
    EXPECT_EQ(readFile(path), std::string("a\0b", 3));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0604));
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Where no temporary file can be made beside it (here: its name would be too long), the file
// is written directly, an existing one as well as a new one.
TEST(ReplaceFileContents, WritesDirectlyWhereNoTemporaryFileCanBeMade)
{
    TempDir dir;
    const auto existing = dir.file(std::string(250, 'n') + ".csv");
    writeFile(existing, "old content");
    sysutils::replaceFileContents(existing.string(), "new");
    EXPECT_EQ(readFile(existing), "new");
    const auto created = dir.file(std::string(250, 'm') + ".csv");
    sysutils::replaceFileContents(created.string(), "x");
    EXPECT_EQ(readFile(created), "x");
    EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(ReplaceFileContents, ReportsAFileItCannotCreate)
{
    TempDir dir;
    const auto path = dir.file("missing") / "list.csv";
    try {
        sysutils::replaceFileContents(path.string(), "x");
        FAIL() << "no error";
    } catch (const sysutils::EFCreateError& error) {
        EXPECT_EQ(error.Message(), u"ファイル \"" + path.u16string() + u"\" を作成できません。No such file or directory");
    }
}

// A disk that fills up midway: the old file must come through whole, with no leftovers.
TEST(ReplaceFileContents, AWriteFailureLeavesTheOldFileIntact)
{
    TempDir dir;
    const auto path = dir.file("list.csv");
    const std::string old(10000, 'o');
    sysutils::replaceFileContents(path.string(), old);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            sysutils::replaceFileContents(path.string(), std::string(100000, 'n'));
        } catch (const sysutils::EWriteError& error) {
            _exit(error.Message() == u"ストリームへの書き込みエラー" ? 0 : 2);
        } catch (...) {
            _exit(3);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(entries(dir.path()), 1u);
}

} // namespace
