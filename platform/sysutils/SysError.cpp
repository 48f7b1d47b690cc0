/*
 * Copies strerror's text before trimming, as the C library owns that buffer, and reads it as
 * UTF-8.
 */
#include "platform/sysutils/SysError.h"

#include "platform/text/Utf.h"

#include <cstring>

namespace sysutils {

std::u16string SysErrorMessage(int error)
{
    std::string reason = std::strerror(error);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return text::fromUtf8(reason);
}

} // namespace sysutils
