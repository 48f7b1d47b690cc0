#include "platform/sheets/xlsx/XlsxReader.h"

#include "platform/sheets/ReadError.h"

namespace sheets {

Workbook readXlsx(const std::string&)
{
    throw ReadError(u"not implemented yet");
}

Workbook readXlsxBuffer(const void*, std::size_t)
{
    throw ReadError(u"not implemented yet");
}

} // namespace sheets
