// The sheet part parsed in chunks on two threads, and the shared strings parsed in chunks, must
// read as the parts parsed whole: where a cut falls, and where a part cannot be cut and is parsed
// whole after all.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xlsx/XlsxReader.h"
#include "tests/sheets/xlsx/TestWorkbooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace xlsx_test;

namespace {

// 2^40 bytes is far more than the parts built here, so one chunk holds a whole part. The shift
// needs a std::size_t wider than 40 bits.
constexpr std::size_t kNeverCut = std::size_t{1} << 40;

// The outcome of one read. An empty failure means that the workbook was read; after a ReadError
// the workbook is still the default one, because the assignment never took place.
struct Reading {
    sheets::Workbook workbook;
    std::string failure;
};

// Turns a ReadError into text, so that a file which must be refused can be compared like one that
// can be read. Other exceptions are not caught here and fail the test.
Reading read(const std::string& file, std::size_t chunkBytes)
{
    Reading reading;
    try {
        reading.workbook = sheets::readXlsxBuffer(file.data(), file.size(), chunkBytes);
    } catch (const sheets::ReadError& error) {
        reading.failure = error.what();
    }
    return reading;
}

// Compares failures first, then the used ranges, then cell by cell. The asserts leave only this
// function, so the caller goes on with its next chunk size.
void expectSameCells(const Reading& whole, const Reading& chunked)
{
    // A file that is refused whole must be refused in chunks with the same message, not just with
    // some error.
    ASSERT_EQ(chunked.failure, whole.failure);
    const sheets::CellRange used = whole.workbook.active.usedRange();
    // Once the ranges are equal, walking the range of the whole reading also covers that of the
    // chunked one, so a cell added or lost at the edges can't go unnoticed.
    ASSERT_EQ(chunked.workbook.active.usedRange(), used);
    for (std::uint32_t row = used.firstRow; row <= used.lastRow; ++row) {
        for (std::uint32_t column = used.firstColumn; column <= used.lastColumn; ++column) {
            const sheets::CellValue a = whole.workbook.cell(row, column);
            const sheets::CellValue b = chunked.workbook.cell(row, column);
            ASSERT_EQ(b.kind, a.kind) << row << "," << column;
            // No tolerance here, unlike in a comparison with expected decimals: both readings
            // start from the same digits and must arrive at the same double.
            EXPECT_EQ(b.number, a.number) << row << "," << column;
            EXPECT_EQ(b.text, a.text) << row << "," << column;
            EXPECT_EQ(b.boolean, a.boolean) << row << "," << column;
            EXPECT_EQ(b.error, a.error) << row << "," << column;
        }
    }
}

// Each case read in chunks of every size here reads as it reads whole.
template<class Cases>
void expectEachReadsAsWhole(const Cases& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole reading is the only reference. It is made once per case and compared with each
        // chunk size, so a case states no expected cells and no expected message.
        const Reading whole = read(c.file, kNeverCut);
        // One byte asks for cuts as close together as the reader will make them. With rows of
        // roughly 900 bytes, 5000 gives chunks of about six rows, and 100000 splits 600 rows into
        // a handful of large chunks.
        for (const std::size_t chunkBytes : {std::size_t{1}, std::size_t{5000}, std::size_t{100000}}) {
            SCOPED_TRACE(chunkBytes);
            expectSameCells(whole, read(c.file, chunkBytes));
        }
    }
}

// Rows of inline texts, numbers and shared strings; each row start tag carries a long attribute,
// so that the reads of the inflated part end within row start tags.
std::string manyRows(int count, const std::string& rowAttributes = "")
{
    std::string rows;
    for (int row = 1; row <= count; ++row) {
        const std::string r = std::to_string(row);
        // The note is 700 to 796 characters long depending on the row, so row starts don't fall at
        // a regular distance from each other. Row 3, for example, has a note of 703 characters,
        // "PC-3" in A3, 3.5 in B3 and shared string 1 in C3.
        rows += "<row r=\"" + r + "\"" + rowAttributes + " note=\"" + std::string(700 + row % 97, 'n') + "\">" +
                "<c r=\"A" + r + "\" t=\"inlineStr\"><is><t>PC-" + r + "</t></is></c>" + "<c r=\"B" + r + "\"><v>" +
                r + ".5</v></c><c r=\"C" + r + "\" t=\"s\"><v>" + std::to_string(row % 2) + "</v></c></row>";
    }
    return rows;
}

// Makes a workbook from sheetData or, when worksheet is not empty, from that text as the complete
// sheet part. In the second case sheetData has no effect, which is why such callers pass "".
std::string file(const std::string& sheetData, const std::string& worksheet = "")
{
    Parts parts = workbookParts(sheetData);
    // String 0 is "even" and string 1 is "odd", matching the row % 2 that manyRows writes. Index 2
    // is therefore the first one beyond the table, which one of the cases relies on.
    parts["xl/sharedStrings.xml"] = sharedStringsXml({"<t>even</t>", "<t>odd</t>"});
    if (!worksheet.empty())
        parts["xl/worksheets/sheet1.xml"] = worksheet;
    return zipParts(parts);
}

} // namespace

TEST(XlsxSheetChunks, ReadAsThePartWhole)
{
    // These rows come to about half a megabyte, enough for several chunks even at the largest
    // size. Cases that put them on both sides of the special piece keep it away from the first and
    // last chunks. The second copy repeats rows 1 to 600 with the same values, so it changes no
    // cell by itself.
    const std::string rows = manyRows(600);
    // Cases are added by name and file alone. A piece placed after the rows is met near the end of
    // the part, one placed between two copies of them in the middle, and these can take different
    // paths through the reader.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"rows cut anywhere, also within the reads of the part", file(rows)},
        {"a cell set again in a later chunk keeps the later value",
         file(rows + R"(<row r="2"><c r="A2" t="inlineStr"><is><t>later</t></is></c></row>)")},
        {"formatted rows and cells without a value in any chunk",
         file(R"(<row r="700" customFormat="1" s="1"/>)" + rows + R"(<row r="900"><c r="E900" s="1"/></row>)")},
        {"rows without a number after the first: parsed whole",
         file(rows + R"(<row><c t="inlineStr"><is><t>next</t></is></c></row><row><c><v>7</v></c></row>)")},
        {"prefixed elements: parsed whole",
         file("", R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)" +
                      manyRows(300) + "</x:sheetData></x:worksheet>")},
        {"a row start in a comment", file(rows + R"(<!-- <row r="5000"><c r="A5000"><v>1</v></c></row> -->)" + rows)},
        {"a row start in a text", file(rows + R"(<row r="601"><c r="A601" t="inlineStr"><is><t>&lt;row r="9"&gt;</t></is></c></row>)")},
        {"another encoding than UTF-8: parsed whole",
         file("", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData>" + manyRows(300) +
                      "<row r=\"301\"><c r=\"A301\" t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row></sheetData></worksheet>")},
        {"a failure in a late chunk is the failure of the part whole",
         file(rows + R"(<row r="601"><c r="A601"><v>12x</v></c></row>)")},
        {"a shared string beyond the table in a chunk", file(rows + R"(<row r="601"><c r="A601" t="s"><v>2</v></c></row>)")},
        {"badly nested across a cut", file(rows + "<row r=\"601\"><c r=\"A601\"><v>1</v></c>" + rows + "</row>")},
        // Chunks between the first and the last go to a faster parser that checks less than expat:
        // what expat refuses must still fail, and what it reads must read the same.
        {"a repeated attribute", file(rows + R"(<row r="601"><c r="A601" t="n" t="s"><v>1</v></c></row>)" + rows)},
        {"a '<' in an attribute value", file(rows + R"(<row r="601" note="a<b"><c r="A601"><v>1</v></c></row>)" + rows)},
        {"']]>' in a text", file(rows + R"(<row r="601"><c r="A601" t="inlineStr"><is><t>a]]>b</t></is></c></row>)" + rows)},
        {"the sheet's elements closed and opened again", file(rows + "</sheetData></worksheet><worksheet><sheetData>" + rows)},
        {"a control character", file(rows + "<row r=\"601\"><c r=\"A601\" t=\"inlineStr\"><is><t>a\x01b</t></is></c></row>" + rows)},
        {"an ampersand alone", file(rows + R"(<row r="601"><c r="A601" t="inlineStr"><is><t>a & b</t></is></c></row>)" + rows)},
        {"line ends, tabs and spaces in texts and attributes",
         file(rows + "<row r=\"601\"><c r=\"A601\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a\r\nb\rc\td </t></is></c>"
                     "<c r=\"B601\"\r\n\ts=\"0\" t=\"inlineStr\"><is><t>\r\n</t></is></c><c r=\"C601\" t=\"inlineStr\"><is>"
                     "<t> </t></is></c></row>" + rows)},
        {"references, a CDATA section and a comment",
         file(rows + R"(<row r="601"><c r="A601" t="inlineStr"><is><t>&amp;&#x41;<![CDATA[<x>]]><!-- c --></t></is></c></row>)" + rows)},
        {"a text in several pieces of rich text", file(rows + R"(<row r="601"><c r="A601" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)" + rows)},
        {"nesting too deep in a chunk",
         file(rows + "<row r=\"601\"><c r=\"A601\">" + repeated("<x>", 300) + repeated("</x>", 300) + "</c></row>" + rows)},
        {"an overlong text in a chunk",
         file(rows + "<row r=\"601\"><c r=\"A601\" t=\"inlineStr\"><is><t>" + std::string((1 << 20) + 1, 'x') + "</t></is></c></row>" + rows)},
    };
    // Well-formed and malformed sheets go through the same check: where the whole part fails, the
    // chunks must fail alike, and where it can be read, the cells must match.
    expectEachReadsAsWhole(cases);
}

namespace {

// A table of count strings with special, the inner XML of one more, amid them; a sheet whose
// column A shows each in turn.
std::string tableFile(int count, const std::string& special, const std::string& table = "")
{
    // The generated strings have two runs of rich text and a phonetic run, and their filler is 300
    // to 388 characters long, so string starts are unevenly spaced too.
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        items.push_back("<r><t>PC-" + std::to_string(i) + "</t></r><r><t xml:space=\"preserve\"> " +
                        std::string(300 + i % 89, 'n') + "</t></r><rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh>");
        // With a count of 600 the special string follows "PC-300" and gets index 301, so the table
        // has 601 strings with ordinary ones on both sides of it.
        if (i == count / 2)
            items.push_back(special);
    }
    std::string rows;
    // Row i + 1 shows string i, so row 302 shows the special string of a 600-string table and row
    // 303 shows "PC-301". If a cut lost or doubled a string, the later rows would show the wrong
    // text.
    for (std::size_t i = 0; i < items.size(); ++i)
        rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" t=\"s\"><v>" +
                std::to_string(i) + "</v></c></row>";
    Parts parts = workbookParts(rows);
    // A table given by the caller replaces the generated one, but the rows still point at indexes
    // 0 to count, so it needs at least count + 1 strings.
    parts["xl/sharedStrings.xml"] = table.empty() ? sharedStringsXml(items) : table;
    return zipParts(parts);
}

} // namespace

TEST(XlsxSheetChunks, SharedStringsReadAsThePartWhole)
{
    // Each case puts its peculiarity in the middle of the table, in the one special string, except
    // for the last, which brings a table of its own.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"plain texts", tableFile(600, "<t>plain</t>")},
        {"texts beyond ASCII", tableFile(600, "<t>機器番号 ノートPC</t>")},
        {"references and a CDATA section", tableFile(600, "<t>&amp;&#x41;<![CDATA[<x>]]></t>")},
        {"line ends and spaces", tableFile(600, "<t xml:space=\"preserve\">a\r\nb\rc\t </t>")},
        {"a repeated attribute", tableFile(600, "<t xml:space=\"preserve\" xml:space=\"preserve\">x</t>")},
        {"a '<' in an attribute value", tableFile(600, "<t note=\"a<b\">x</t>")},
        {"']]>' in a text", tableFile(600, "<t>a]]>b</t>")},
        {"a control character", tableFile(600, "<t>a\x01b</t>")},
        {"a string start in a comment", tableFile(600, "<t>x</t><!-- <si><t>no</t></si> -->")},
        {"the table closed and opened again", tableFile(600, "<t>x</t></si></sst><sst><si><t>y</t>")},
        {"badly nested", tableFile(600, "<t>x</si>")},
        {"an overlong text", tableFile(600, "<t>" + std::string((1 << 20) + 1, 'x') + "</t>")},
        {"prefixed elements: parsed whole",
         tableFile(300, "", "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
                                [] {
                                    std::string items;
                                    // The rows of this case use indexes 0 to 300, well within
                                    // these 2000 strings. At over 300 bytes each they make a table
                                    // of more than 600 KB, which would be cut at the chunk sizes
                                    // tried if its elements had no prefix.
                                    for (int i = 0; i < 2000; ++i)
                                        items += "<x:si><x:t>PC-" + std::to_string(i) + std::string(300, 'n') + "</x:t></x:si>";
                                    return items;
                                }() + "</x:sst>")},
    };
    expectEachReadsAsWhole(cases);
}
