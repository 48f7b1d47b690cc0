// libFuzzer entry for the .xlsx reader: any input either reads or fails with a ReadError, and
// reads the same with its sheet part cut before every row as parsed whole.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xlsx/XlsxReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// What a register load would see: the failure, or the used range and column A's cells.
std::vector<std::u16string> reading(const std::uint8_t* data, std::size_t size, std::size_t chunkBytes)
{
    std::vector<std::u16string> seen;
    try {
        const sheets::Workbook workbook = sheets::readXlsxBuffer(data, size, chunkBytes);
        const sheets::CellRange used = workbook.active.usedRange();
        seen.push_back(u"range " + std::u16string(reinterpret_cast<const char16_t*>(&used), sizeof used / 2));
        for (std::uint32_t row = 1; row <= std::min<std::uint32_t>(used.lastRow, 4096); ++row) {
            const sheets::CellValue cell = workbook.cell(row, 1);
            std::u16string text(1, static_cast<char16_t>(cell.kind));
            text.append(reinterpret_cast<const char16_t*>(&cell.number), sizeof cell.number / 2);
            text += static_cast<char16_t>(cell.boolean * 256 + cell.error);
            text += cell.text;
            seen.push_back(std::move(text));
        }
    } catch (const sheets::ReadError& error) {
        const std::string message = error.what();
        seen.push_back(u"failed " + std::u16string(message.begin(), message.end()));
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kWhole = std::size_t{1} << 40;
    if (reading(data, size, kWhole) != reading(data, size, 1))
        std::abort();
    return 0;
}
