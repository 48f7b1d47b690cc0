/*
 * Turns a plain path or a file: URI into one absolute path with links resolved, or throws
 * StoreError. resolvedSqliteFile() decodes a URI first, then resolves the file itself or, when
 * there is none yet, its folder, and last asks which file system that folder is on. It only looks
 * at the disk, so a new database's file is still missing when it returns.
 */
#include "store/SqliteLocation.h"

#include "store/StoreError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>

namespace store {

namespace {

[[noreturn]] void badLocation(const std::string& why)
{
    throw StoreError(StoreError::Kind::BadLocation, why);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a file: URI as SQLite reads one (https://sqlite.org/uri.html): an empty or
// "localhost" authority, %XX escapes. Parameters would change how the file is opened, which a
// desk decides itself: such a URI is refused rather than half obeyed.
std::string pathOfFileUri(const std::string& uri)
{
    std::string rest = uri.substr(5);
    if (rest.starts_with("//")) {
        const std::size_t slash = rest.find('/', 2);
        const std::string authority = rest.substr(2, slash - 2);
        if (!authority.empty() && authority != "localhost")
            badLocation("a file: URI names no other computer");
        rest = slash == std::string::npos ? "" : rest.substr(slash);
    }
    // Tested before decoding, so a file name can still hold these characters as %3F and %23.
    if (rest.find_first_of("?#") != std::string::npos)
        badLocation("a file: URI without parameters is all a desk takes");
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie within the string; the second is read only if the first is valid.
        // "%2F" gives 2 and 15, so 47, a slash. "%00" is refused because a null byte would cut the
        // path short in the C calls.
        const int high = i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(rest[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            badLocation("a bad %-escape in the file: URI");
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (path.empty())
        badLocation("the file: URI names no file");
    return path;
}

// Empty on every failure of realpath(), not just for a missing file.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

bool isNetworkFileSystem(long type)
{
    constexpr unsigned long kNetwork[] = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x5346414F, // AFS
        0x73757245, // Coda
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x65735546, // FUSE
    };
    // Compared as unsigned because, where long has 32 bits, a type such as 0xFF534D42 arrives as a
    // negative number.
    for (const unsigned long network : kNetwork)
        if (static_cast<unsigned long>(type) == network)
            return true;
    return false;
}

std::string resolvedSqliteFile(const std::string& location)
{
    const std::string given = location.starts_with("file:") ? pathOfFileUri(location) : location;
    if (given.empty())
        badLocation("no file named");
    std::string path = realPath(given);
    struct stat file {};
    if (!path.empty()) {
        if (::stat(path.c_str(), &file) != 0)
            badLocation(std::strerror(errno));
        if (S_ISDIR(file.st_mode))
            badLocation("a folder, not a database file");
        if (!S_ISREG(file.st_mode))
            badLocation("not a regular file");
    } else {
        // lstat() does not follow a final link, so it still finds one whose target is missing.
        if (::lstat(given.c_str(), &file) == 0)
            badLocation("a link that leads to no file");
        const std::size_t slash = given.find_last_of('/');
        const std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
        // "desk.db" is looked for in ".", "/desk.db" in "/", and "data/desk.db" in "data".
        const std::string folder = realPath(slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash));
        if (name.empty() || name == "." || name == "..")
            badLocation("a folder, not a database file");
        if (folder.empty() || ::stat(folder.c_str(), &file) != 0 || !S_ISDIR(file.st_mode))
            badLocation("its folder does not exist");
        // The root already ends in a slash; dropping it gives "/desk.db" and not "//desk.db".
        path = (folder == "/" ? "" : folder) + "/" + name;
    }
    struct statfs system {};
    // The folder is asked, since the file may not exist yet. The slash is kept, so that "/desk.db"
    // gives "/" and not an empty path.
    const std::string where = path.substr(0, path.find_last_of('/') + 1);
    if (::statfs(where.c_str(), &system) == 0 && isNetworkFileSystem(static_cast<long>(system.f_type)))
        throw StoreError(StoreError::Kind::NetworkFileSystem, "on a network file system (NFS, SMB, a FUSE mount), where SQLite's locks do not hold");
    return path;
}

} // namespace store
