/*
 * Pairs each reference workbook with the JSON expectation beside it and turns that into values
 * tests can compare. The folder listing yields workbook names, and loading one parses its JSON and
 * checks it field by field. The first problem found is kept as text in the result instead of being
 * thrown, so callers must look at expectationError before trusting the other fields. The remaining
 * functions write ranges and error codes in the notation the expectations use.
 */
#include "tests/support/ReferenceWorkbooks.h"

#include "tests/support/Paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <set>

namespace testing_support {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExpectationSuffix = ".expected.json";

// The column of a cell reference such as "D22"; 0 when the text is not one.
std::uint32_t columnOf(std::string_view cell)
{
    // Letters count in base 26 with A as 1 and no zero: for "AB12", A gives 1 and B gives 1 * 26 +
    // 2 = 28.
    std::uint32_t column = 0;
    std::size_t i = 0;
    for (; i < cell.size() && cell[i] >= 'A' && cell[i] <= 'Z'; ++i)
        column = column * 26 + static_cast<std::uint32_t>(cell[i] - 'A' + 1);
    // Needs at least one capital letter, then at least one digit and nothing else; "A", "22" and
    // "a1" all give 0.
    const bool rowFollows = i > 0 && i < cell.size() && cell.find_first_not_of("0123456789", i) == std::string_view::npos;
    return rowFollows ? column : 0;
}

bool readExpectedCell(const QJsonValue& value, ExpectedCell& cell)
{
    // An empty string is valid text here; only the error form, an object with an "error" key, must
    // have a non-empty name.
    if (value.isString()) {
        cell.text = value.toString().toStdU16String();
        return true;
    }
    const QJsonValue error = value.toObject().value("error");
    cell = {error.toString().toStdU16String(), true};
    return error.isString() && !cell.text.empty();
}

// Fills in what the expectation file says; answers what is wrong with it, or nothing.
std::string readExpectation(const std::string& jsonPath, ReferenceWorkbook& workbook)
{
    QFile file(QString::fromStdString(jsonPath));
    if (!file.open(QIODevice::ReadOnly))
        return "cannot read " + jsonPath;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
        return jsonPath + " is not a JSON object: " + parseError.errorString().toStdString();
    const QJsonObject json = document.object();
    // Catches an expectation that was copied or renamed without its "file" entry being changed.
    if (json.value("file").toString().toStdString() != workbook.file)
        return jsonPath + " is about another file";

    // "python-excel/xlrd tests/samples/Formate.xls at 3a19d22014d7": repository, path, commit.
    const QString source = json.value("source").toString().section(u' ', 1, 1);
    // Only the last part of the path is kept: "tests/samples/Formate.xls" becomes "Formate.xls".
    workbook.savedAs = fs::path(source.toStdString()).filename().string();
    if (workbook.savedAs.empty())
        return jsonPath + " names no source file";
    workbook.activeSheet = json.value("active_sheet").toString().toStdU16String();
    workbook.usedRange = json.value("used_range").toString().toStdString();
    workbook.rows = json.value("rows").toInt();

    // Without a colon, substr takes the whole text and the range is one cell. "A1:C10" gives
    // columns 1 and 3, hence a width of 3; "B2" gives 2 and 2, hence 1.
    const std::size_t colon = workbook.usedRange.find(':');
    const std::uint32_t first = columnOf(std::string_view(workbook.usedRange).substr(0, colon));
    const std::uint32_t last =
        colon == std::string::npos ? first : columnOf(std::string_view(workbook.usedRange).substr(colon + 1));
    // A malformed end gives 0, which is below any valid first column, so the second test rejects
    // it as well as a reversed range.
    if (first == 0 || last < first)
        return jsonPath + ": \"" + workbook.usedRange + "\" is not a range";
    workbook.columns = static_cast<int>(last - first + 1);

    for (const QJsonValue value : json.value("column_a").toArray()) {
        // The cell is appended before it is read, so on failure the size is already the row
        // number, counted from 1.
        if (!readExpectedCell(value, workbook.columnA.emplace_back()))
            return jsonPath + ": row " + std::to_string(workbook.columnA.size()) + " is neither text nor an error";
    }
    return {};
}

std::string cellName(std::uint32_t row, std::uint32_t column)
{
    std::string name;
    // Reverses columnOf: 28 gives 27 % 26 = 1, so B, then 27 / 26 = 1, which gives A in front:
    // "AB". Subtracting 1 is needed because there is no zero digit; 26 must give "Z".
    for (; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name + std::to_string(row);
}

} // namespace

std::vector<std::string> referenceWorkbookFiles(std::string_view extension)
{
    // A workbook without an expectation, or an expectation without its workbook, is listed too,
    // so that the tests fail on it.
    std::set<std::string> files;
    // With a missing folder the loop does not run and the list is empty.
    std::error_code missingFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(workbookPath(""), missingFolder)) {
        std::string name = entry.path().filename().string();
        // Tested before the extension, because an expectation's own extension is ".json" and it
        // would be passed over. With the suffix removed it has its workbook's name, so the set
        // merges the pair into one entry.
        if (name.ends_with(kExpectationSuffix))
            name.resize(name.size() - kExpectationSuffix.size());
        else if (entry.path().extension() != ".xls" && entry.path().extension() != ".xlsx")
            continue;
        if (extension.empty() || fs::path(name).extension().string() == extension)
            files.insert(std::move(name));
    }
    return {files.begin(), files.end()};
}

ReferenceWorkbook loadReferenceWorkbook(const std::string& file)
{
    ReferenceWorkbook workbook;
    workbook.file = file;
    workbook.path = workbookPath(file);
    // On an error, the fields read before it stay filled and the later ones keep their defaults.
    workbook.expectationError = readExpectation(workbook.path + std::string(kExpectationSuffix), workbook);
    return workbook;
}

std::vector<ReferenceWorkbook> referenceWorkbooks(std::string_view extension)
{
    std::vector<ReferenceWorkbook> all;
    for (const std::string& file : referenceWorkbookFiles(extension))
        all.push_back(loadReferenceWorkbook(file));
    return all;
}

std::string rangeText(const sheets::CellRange& range)
{
    const std::string first = cellName(range.firstRow, range.firstColumn);
    if (range.firstRow == range.lastRow && range.firstColumn == range.lastColumn)
        return first;
    return first + ":" + cellName(range.lastRow, range.lastColumn);
}

std::u16string errorName(std::uint8_t code)
{
    switch (code) {
    case sheets::errors::Null: return u"#NULL!";
    case sheets::errors::Div0: return u"#DIV/0!";
    case sheets::errors::Value: return u"#VALUE!";
    case sheets::errors::Ref: return u"#REF!";
    case sheets::errors::Name: return u"#NAME?";
    case sheets::errors::Num: return u"#NUM!";
    case sheets::errors::NA: return u"#N/A";
    case sheets::errors::GettingData: return u"#GETTING_DATA";
    }
    // Codes not listed above still get a distinct name, such as "#UNKNOWN(99)". The text is plain
    // ASCII, so widening it character by character gives valid UTF-16.
    const std::string unknown = "#UNKNOWN(" + std::to_string(code) + ")";
    return {unknown.begin(), unknown.end()};
}

} // namespace testing_support
