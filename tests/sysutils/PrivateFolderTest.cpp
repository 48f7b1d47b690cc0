/*
 * Runs the private-folder functions on real entries in a temporary folder and checks both what
 * they answer and what they leave on disk. A folder passes only if it is a real directory, belongs
 * to the user and gives no access to group or others. The same rule decides whether an existing
 * folder may be used and whether the runtime folder is taken or the cache folder stands in for it.
 * The last test works through environment variables, which the whole process shares, so it unsets
 * them at its end.
 */
#include "platform/sysutils/PrivateFolder.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

TEST(PrivateFolder, OnlyAFolderOfTheUsersAloneIsPrivate)
{
    struct Row {
        const char* name;
        // Builds the entry inside the row's TempDir and returns the path to be judged, which for
        // some rows names nothing that exists.
        std::function<fs::path(const TempDir&)> make;
        bool isPrivate;
    };
    // The mode is set in a second step because the umask trims what create_directory gives;
    // permissions() sets it exactly, the sticky bit of 01777 included.
    const auto folder = [](const TempDir& dir, const char* name, fs::perms mode) {
        fs::create_directory(dir.file(name));
        fs::permissions(dir.file(name), mode);
        return dir.file(name);
    };
    const Row rows[] = {
        {"the user's, 0700", [&](const TempDir& dir) { return folder(dir, "own", fs::perms(0700)); }, true},
        {"the user's, open to the group", [&](const TempDir& dir) { return folder(dir, "group", fs::perms(0750)); }, false},
        {"the user's, writable by all and sticky", [&](const TempDir& dir) { return folder(dir, "tmp", fs::perms(01777)); }, false},
        {"a link to a private folder",
         [&](const TempDir& dir) {
             // The target alone would pass with its 0700, so a false here can only come from the
             // path being a link.
             fs::create_directory_symlink(folder(dir, "target", fs::perms(0700)), dir.file("link"));
             return dir.file("link");
         },
         false},
        {"a file",
         [](const TempDir& dir) {
             testing_support::writeFile(dir.file("file"), "x");
             // 0600 keeps group and others out, so the file is refused for not being a folder and
             // not for its mode.
             fs::permissions(dir.file("file"), fs::perms(0600));
             return dir.file("file");
         },
         false},
        {"missing", [](const TempDir& dir) { return dir.file("missing"); }, false},
        {"the root folder", [](const TempDir&) { return fs::path("/"); }, false},
        {"nothing", [](const TempDir&) { return fs::path(); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, so no row sees what an earlier one made.
        TempDir dir;
        EXPECT_EQ(sysutils::isPrivateFolder(row.make(dir).string()), row.isPrivate);
    }
}

TEST(PrivateFolder, AnotherAccountsFolderIsNotPrivate)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second account: only root can give a folder to nobody";
    TempDir dir;
    const auto other = dir.file("other");
    fs::create_directory(other);
    fs::permissions(other, fs::perms(0700));
    // The mode stays 0700 and only the owner changes, so the owner alone must cause both refusals
    // below.
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(sysutils::isPrivateFolder(other.string()));
    EXPECT_FALSE(sysutils::makePrivateFolder(other.string()));
}

// Made where missing; one that exists but is open to others is neither used nor changed.
TEST(PrivateFolder, IsMadeWhereMissingAndNeverLoosenedOrTakenOver)
{
    TempDir dir;
    const auto made = dir.file("made");
    EXPECT_TRUE(sysutils::makePrivateFolder(made.string()));
    EXPECT_EQ(fs::status(made).permissions(), fs::perms(0700));
    // A second call finds the folder already there and private, which counts as success.
    EXPECT_TRUE(sysutils::makePrivateFolder(made.string()));
    const auto open = dir.file("open");
    fs::create_directory(open);
    fs::permissions(open, fs::perms(0777));
    EXPECT_FALSE(sysutils::makePrivateFolder(open.string()));
    EXPECT_EQ(fs::status(open).permissions(), fs::perms(0777));
    // The parent does not exist either: only the last level of a path is made.
    EXPECT_FALSE(sysutils::makePrivateFolder(dir.file("missing/deeper").string()));
}

} // namespace

namespace {

// The runtime folder where it is private; otherwise a folder of Orvane's own in the cache folder,
// never a runtime folder another account could reach.
TEST(PrivateFolder, TheRuntimeFolderIsTheRuntimeDirOnlyWhereItIsPrivate)
{
    TempDir dir;
    const fs::path runtime = dir.file("runtime"), cache = dir.file("cache");
    fs::create_directory(runtime);
    const auto environment = [&](const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); };
    environment("XDG_RUNTIME_DIR", runtime);
    environment("XDG_CACHE_HOME", cache);
    fs::permissions(runtime, fs::perms(0700));
    EXPECT_EQ(sysutils::privateRuntimeFolder(), runtime.string());
    // 0755 lets others list and enter the folder without writing to it, and that is enough to
    // reject it.
    fs::permissions(runtime, fs::perms(0755));
    // Nothing has made the cache folder yet, so this call has to create that level as well as the
    // one inside it.
    EXPECT_EQ(sysutils::privateRuntimeFolder(), (cache / "orvane").string());
    EXPECT_EQ(fs::status(cache / "orvane").permissions(), fs::perms(0700));
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_CACHE_HOME");
}

} // namespace
