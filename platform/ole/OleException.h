#pragma once

#include "platform/ole/OleTypes.h"
#include "platform/sysutils/Exception.h"

#include <string>

namespace ole {

// An automation failure: the system's text for the code, or the server's own description
// when it raised an exception.
class EOleException : public Exception {
public:
    EOleException(std::u16string message, HRESULT code) : Exception(std::move(message)), m_code(code) {}
    HRESULT ErrorCode() const noexcept { return m_code; }

private:
    HRESULT m_code;
};

// The system's message text for a failure code.
std::u16string systemErrorText(HRESULT code);

} // namespace ole
