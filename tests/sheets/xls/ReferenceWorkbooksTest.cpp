// The workbooks saved by real spreadsheet applications, each read as the register loader
// reads it (active sheet, used range, column A) and compared with what Excel gives for it.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xls/XlsReader.h"
#include "tests/support/Paths.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> referenceWorkbooks()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(testing_support::workbookPath(""))) {
        if (entry.path().extension() == ".xls")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::u16string columnName(std::uint32_t column)
{
    std::u16string name;
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char16_t>(u'A' + (column - 1) % 26));
    return name;
}

std::u16string rangeText(const sheets::CellRange& range)
{
    const auto cell = [](std::uint32_t row, std::uint32_t column) {
        return columnName(column) + QString::number(row).toStdU16String();
    };
    if (range.rowCount() == 1 && range.columnCount() == 1)
        return cell(range.firstRow, range.firstColumn);
    return cell(range.firstRow, range.firstColumn) + u":" + cell(range.lastRow, range.lastColumn);
}

// yyyy/mm/dd, and H:mm:ss when there is a time of day.
std::u16string dateText(double serial, bool date1904)
{
    long long seconds = std::llround(serial * 86400);
    long long days = seconds / 86400;
    seconds %= 86400;
    // Days since 1970-01-01; the 1900 system counts a 29 February 1900 that never was.
    if (date1904)
        days += -24107;
    else
        days += days < 60 ? -25568 : -25569;
    // Civil date from a day count (proleptic Gregorian).
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    char text[96];
    if (seconds == 0)
        std::snprintf(text, sizeof text, "%04lld/%02lld/%02lld", year, month, day);
    else
        std::snprintf(text, sizeof text, "%04lld/%02lld/%02lld %lld:%02lld:%02lld", year, month, day, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    return QString::fromLatin1(text).toStdU16String();
}

const char* errorName(std::uint8_t code)
{
    switch (code) {
    case sheets::errors::Null: return "#NULL!";
    case sheets::errors::Div0: return "#DIV/0!";
    case sheets::errors::Value: return "#VALUE!";
    case sheets::errors::Ref: return "#REF!";
    case sheets::errors::Name: return "#NAME?";
    case sheets::errors::Num: return "#NUM!";
    case sheets::errors::NA: return "#N/A";
    default: return "#GETTING_DATA";
    }
}

// The cell as the expectation files write it; an error value as its name in braces.
std::u16string cellText(const sheets::Workbook& book, std::uint32_t row)
{
    const sheets::CellValue value = book.cell(row, 1);
    char number[40];
    switch (value.kind) {
    case sheets::CellKind::Empty: return {};
    case sheets::CellKind::Text: return std::u16string(value.text);
    case sheets::CellKind::Number:
        std::snprintf(number, sizeof number, "%.15G", value.number);
        return QString::fromLatin1(number).toStdU16String();
    case sheets::CellKind::Date: return dateText(value.number, book.date1904);
    case sheets::CellKind::Bool: return value.boolean ? u"True" : u"False";
    case sheets::CellKind::Error: return u"{" + QString::fromLatin1(errorName(value.error)).toStdU16String() + u"}";
    }
    return {};
}

std::u16string expectedText(const QJsonValue& value)
{
    if (value.isObject())
        return u"{" + value.toObject().value("error").toString().toStdU16String() + u"}";
    return value.toString().toStdU16String();
}

class ReferenceWorkbook : public testing::TestWithParam<std::string> {};

TEST_P(ReferenceWorkbook, givesWhatExcelGives)
{
    const std::string name = GetParam();
    QFile file(QString::fromStdString(testing_support::workbookPath(name + ".expected.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QJsonObject expected = QJsonDocument::fromJson(file.readAll()).object();

    // Read under the name the workbook was saved with: a bare Excel 4 sheet is named after its file.
    const QString source = expected.value("source").toString().section(' ', 1, 1);
    const testing_support::TempDir dir;
    const fs::path copy = dir.file(fs::path(source.toStdString()).filename().string());
    fs::copy_file(testing_support::workbookPath(name), copy);

    const sheets::Workbook book = sheets::readXls(copy.string());
    EXPECT_EQ(book.sheetNames.at(book.activeSheet), expected.value("active_sheet").toString().toStdU16String());
    EXPECT_EQ(rangeText(book.active.usedRange()), expected.value("used_range").toString().toStdU16String());
    const QJsonArray columnA = expected.value("column_a").toArray();
    ASSERT_EQ(book.active.usedRange().rowCount(), static_cast<std::uint32_t>(expected.value("rows").toInt()));
    ASSERT_EQ(columnA.size(), expected.value("rows").toInt());
    for (int i = 0; i < columnA.size(); ++i)
        EXPECT_EQ(cellText(book, static_cast<std::uint32_t>(i + 1)), expectedText(columnA[i])) << "row " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(SharedWorkbooks, ReferenceWorkbook, testing::ValuesIn(referenceWorkbooks()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = fs::path(info.param).stem().string();
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

} // namespace
