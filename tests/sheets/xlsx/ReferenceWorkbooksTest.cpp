// The workbooks saved by real spreadsheet applications, against what their .expected.json files
// say Excel reads from them.

#include "platform/sheets/xlsx/XlsxReader.h"
#include "platform/text/Utf.h"
#include "tests/sheets/xlsx/TestWorkbooks.h"
#include "tests/support/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

QJsonObject loadExpected(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// "yyyy/mm/dd" with " H:mm:ss" when there is a time of day, as the expected files write dates.
double dateSerial(const std::string& text, bool date1904)
{
    using namespace std::chrono;
    int y = 0, m = 0, d = 0, hours = 0, minutes = 0, seconds = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &y, &m, &d, &hours, &minutes, &seconds) < 3)
        return NAN;
    const sys_days day{year(y) / month(static_cast<unsigned>(m)) / static_cast<unsigned>(d)};
    double serial = (day - sys_days(date1904 ? 1904y / 1 / 1 : 1899y / 12 / 30)).count();
    if (!date1904 && day < sys_days(1900y / 3 / 1))
        serial -= 1; // the 1900 system counts a 29 February 1900
    return serial + (hours * 3600 + minutes * 60 + seconds) / 86400.0;
}

std::uint8_t errorCode(const QString& text)
{
    static const std::pair<const char*, std::uint8_t> kCodes[] = {
        {"#NULL!", sheets::errors::Null}, {"#DIV/0!", sheets::errors::Div0}, {"#VALUE!", sheets::errors::Value},
        {"#REF!", sheets::errors::Ref},   {"#NAME?", sheets::errors::Name},  {"#NUM!", sheets::errors::Num},
        {"#N/A", sheets::errors::NA},
    };
    for (const auto& [name, code] : kCodes) {
        if (text == QLatin1String(name))
            return code;
    }
    return 0xFF;
}

void expectColumnAValue(const sheets::CellValue& value, const QJsonValue& expected, bool date1904)
{
    if (expected.isObject()) {
        ASSERT_EQ(value.kind, sheets::CellKind::Error);
        EXPECT_EQ(value.error, errorCode(expected.toObject().value("error").toString()));
        return;
    }
    const std::string text = expected.toString().toStdString();
    switch (value.kind) {
    case sheets::CellKind::Empty: EXPECT_EQ(text, ""); break;
    case sheets::CellKind::Text: EXPECT_EQ(text::toUtf8(value.text), text); break;
    case sheets::CellKind::Number: {
        const double number = std::strtod(text.c_str(), nullptr);
        EXPECT_NEAR(value.number, number, std::abs(number) * 1e-14) << text;
        break;
    }
    case sheets::CellKind::Date: EXPECT_NEAR(value.number, dateSerial(text, date1904), 0.5 / 86400) << text; break;
    case sheets::CellKind::Bool: EXPECT_EQ(value.boolean ? "True" : "False", text); break;
    case sheets::CellKind::Error: ADD_FAILURE() << "an error value where " << text << " is expected"; break;
    }
}

} // namespace

TEST(XlsxReferenceWorkbooks, MatchTheirExpectedFiles)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testing_support::workbookPath(""))) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".xlsx")
            continue;
        SCOPED_TRACE(path);
        ++files;
        const QJsonObject expected = loadExpected(path + ".expected.json");
        ASSERT_FALSE(expected.isEmpty()) << "no expected file";

        const sheets::Workbook workbook = sheets::readXlsx(path);
        EXPECT_EQ(text::toUtf8(workbook.sheetNames.at(workbook.activeSheet)),
                  expected.value("active_sheet").toString().toStdString());
        const sheets::CellRange used = workbook.active.usedRange();
        EXPECT_EQ(used, xlsx_test::range(expected.value("used_range").toString().toStdString()));
        const QJsonArray columnA = expected.value("column_a").toArray();
        ASSERT_EQ(used.rowCount(), static_cast<std::uint32_t>(expected.value("rows").toInt()));
        ASSERT_EQ(columnA.size(), expected.value("rows").toInt());
        for (std::uint32_t row = 1; row <= used.rowCount(); ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            expectColumnAValue(workbook.cell(row, 1), columnA.at(row - 1), workbook.date1904);
        }
    }
    EXPECT_GT(files, 0) << "no reference workbooks found";
}
