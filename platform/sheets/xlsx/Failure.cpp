/*
 * Converts a UTF-8 message and throws it as a ReadError, with the kind of failure when given.
 */
#include "platform/sheets/xlsx/Failure.h"

#include "platform/sheets/ReadError.h"
#include "platform/text/Utf.h"

namespace sheets::xlsx {

void fail(std::string_view utf8Message)
{
    throw ReadError(text::fromUtf8(utf8Message));
}

void fail(ReadFailure kind, std::string_view utf8Message)
{
    throw ReadError(text::fromUtf8(utf8Message), kind);
}

} // namespace sheets::xlsx
