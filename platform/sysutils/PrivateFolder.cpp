/*
 * Picks a folder with no access for group or others. privateRuntimeFolder takes the environment's
 * runtime folder only if isPrivateFolder accepts it; otherwise makePrivateFolder creates and
 * checks one under the cache folder.
 */
#include "platform/sysutils/PrivateFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace sysutils {

bool isPrivateFolder(const std::string& path)
{
    struct stat folder {};
    // lstat sees a symbolic link itself, so a link fails S_ISDIR. Mode 0750 & 077 leaves 050 and
    // fails; 0700 leaves 0.
    return !path.empty() && ::lstat(path.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
}

bool makePrivateFolder(const std::string& path)
{
    // EEXIST says only that the name is taken, perhaps by a file or a link, so the check below
    // must follow.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

std::string privateRuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && isPrivateFolder(runtime))
        return runtime;
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string cache;
    if (cacheHome && *cacheHome == '/')
        cache = cacheHome;
    else if (home && *home == '/')
        cache = std::string(home) + "/.cache";
    else
        return {};
    // The cache folder itself as the XDG rules make it; only ours within it must be private.
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    const std::string folder = cache + "/orvane";
    return makePrivateFolder(folder) ? folder : std::string();
}

} // namespace sysutils
