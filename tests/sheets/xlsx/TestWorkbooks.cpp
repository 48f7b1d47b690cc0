/*
 * Builds small xlsx packages in memory from XML text and checks the cells read from them. A test
 * starts from workbookParts, adds or replaces entries in the returned map, and hands it to
 * zipParts, which deflates the parts into one archive string. XML content is inserted as it
 * stands, without escaping, so a test can also write malformed markup. The cell makers and range
 * give the expected side, and expectCells compares it with a workbook.
 */
#include "tests/sheets/xlsx/TestWorkbooks.h"

#include "platform/sheets/xlsx/CellReference.h"
#include "tests/sheets/xlsx/ZipWriter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace xlsx_test {

namespace {

constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The type is only the last word of the relationship type, such as "worksheet"; the common start
// of the URI is put before it.
std::string relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return R"(<Relationship Id=")" + id + R"(" Type=")" + kRelationshipTypes + type + R"(" Target=")" + target +
           R"("/>)";
}

std::string relationships(const std::string& content)
{
    return std::string(kDeclaration) +
           R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + content +
           "</Relationships>";
}

// Throws on a bad reference, so a typing error in a test shows up as such and not as a wrong cell
// value.
sheets::xlsx::CellPosition position(const std::string& reference)
{
    sheets::xlsx::CellPosition cell;
    if (sheets::xlsx::parseCellReference(reference, cell) != sheets::xlsx::ReferenceCheck::Valid)
        throw std::invalid_argument("bad reference in a test: " + reference);
    return cell;
}

} // namespace

std::string worksheetXml(const std::string& sheetData)
{
    return std::string(kDeclaration) + R"(<worksheet xmlns=")" + kMainNamespace + R"("><sheetData>)" + sheetData +
           "</sheetData></worksheet>";
}

std::string sharedStringsXml(const std::vector<std::string>& items)
{
    std::string xml = std::string(kDeclaration) + R"(<sst xmlns=")" + kMainNamespace + R"(">)";
    for (const std::string& item : items)
        xml += "<si>" + item + "</si>";
    return xml + "</sst>";
}

// The workbook names its sheet through rId1, which the relationships resolve to
// worksheets/sheet1.xml, relative to xl/. rId2 points at xl/sharedStrings.xml, which is not in
// this map: a test whose cells use shared strings has to add that part.
Parts workbookParts(const std::string& sheetData)
{
    // A cell's s attribute counts from 0 through cellXfs, so s="2" is the third xf there, with
    // format 164, "yyyy/mm/dd hh:mm". The xf in cellStyleXfs belongs to another list; a reader
    // that counted it as well would shift the formats by one. New formats go at the end, so that
    // the existing indexes keep their meaning.
    return {
        {"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml",
         std::string(kDeclaration) + R"(<workbook xmlns=")" + kMainNamespace +
             R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
             R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                       relationship("rId2", "sharedStrings", "sharedStrings.xml") +
                       relationship("rId3", "styles", "styles.xml"))},
        {"xl/worksheets/sheet1.xml", worksheetXml(sheetData)},
        {"xl/styles.xml",
         std::string(kDeclaration) + R"(<styleSheet xmlns=")" + kMainNamespace + R"(">)"
             R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy/mm/dd hh:mm"/>)"
             R"(<numFmt numFmtId="165" formatCode="0.00"/></numFmts>)"
             R"(<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>)"
             R"(<cellXfs count="7"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/>)"
             R"(<xf numFmtId="57"/><xf numFmtId="46"/><xf numFmtId="10"/>)"
             R"(</cellXfs></styleSheet>)"},
    };
}

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

std::string zipParts(const Parts& parts)
{
    // The map is sorted, so the entries stand in the archive in the order of their names, whatever
    // order a test added them in.
    std::vector<ZipEntry> entries;
    for (const auto& [name, content] : parts)
        entries.push_back(deflatedEntry(name, content));
    return zipArchive(entries);
}

ExpectedCell emptyCell(std::string reference)
{
    return {std::move(reference)};
}

ExpectedCell textCell(std::string reference, std::u16string text)
{
    // The values follow the order of ExpectedCell's fields, with 0 and {} filling those before the
    // one that matters. Reordering the struct would break these makers.
    return {std::move(reference), sheets::CellKind::Text, 0, std::move(text)};
}

ExpectedCell numberCell(std::string reference, double number)
{
    return {std::move(reference), sheets::CellKind::Number, number};
}

ExpectedCell dateCell(std::string reference, double serial)
{
    return {std::move(reference), sheets::CellKind::Date, serial};
}

ExpectedCell boolCell(std::string reference, bool value)
{
    return {std::move(reference), sheets::CellKind::Bool, 0, {}, value};
}

ExpectedCell errorCell(std::string reference, std::uint8_t code)
{
    return {std::move(reference), sheets::CellKind::Error, 0, {}, false, code};
}

// Looks up each listed cell by its reference. Cells that are not listed are not checked, so a test
// that cares about a blank must list it with emptyCell.
void expectCells(const sheets::Workbook& workbook, const std::vector<ExpectedCell>& cells)
{
    for (const ExpectedCell& expected : cells) {
        SCOPED_TRACE(expected.reference);
        const auto cell = position(expected.reference);
        const sheets::CellValue value = workbook.cell(cell.row, cell.column);
        // The kind is asserted first because it decides which field is compared below. A wrong
        // kind ends the check of the whole list.
        ASSERT_EQ(value.kind, expected.kind);
        switch (expected.kind) {
        case sheets::CellKind::Number:
        // Allows a difference of a few units in the last place, which is enough for rounding but
        // not for a wrong digit.
        case sheets::CellKind::Date: EXPECT_DOUBLE_EQ(value.number, expected.number); break;
        case sheets::CellKind::Text: EXPECT_EQ(std::u16string(value.text), expected.text); break;
        case sheets::CellKind::Bool: EXPECT_EQ(value.boolean, expected.boolean); break;
        case sheets::CellKind::Error: EXPECT_EQ(value.error, expected.error); break;
        case sheets::CellKind::Empty: break;
        }
    }
}

sheets::CellRange range(const std::string& text)
{
    const auto colon = text.find(':');
    const auto first = position(text.substr(0, colon));
    // Without a colon, substr(0, npos) above has taken the whole text, and the single cell is both
    // corners: "B2" gives rows 2 to 2 and columns 2 to 2, "A1:C3" gives rows 1 to 3 and columns 1
    // to 3.
    const auto last = colon == std::string::npos ? first : position(text.substr(colon + 1));
    return {first.row, first.column, last.row, last.column};
}

} // namespace xlsx_test
