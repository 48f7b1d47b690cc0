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

} // namespace sysutils
