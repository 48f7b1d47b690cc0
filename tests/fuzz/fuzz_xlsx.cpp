// libFuzzer entry for the .xlsx reader: any input either reads or fails with a ReadError.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xlsx/XlsxReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const sheets::Workbook workbook = sheets::readXlsxBuffer(data, size);
        // Walk down column A as a register load does, so that what was stored is looked at.
        const sheets::CellRange used = workbook.active.usedRange();
        for (std::uint32_t row = 1; row <= std::min<std::uint32_t>(used.lastRow, 4096); ++row)
            (void)workbook.cell(row, 1).text.size();
    } catch (const sheets::ReadError&) {
    }
    return 0;
}
