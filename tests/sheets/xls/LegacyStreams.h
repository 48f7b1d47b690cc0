#pragma once

#include <cstdint>
#include <vector>

// Hand-made workbooks of the older BIFF versions, which the fixture writer does not write.
namespace xls_fixtures {

// A BIFF5 workbook in code page 932 (stream "Book" of a compound file): tab 0 "表紙", tab 1
// "名簿" active. 名簿 holds, in column A: LABEL 機材番号; NUMBER 30000 in a custom date
// format; RK 40000 in built-in format 14; NUMBER 1234.5 in the format #,##0ドル, whose
// CP932 bytes hold an 'h'; a FORMULA with text result 貸出中; RSTRING ｶﾅ; and BLANK at D8.
std::vector<std::uint8_t> biff5Workbook();

// A bare BIFF2 worksheet stream: LABEL2 "Café" (Windows-1252, no code page record),
// INTEGER2 42, NUMBER2 30000 in the date format d/m/yy, BOOLERR2 #DIV/0!, a FORMULA with
// text result "abc" in STRING2, and BLANK2 at C7.
std::vector<std::uint8_t> biff2Worksheet();

} // namespace xls_fixtures
