#pragma once

#include "platform/sysutils/Exception.h"

namespace sheets {

// A workbook that cannot be read: missing, unreadable, encrypted, corrupt or over a limit.
// The message says which, for the server to hand on as its exception description.
class ReadError : public Exception {
public:
    using Exception::Exception;
};

} // namespace sheets
