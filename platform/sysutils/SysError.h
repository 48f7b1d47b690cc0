#pragma once

#include <string>

namespace sysutils {

// The system's description of an error number, without trailing blanks and full stops.
std::u16string SysErrorMessage(int error);

} // namespace sysutils
