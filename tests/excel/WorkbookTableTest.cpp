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
#include "tests/support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Inspect = CPfExcelInspector;

struct Expected {
    std::string file;
    int rows = 0;
    int columns = 0;
    std::vector<QJsonValue> columnA; // a text, or {"error": "#N/A"}
};

// "A19:D22" or "B1": how many columns the reference spans.
int columnCount(const QString& usedRange)
{
    const auto column = [](const QString& cell) {
        int number = 0;
        for (const QChar c : cell) {
            if (!c.isLetter())
                break;
            number = number * 26 + (c.toUpper().unicode() - u'A' + 1);
        }
        return number;
    };
    const QStringList corners = usedRange.split(u':');
    return corners.size() == 1 ? 1 : column(corners[1]) - column(corners[0]) + 1;
}

std::vector<Expected> expectations()
{
    std::vector<Expected> all;
    for (const fs::directory_entry& entry : fs::directory_iterator(testing_support::workbookPath(""))) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".expected.json"))
            continue;
        QFile file(QString::fromStdString(entry.path().string()));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        Expected expected;
        expected.file = json["file"].toString().toStdString();
        expected.rows = json["rows"].toInt();
        expected.columns = columnCount(json["used_range"].toString());
        for (const QJsonValue value : json["column_a"].toArray())
            expected.columnA.push_back(value);
        all.push_back(std::move(expected));
    }
    return all;
}

std::string otherExtension(const std::string& file)
{
    return file.ends_with(".xlsx") ? file.substr(0, file.size() - 1) : file + "x";
}

void checkRead(const fs::path& path, const Expected& expected)
{
    CPfExcel reader;
    ASSERT_TRUE(reader.OpenBook(text::fromUtf8(path.string()))) << text::toUtf8(Inspect::lastError(reader));
    ASSERT_EQ(reader.GetRowCount(), expected.rows);
    EXPECT_EQ(Inspect::cols(reader), expected.columns);
    ASSERT_EQ(expected.columnA.size(), static_cast<std::size_t>(expected.rows));
    for (int row = 1; row <= expected.rows; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const QJsonValue& value = expected.columnA[static_cast<std::size_t>(row - 1)];
        const std::u16string errorBefore = Inspect::lastError(reader);
        const std::string text = reader.GetCellText(row, 1);
        if (value.isObject()) {
            EXPECT_EQ(text, "");
            const std::u16string error = value.toObject()["error"].toString().toStdU16String();
            EXPECT_NE(Inspect::lastError(reader).find(error), std::u16string::npos)
                << text::toUtf8(Inspect::lastError(reader));
        } else {
            EXPECT_EQ(text, text::toAnsi(value.toString().toStdU16String()));
            EXPECT_EQ(Inspect::lastError(reader), errorBefore) << "the read failed";
        }
    }
    reader.CloseBook();
}

TEST(WorkbookTable, EveryReferenceWorkbookReadsAsExpected)
{
    const std::vector<Expected> all = expectations();
    ASSERT_FALSE(all.empty()) << "no *.expected.json in " << testing_support::workbookPath("");
    ole::ScopedClassRegistration server(sheets::kSpreadsheetServerProgId, sheets::kSpreadsheetServerClsid,
                                        [] { return sheets::createSpreadsheetApplication(); });
    const testing_support::TempDir copies;
    for (const Expected& expected : all) {
        SCOPED_TRACE(expected.file);
        const fs::path original = testing_support::workbookPath(expected.file);
        checkRead(original, expected);

        const fs::path renamed = copies.file(otherExtension(expected.file));
        fs::copy_file(original, renamed);
        SCOPED_TRACE("renamed to " + renamed.filename().string());
        checkRead(renamed, expected);
    }
}

} // namespace
