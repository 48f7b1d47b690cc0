#include "platform/sheets/xls/XlsReader.h"

#include "platform/sheets/ReadError.h"

namespace sheets {

Workbook readXls(const std::string&)
{
    throw ReadError(u"not implemented yet");
}

Workbook readXlsBuffer(const void*, std::size_t)
{
    throw ReadError(u"not implemented yet");
}

} // namespace sheets
