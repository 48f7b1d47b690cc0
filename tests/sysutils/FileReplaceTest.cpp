#include "platform/sysutils/FileReplace.h"
#include "tests/support/Files.h"
#include "tests/support/Planted.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testing_support::ReadPipe;
using testing_support::SmallDisk;
using testing_support::TempDir;

using testing_support::readFile;
using testing_support::writeFile;

namespace fs = std::filesystem;

namespace {

std::size_t entries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

void replace(const fs::path& path, std::string_view bytes)
{
    sysutils::FileReplacement file(path.string());
    file.write(bytes);
    file.commit();
}

struct stat statOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The refusal names the file, says why, and leaves it as it was.
void expectRefused(const fs::path& path)
{
    const std::string old = readFile(path);
    const auto mode = fs::status(path).permissions();
    try {
        replace(path, "new");
        ADD_FAILURE() << "no error for " << path;
    } catch (const sysutils::EFCreateError& error) {
        const std::u16string fixed = u"ファイル \"" + path.u16string() + u"\" を作成できません。";
        EXPECT_EQ(error.Message().substr(0, fixed.size()), fixed);
        EXPECT_GT(error.Message().size(), fixed.size()) << "no reason given";
    }
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(fs::status(path).permissions(), mode);
}

TEST(FileReplacement, CreatesAndReplacesKeepingPermissions)
{
    TempDir dir;
    const auto path = dir.file("list.csv");
    replace(path, "first");
    EXPECT_EQ(readFile(path), "first");
    fs::permissions(path, fs::perms(0604));
    replace(path, std::string("a\0b", 3));
    EXPECT_EQ(readFile(path), std::string("a\0b", 3));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
    EXPECT_EQ(entries(dir.path()), 1u);
}

// Where no temporary file can be made beside it (here: its name would be too long), the file
// is written directly, an existing one as well as a new one.
TEST(FileReplacement, WritesDirectlyWhereNoTemporaryFileCanBeMade)
{
    TempDir dir;
    const auto existing = dir.file(std::string(250, 'n') + ".csv");
    writeFile(existing, "old content");
    replace(existing, "new");
    EXPECT_EQ(readFile(existing), "new");
    const auto created = dir.file(std::string(250, 'm') + ".csv");
    replace(created, "x");
    EXPECT_EQ(readFile(created), "x");
    EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(FileReplacement, ReportsAFileItCannotCreate)
{
    TempDir dir;
    const auto path = dir.file("missing") / "list.csv";
    try {
        replace(path, "x");
        FAIL() << "no error";
    } catch (const sysutils::EFCreateError& error) {
        EXPECT_EQ(error.Message(), u"ファイル \"" + path.u16string() + u"\" を作成できません。No such file or directory");
    }
}

// A file read-only for every user is refused even where the folder would allow a rename over
// it, and whoever runs the test: root too.
TEST(FileReplacement, RefusesAFileWithoutWriteBits)
{
    TempDir dir;
    const auto path = dir.file("list.csv");
    writeFile(path, "kept");
    fs::permissions(path, fs::perms(0444));
    expectRefused(path);
    EXPECT_EQ(entries(dir.path()), 1u);
}

// A write bit the user has no share in (the group's here, for a file of another owner or the
// user's own): the folder's permission to rename over it does not count.
TEST(FileReplacement, RefusesAFileTheUserMayNotWrite)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0777));
    const auto guarded = dir.file("guarded.csv");
    writeFile(guarded, "kept");
    fs::permissions(guarded, fs::perms(0464));
    // Writable by all: replaced, although as nobody its owner cannot be kept.
    const auto shared = dir.file("shared.csv");
    writeFile(shared, "old");
    fs::permissions(shared, fs::perms(0666));
    testing_support::runUnprivileged([&] {
        expectRefused(guarded);
        replace(shared, "new");
        EXPECT_EQ(readFile(shared), "new");
        EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0666));
    });
    EXPECT_EQ(entries(dir.path()), 2u);
}

// The link stays a link and the file it leads to (here in another folder) gets the content.
TEST(FileReplacement, FollowsASymbolicLink)
{
    TempDir dir;
    fs::create_directory(dir.file("lists"));
    const auto target = dir.file("lists") / "list.csv";
    writeFile(target, "old content");
    fs::permissions(target, fs::perms(0640));
    const auto link = dir.file("link.csv");
    fs::create_symlink("lists/list.csv", link);
    replace(link, "new");
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "lists/list.csv");
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(dir.path()), 2u);
    EXPECT_EQ(entries(dir.file("lists")), 1u);

    // A link that leads nowhere yet: the file it names is created.
    const auto dangling = dir.file("new.csv");
    fs::create_symlink("lists/created.csv", dangling);
    replace(dangling, "x");
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(readFile(dir.file("lists") / "created.csv"), "x");
}

// Every name of the file sees the new content, the old tail cut off.
TEST(FileReplacement, RewritesAFileWithHardLinksInPlace)
{
    TempDir dir;
    const auto first = dir.file("list.csv");
    const auto second = dir.file("copy.csv");
    writeFile(first, "an old content longer than the new one");
    fs::permissions(first, fs::perms(0604));
    fs::create_hard_link(first, second);
    const ino_t inode = statOf(first).st_ino;
    replace(second, "new");
    EXPECT_EQ(readFile(first), "new");
    EXPECT_EQ(readFile(second), "new");
    EXPECT_EQ(statOf(first).st_ino, inode);
    EXPECT_EQ(statOf(first).st_nlink, 2u);
    EXPECT_EQ(fs::status(first).permissions(), fs::perms(0604));
    EXPECT_EQ(entries(dir.path()), 2u);
}

TEST(FileReplacement, KeepsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another owner to begin with";
    TempDir dir;
    const auto path = dir.file("list.csv");
    writeFile(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    replace(path, "new");
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(statOf(path).st_uid, 65534u);
    EXPECT_EQ(statOf(path).st_gid, 65534u);
}

// A disk that fills up midway through the rows: the old file must come through whole, with no
// leftovers.
TEST(FileReplacement, AWriteFailureMidwayLeavesTheOldFileIntact)
{
    TempDir dir;
    const auto path = dir.file("list.csv");
    const std::string old(10000, 'o');
    replace(path, old);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1 << 16, 1 << 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        int rows = 0;
        try {
            sysutils::FileReplacement file(path.string());
            for (; rows < 100000; ++rows)
                file.write(std::string(99, 'n') + "\n");
            file.commit();
        } catch (const sysutils::EWriteError& error) {
            // Midway: well before the last row.
            _exit(error.Message() == u"ストリームへの書き込みエラー" && rows < 10000 ? 0 : 2);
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

// In a sticky folder everyone may write (as /tmp), a link is followed only when it is the user's
// own or the folder owner's, as the kernel's protected_symlinks has it whatever the system's
// setting: another account's link to a file of the user's is refused and that file kept.
TEST(FileReplacement, KeepsTheKernelsRuleForLinksInASharedFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: runs as root, planting links as nobody";
    struct Row {
        const char* name;
        fs::perms folderMode;
        bool folderOfNobody;
        bool linkOfNobody;
        bool followed;
    };
    const Row rows[] = {
        {"another account's link in a shared folder", fs::perms(01777), false, true, false},
        {"the user's own link in a shared folder", fs::perms(01777), false, false, true},
        {"the folder owner's link in a shared folder", fs::perms(01777), true, true, true},
        {"another account's link in a folder that is not sticky", fs::perms(0777), false, true, true},
    };
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const auto precious = dir.file("precious.txt");
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto folder = dir.file("shared" + std::to_string(++n));
        fs::create_directory(folder);
        fs::permissions(folder, row.folderMode);
        if (row.folderOfNobody) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        writeFile(precious, "the operator's");
        const auto link = folder / "status.csv";
        if (row.linkOfNobody)
            testing_support::runUnprivileged([&] { fs::create_symlink(precious, link); });
        else
            fs::create_symlink(precious, link);
        ASSERT_TRUE(fs::is_symlink(link));
        if (row.followed) {
            replace(link, "new");
            EXPECT_EQ(readFile(precious), "new");
        } else {
            expectRefused(link);
            EXPECT_EQ(readFile(precious), "the operator's");
        }
        EXPECT_TRUE(fs::is_symlink(link));
    }
}

// A named pipe with a reader waiting, or a link to a device: refused at once, and nothing of
// the list comes through.
TEST(FileReplacement, RefusesAnythingButARegularFile)
{
    TempDir dir;
    const auto fifo = dir.file("fifo.csv");
    ReadPipe pipe(fifo);
    ASSERT_TRUE(pipe.open());
    const auto device = dir.file("device.csv");
    fs::create_symlink("/dev/null", device);
    for (const auto& path : {fifo, device}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(replace(path, "S1001"), sysutils::EFCreateError);
    }
    EXPECT_FALSE(pipe.received());
    EXPECT_EQ(entries(dir.path()), 2u);
}

// A full disk where the list is rewritten in place (a file with hard links, a folder the user
// may not write): the old list comes through whole.
TEST(FileReplacement, AFullDiskLeavesTheOldFileIntactInPlaceToo)
{
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const SmallDisk disk(dir.file("disk"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    std::string old;
    for (int row = 0; old.size() < 8192; ++row)
        old += ",PC-" + std::to_string(row) + ",\r\n";
    const auto linked = disk.path() / "linked.csv";
    writeFile(linked, old);
    fs::create_hard_link(linked, disk.path() / "copy.csv");
    fs::create_directory(disk.path() / "locked");
    const auto locked = disk.path() / "locked" / "list.csv";
    writeFile(locked, old);
    fs::permissions(locked, fs::perms(0666));
    disk.fill();

    struct Row {
        const char* name;
        fs::path path;
        bool unprivileged;
    };
    for (const Row& row : {Row{"hard links", linked, false}, Row{"a folder the user may not write", locked, true}}) {
        SCOPED_TRACE(row.name);
        const auto attempt = [&] {
            EXPECT_THROW(replace(row.path, std::string(65536, 'n')), sysutils::EWriteError);
            EXPECT_EQ(readFile(row.path), old);
        };
        if (row.unprivileged)
            testing_support::runUnprivileged(attempt);
        else
            attempt();
    }
    EXPECT_EQ(entries(disk.path() / "locked"), 1u);
}

} // namespace
