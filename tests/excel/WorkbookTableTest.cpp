// Every reference workbook, read as the program reads a register: through CPfExcel and the
// built-in server with the real file readers. Each is read twice, under its own name and as a
// copy with the other extension, since the server tells the format by content alone.
#include "excel/PfExcel.h"

#include "platform/ole/ComRegistry.h"
#include "platform/sheets/server/SpreadsheetServer.h"
#include "platform/text/Cp932.h"
#include "platform/text/Utf.h"
#include "tests/excel/PfExcelInspector.h"
#include "tests/support/Paths.h"
#include "tests/support/ReferenceWorkbooks.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Inspect = CPfExcelInspector;

using testing_support::ReferenceWorkbook;

// Swaps between the two extensions: "reg.xlsx" loses its last letter and becomes "reg.xls", while
// "reg.xls" gains an x.
std::string otherExtension(const std::string& file)
{
    return file.ends_with(".xlsx") ? file.substr(0, file.size() - 1) : file + "x";
}

// The ASSERT checks return from this function only, so the caller goes on with the next read after
// a failure.
void checkRead(const fs::path& path, const ReferenceWorkbook& expected)
{
    CPfExcel reader;
    ASSERT_TRUE(reader.OpenBook(text::fromUtf8(path.string()))) << text::toUtf8(Inspect::lastError(reader));
    ASSERT_EQ(reader.GetRowCount(), expected.rows);
    EXPECT_EQ(Inspect::cols(reader), expected.columns);
    // One expected cell per row, which keeps the index row - 1 below within bounds.
    ASSERT_EQ(expected.columnA.size(), static_cast<std::size_t>(expected.rows));
    for (int row = 1; row <= expected.rows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const testing_support::ExpectedCell& cell = expected.columnA[static_cast<std::size_t>(row - 1)];
        // A good read is expected to leave the last error as it was, not to clear it. After an
        // error cell in row 2, row 3 still sees that message, so success is checked as no change.
        const std::u16string errorBefore = Inspect::lastError(reader);
        const std::string text = reader.GetCellText(row, 1);
        if (cell.isError) {
            EXPECT_EQ(text, "");
            // The message must contain the cell's error text; its other wording is left open.
            EXPECT_NE(Inspect::lastError(reader).find(cell.text), std::u16string::npos)
                << text::toUtf8(Inspect::lastError(reader));
        } else {
            EXPECT_EQ(text, text::toAnsi(cell.text));
            EXPECT_EQ(Inspect::lastError(reader), errorBefore) << "the read failed";
        }
    }
    reader.CloseBook();
}

TEST(WorkbookTable, EveryReferenceWorkbookReadsAsExpected)
{
    const std::vector<ReferenceWorkbook> all = testing_support::referenceWorkbooks();
    // With no workbooks the loop would run zero times and the test would pass having read nothing.
    ASSERT_FALSE(all.empty()) << "no reference workbooks in " << testing_support::workbookPath("");
    // Must live through all reads, since the reader creates its server by class name.
    ole::ScopedClassRegistration server(sheets::kSpreadsheetServerProgId, sheets::kSpreadsheetServerClsid,
                                        [] { return sheets::createSpreadsheetApplication(); });
    const testing_support::TempDir copies;
    for (const ReferenceWorkbook& expected : all) {
        SCOPED_TRACE(expected.file);
        ASSERT_EQ(expected.expectationError, "");
        checkRead(expected.path, expected);

        const fs::path renamed = copies.file(otherExtension(expected.file));
        // Throws if the target exists, so the swapped names have to be unique in the directory.
        fs::copy_file(expected.path, renamed);
        SCOPED_TRACE("renamed to " + renamed.filename().string());
        checkRead(renamed, expected);
    }
}

} // namespace
