#pragma once

#include "platform/sheets/Workbook.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Small hand-made workbooks and what a test expects to read from them.
namespace xlsx_test {

// Part name -> content: a package before it is zipped.
using Parts = std::map<std::string, std::string>;

// A workbook of one sheet "Sheet1" (xl/worksheets/sheet1.xml) with the given <sheetData> content,
// relationships to xl/sharedStrings.xml and xl/styles.xml, and a styles part whose cell formats
// are: 0 General, 1 built-in date 14, 2 custom date "yyyy/mm/dd hh:mm", 3 custom "0.00",
// 4 East Asian built-in date 57, 5 built-in elapsed time 46, 6 built-in percentage 10.
Parts workbookParts(const std::string& sheetData);

std::string worksheetXml(const std::string& sheetData);
std::string sharedStringsXml(const std::vector<std::string>& items); // each the inner XML of an <si>

std::string zipParts(const Parts& parts);

// text written times times in a row, for deep nesting and the like.
std::string repeated(const std::string& text, int times);

// One cell as a test expects it, given by reference ("B3").
struct ExpectedCell {
    std::string reference;
    sheets::CellKind kind = sheets::CellKind::Empty;
    double number = 0;        // Number, Date
    std::u16string text = {}; // Text
    bool boolean = false;
    std::uint8_t error = 0;
};

ExpectedCell emptyCell(std::string reference);
ExpectedCell textCell(std::string reference, std::u16string text);
ExpectedCell numberCell(std::string reference, double number);
ExpectedCell dateCell(std::string reference, double serial);
ExpectedCell boolCell(std::string reference, bool value);
ExpectedCell errorCell(std::string reference, std::uint8_t code);

void expectCells(const sheets::Workbook& workbook, const std::vector<ExpectedCell>& cells);

// "A1:C3" or "B2".
sheets::CellRange range(const std::string& text);

} // namespace xlsx_test
