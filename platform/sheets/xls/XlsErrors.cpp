/*
 * Each function throws one ReadError with its own ReadFailure kind. Callers pass a UTF-8 fragment
 * such as "its header is cut short", without a full stop, since one is added here.
 */
#include "platform/sheets/xls/XlsErrors.h"

#include "platform/sheets/ReadError.h"
#include "platform/text/Utf.h"

namespace sheets::xls {

void throwDamaged(std::string_view what)
{
    throw ReadError(u"The workbook is damaged: " + text::fromUtf8(what) + u".", ReadFailure::Damaged);
}

void throwPasswordProtected()
{
    throw ReadError(u"The workbook is password-protected and cannot be read without its password.",
                    ReadFailure::PasswordProtected);
}

void throwNotWorkbook(std::string_view why)
{
    throw ReadError(u"The file is not an Excel workbook: " + text::fromUtf8(why) + u".", ReadFailure::NotWorkbook);
}

} // namespace sheets::xls
