#pragma once

#include <string>

namespace sysutils {

// A folder no other account can reach or fill: a real folder (not a symbolic link) owned by this
// user, with no permission for group or others.
bool isPrivateFolder(const std::string& path);

// The folder made private for this user: created with mode 0700 where missing (its parent must
// exist), then checked. False when it cannot be created or is not private; it is never loosened
// or taken over.
bool makePrivateFolder(const std::string& path);

// The folder for this user's private runtime files (sockets, locks): $XDG_RUNTIME_DIR where it is
// the user's alone; otherwise, as the fallback /tmp/runtime-USER may have been made by another
// account first, "orvane" under the user's cache folder ($XDG_CACHE_HOME, else ~/.cache), made
// private. Empty when neither can be had.
std::string privateRuntimeFolder();

} // namespace sysutils
