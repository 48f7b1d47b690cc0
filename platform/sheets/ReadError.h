#pragma once

#include "platform/sysutils/Exception.h"

namespace sheets {

// What kind of file could not be read, for the server to report as the failure code; the
// message says the rest.
enum class ReadFailure {
    Other,             // over a limit, a sheet that cannot be read, out of memory...
    Missing,           // no file at the path
    AccessDenied,      // the file may not be read by this user
    NotWorkbook,       // the file is something else
    Damaged,           // a workbook, but broken or cut short
    PasswordProtected, // encrypted with a password it cannot be opened without
};

// A workbook that cannot be read: missing, unreadable, encrypted, corrupt or over a limit.
// The message says which, for the server to hand on as its exception description.
class ReadError : public Exception {
public:
    explicit ReadError(std::u16string message, ReadFailure kind = ReadFailure::Other)
        : Exception(std::move(message)), m_kind(kind)
    {
    }
    ReadFailure kind() const noexcept { return m_kind; }

private:
    ReadFailure m_kind;
};

} // namespace sheets
