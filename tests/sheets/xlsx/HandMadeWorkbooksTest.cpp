// Packages written by hand for what no generator writes: the rarer cell forms, the ways writers
// differ, and broken or hostile files.

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xlsx/XlsxReader.h"
#include "tests/sheets/xlsx/TestWorkbooks.h"
#include "tests/sheets/xlsx/ZipWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

using namespace xlsx_test;
using sheets::errors::Div0;
using sheets::errors::NA;

namespace {

// Builds small xlsx packages from literal XML and checks that the reader returns the expected
// cells or fails with the expected message. The helpers first assemble a set of named parts, which
// zipParts turns into file bytes; where a size, checksum or compressed stream has to be wrong,
// they work on single zip entries instead. Each case in the table holds a function producing the
// bytes and the outcome wanted. The main test feeds those bytes to the reader in three ways, all
// judged by expectOutcome, and a last test covers paths that cannot be opened.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// Takes the parts by value, so the caller's set stays as it was. An existing part of that name is
// replaced and a new one is added, which lets a case change one part of an otherwise working
// workbook.
Parts with(Parts parts, const std::string& name, std::string content)
{
    parts[name] = std::move(content);
    return parts;
}

// Serves the cases where a part is missing, and withSheetEntry, which has to free the sheet's name
// for an entry of its own.
Parts without(Parts parts, const std::string& name)
{
    parts.erase(name);
    return parts;
}

// For cases that differ only in their rows; the remaining parts are those of workbookParts.
std::string sheetFile(const std::string& sheetData)
{
    return zipParts(workbookParts(sheetData));
}

// The content may use r:id because the r prefix is bound on the root here; the main namespace is
// the default one, so the elements of the content need no prefix.
std::string workbookXml(const std::string& content, const std::string& ns = kMain)
{
    return R"(<workbook xmlns=")" + ns +
           R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)" + content +
           "</workbook>";
}

// The relationships of the workbook have to use the ids rId1 and rId4 for these two sheets.
// activeTab counts from 0 and includes the hidden sheet, so activeTab="1" selects Second.
std::string twoSheets(const std::string& attributesOfView)
{
    return workbookXml(R"(<bookViews><workbookView )" + attributesOfView +
                       R"(/></bookViews><sheets><sheet name="First" sheetId="1" r:id="rId1"/>)"
                       R"(<sheet name="Second" sheetId="2" state="hidden" r:id="rId4"/></sheets>)");
}

// The prefix is passed with its colon, as in "p:", or empty for the default namespace. The type is
// joined to typeBase as it stands, so the base must end in a slash.
std::string relationshipsXml(const std::string& prefix, const std::string& typeBase,
                             const std::vector<std::array<std::string, 3>>& relationships)
{
    // The substr drops the colon for the declaration: "p:" gives the root p:Relationships with
    // xmlns:p, and an empty prefix gives Relationships with plain xmlns.
    std::string xml = "<" + prefix + "Relationships xmlns" + (prefix.empty() ? "" : ":" + prefix.substr(0, prefix.size() - 1)) +
                      R"(="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& [id, type, target] : relationships)
        xml += "<" + prefix + R"(Relationship Id=")" + id + R"(" Type=")" + typeBase + type + R"(" Target=")" + target +
               R"("/>)";
    return xml + "</" + prefix + "Relationships>";
}

constexpr const char* kTransitionalTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kStrictTypes = "http://purl.oclc.org/ooxml/officeDocument/relationships/";

// Every name and attribute of the parts that matter under a namespace prefix, as some writers do.
Parts prefixedParts()
{
    const std::string ns = std::string(R"(xmlns:x=")") + kMain +
                           R"(" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    // The attributes r, t, name and date1904 carry the prefix as well, so looking them up by their
    // bare written name would miss them. A2 takes shared string 0 and B2 its own inline text,
    // which makes the used range A2:B2.
    return {
        {"_rels/.rels", relationshipsXml("p:", kTransitionalTypes, {{"rId1", "officeDocument", "xl/workbook.xml"}})},
        {"xl/workbook.xml", "<x:workbook " + ns + R"(><x:workbookPr x:date1904="1"/><x:sheets>)"
                            R"(<x:sheet x:name="Daten" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         relationshipsXml("p:", kTransitionalTypes,
                          {{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}})},
        {"xl/sharedStrings.xml", "<x:sst " + ns + "><x:si><x:t>geteilt</x:t></x:si></x:sst>"},
        {"xl/worksheets/sheet1.xml",
         "<x:worksheet " + ns + R"(><x:sheetData><x:row x:r="2"><x:c x:r="A2" x:t="s"><x:v>0</x:v></x:c>)"
                                R"(<x:c x:r="B2" x:t="inlineStr"><x:is><x:t>eigen</x:t></x:is></x:c></x:row>)"
                                R"(</x:sheetData></x:worksheet>)"},
    };
}

// The workbook part elsewhere than xl/, reached through absolute and relative targets with "." and "..".
Parts relocatedParts()
{
    // The parts at their usual places are erased first; if they stayed, a reader that ignored the
    // targets could still find a workbook under xl/ and the case would prove nothing.
    Parts parts = workbookParts("");
    parts.erase("xl/workbook.xml");
    parts.erase("xl/_rels/workbook.xml.rels");
    parts.erase("xl/worksheets/sheet1.xml");
    parts["_rels/.rels"] = relationshipsXml("", kTransitionalTypes, {{"rId1", "officeDocument", "/book/main.xml"}});
    parts["book/main.xml"] = twoSheets(R"(activeTab="1")");
    // Targets start from the folder of book/main.xml. For the second sheet, ./data/../../ goes
    // into book/data, back to book and up to the root, which leaves sheets/second.xml;
    // ../xl/./sharedStrings.xml becomes xl/sharedStrings.xml.
    parts["book/_rels/main.xml.rels"] = relationshipsXml(
        "", kTransitionalTypes,
        {{"rId1", "worksheet", "/sheets/first.xml"},
         {"rId4", "worksheet", "./data/../../sheets/second.xml"},
         {"rId2", "sharedStrings", "../xl/./sharedStrings.xml"}});
    // The first sheet fills A1 and the second does not, so the expected empty A1 shows that the
    // active second sheet was the one read.
    parts["sheets/first.xml"] = worksheetXml(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    parts["sheets/second.xml"] = worksheetXml(R"(<row r="3"><c r="B3" t="s"><v>0</v></c></row>)");
    parts["xl/sharedStrings.xml"] = sharedStringsXml({"<t>found</t>"});
    return parts;
}

// Strict files name their relationship types and main namespace differently.
Parts strictParts()
{
    Parts parts = workbookParts("");
    parts["_rels/.rels"] = relationshipsXml("", kStrictTypes, {{"rId1", "officeDocument", "xl/workbook.xml"}});
    parts["xl/workbook.xml"] =
        workbookXml(R"(<sheets><sheet name="Strict" sheetId="1" r:id="rId1"/></sheets>)", kStrictMain);
    parts["xl/_rels/workbook.xml.rels"] =
        relationshipsXml("", kStrictTypes,
                         {{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId2", "sharedStrings", "sharedStrings.xml"}});
    parts["xl/sharedStrings.xml"] = sharedStringsXml({"<t>strict</t>"});
    // B1 is an ISO date in a cell of type d and has to arrive as serial 45383 without any style.
    parts["xl/worksheets/sheet1.xml"] = R"(<worksheet xmlns=")" + std::string(kStrictMain) +
                                        R"("><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>)"
                                        R"(<c r="B1" t="d"><v>2024-04-01</v></c></row></sheetData></worksheet>)";
    return parts;
}

// "First" a worksheet, the active "Second" a sheet of the given relationship type.
Parts activeSecondSheetOfType(const std::string& type, const std::string& part, const std::string& content)
{
    Parts parts = workbookParts(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    // With the second tab active, the type of its relationship decides the outcome: a dialog sheet
    // is read like a worksheet, while a chart sheet has to fail with the sheet's name in the
    // message.
    parts["xl/workbook.xml"] = twoSheets(R"(activeTab="1")");
    parts["xl/_rels/workbook.xml.rels"] =
        relationshipsXml("", kTransitionalTypes,
                         {{"rId1", "worksheet", "worksheets/sheet1.xml"}, {"rId4", type, part},
                          {"rId2", "sharedStrings", "sharedStrings.xml"}});
    // The target in the relationships is relative to xl/workbook.xml, so the part itself is stored
    // under xl/ plus the same name.
    parts["xl/" + part] = content;
    return parts;
}

// Large enough to be read on a thread of its own.
std::vector<std::string> manySharedStrings()
{
    std::vector<std::string> items;
    // Item i reads PC- followed by 100000 + i, so index 0 is PC-100000 and index 59999 is
    // PC-159999. The phonetic element after the text must add nothing to it.
    for (int i = 0; i < 60000; ++i)
        items.push_back("<t>PC-" + std::to_string(100000 + i) + "</t><phoneticPr fontId=\"1\"/>");
    return items;
}

std::string truncated(std::string file)
{
    // A zip archive keeps its directory at the end, so losing the second half loses the directory
    // while the start still looks like a zip.
    file.resize(file.size() / 2);
    return file;
}

// The tags are closed again, so the XML is well formed and only its depth can make the reader
// refuse it; the case uses 300 levels against a limit of 256.
std::string nested(int depth)
{
    std::string xml;
    for (int i = 0; i < depth; ++i)
        xml += "<deep>";
    for (int i = 0; i < depth; ++i)
        xml += "</deep>";
    return xml;
}

std::string withSheetEntry(ZipEntry sheet)
{
    std::vector<ZipEntry> entries;
    // The ordinary sheet is left out so that the archive has just one entry under that name, the
    // one passed in.
    for (const auto& [name, content] : without(workbookParts(""), "xl/worksheets/sheet1.xml"))
        entries.push_back(deflatedEntry(name, content));
    entries.push_back(std::move(sheet));
    return zipArchive(entries);
}

// A sheet that opens well and then holds 2 GiB of blanks.
ZipEntry bomb(std::optional<std::uint32_t> declaredSize = {})
{
    // The shift is done on an unsigned 32-bit value: 2147483648 fits there, but not in an int.
    ZipEntry entry = bombEntry("xl/worksheets/sheet1.xml", R"(<worksheet><sheetData><row r="1">)",
                               ' ', std::uint32_t{1} << 31);
    // Changes only the size the entry declares, not the data, so the reader meets more bytes than
    // it was told of. The cases declare 1000 and 4 << 20 = 4194304 bytes, and the message must
    // quote that number.
    if (declaredSize)
        entry.declaredSize = *declaredSize;
    return entry;
}

ZipEntry sheetOfRows(int rows)
{
    std::string sheetData;
    // Rows and cells carry no references, so their position alone places them: row n holds n in
    // column A, and A25000 is expected as 25000.
    for (int row = 1; row <= rows; ++row)
        sheetData += "<row><c><v>" + std::to_string(row) + "</v></c></row>";
    return deflatedEntry("xl/worksheets/sheet1.xml", worksheetXml(sheetData));
}

ZipEntry wrongChecksum(int rows)
{
    ZipEntry entry = sheetOfRows(rows);
    // Flipping one bit guarantees a value other than the right one, while the compressed data
    // stays intact. The cases use 1 row and 100000 rows, so a small and a large part must both
    // report the CRC error.
    entry.crc ^= 1;
    return entry;
}

// A change the directory's checksum does not catch, or not before the stream fails, in a part
// large enough to be inflated by the reader itself rather than by libzip.
template<class Damage>
ZipEntry damagedSheet(Damage damage)
{
    // The damage is done to the finished entry, so the checksum remains that of the undamaged
    // rows. A case with the same 50000 rows and no damage has to read, which ties the failures to
    // the damage.
    ZipEntry entry = sheetOfRows(50000);
    damage(entry);
    return entry;
}

// Each entity holds ten of the one before: a is 10 characters, b 100, c 1000 and d 10000, so the
// three uses would give 30000. The case expects the document type declaration to be refused, so
// the failure does not depend on the expansion.
const std::string kBillionLaughs = R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY a "aaaaaaaaaa">)"
                                   R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
                                   R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]><sst><si><t>&d;&d;&d;</t></si></sst>)";
// The expected message is again about the document type, so the entity is refused for being
// declared, whatever the file it names contains.
const std::string kExternalEntity = R"(<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
                                    R"(<worksheet><sheetData><row><c t="inlineStr"><is><t>&x;</t></is></c></row></sheetData></worksheet>)";

// The cases fill these members by position, so their order matters. The defaults let a failing
// case stop after its message; a case that reads puts nullptr there and goes on with its cells.
struct Case {
    const char* name;
    // A function rather than a string, so the bytes, some of them large, are built when the case
    // runs and not while the table is initialised.
    std::function<std::string()> file;
    const char* failure = nullptr; // part of the ReadError's message; none when the file reads
    std::vector<ExpectedCell> cells = {};
    // Left empty, the used range is not compared; the same goes for empty sheetNames.
    std::string usedRange = "";
    std::vector<std::u16string> sheetNames = {};
    // Optional because 0 is a real index; only an unset value skips the comparison.
    std::optional<std::size_t> activeSheet = {};
    // Compared for every case that reads, so a workbook with the 1904 system has to say so here.
    bool date1904 = false;
};

const Case kCases[] = {
    {"inline and rich text, without furigana",
     [] {
         // The runs of B1 join to "PC- 01 " with the preserved blanks, and the rPh readings are
         // dropped. F1 points to an empty shared string and is expected as empty text, not as an
         // empty cell.
         return zipParts(with(workbookParts(
                                  R"(<row r="1"><c r="A1" t="inlineStr"><is><t>機器</t></is></c>)"
                                  R"(<c r="B1" t="inlineStr"><is><r><t>PC-</t></r><r><rPr><b/></rPr><t xml:space="preserve"> 01 </t></r>)"
                                  R"(<rPh sb="0" eb="2"><t>キキ</t></rPh><phoneticPr fontId="1"/></is></c>)"
                                  R"(<c r="C1" t="s"><v>0</v></c><c r="D1" t="s"><v>1</v></c><c r="E1" t="s"><v>2</v></c>)"
                                  R"(<c r="F1" t="s"><v>3</v></c></row>)"),
                              "xl/sharedStrings.xml",
                              sharedStringsXml({R"(<t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/>)",
                                                R"(<r><t>A</t></r><r><rPr><i/></rPr><t>B</t></r><rPh sb="0" eb="1"><t>エー</t></rPh>)",
                                                "<t>  two\nlines  </t>", "<t/>"})));
     },
     nullptr,
     {textCell("A1", u"機器"), textCell("B1", u"PC- 01 "), textCell("C1", u"東京"), textCell("D1", u"AB"),
      textCell("E1", u"  two\nlines  "), textCell("F1", u"")},
     "A1:F1"},
    {"escaped characters",
     [] {
         // _x005F_ decodes to an underscore, and that underscore must not start a new escape, so
         // B1 ends as the literal _x0041_. Two escapes in a row may form a surrogate pair, as in
         // C1. With too few digits or none that are hexadecimal, the text stays as written.
         return zipParts(with(workbookParts(
                                  R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                                  R"(<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c>)"
                                  R"(<c r="E1" t="inlineStr"><is><t>_x0041_</t></is></c><c r="F1" t="str"><f>"B"</f><v>_x0042__x</v></c></row>)"),
                              "xl/sharedStrings.xml",
                              sharedStringsXml({"<t>Tab_x0009_End</t>", "<t>_x005F_x0041_</t>",
                                                "<t>_xD83D__xDE00_ _x00e9_</t>", "<t>_x12_ _xZZZZ_</t>"})));
     },
     nullptr,
     {textCell("A1", u"Tab\tEnd"), textCell("B1", u"_x0041_"), textCell("C1", u"\U0001F600 é"),
      textCell("D1", u"_x12_ _xZZZZ_"), textCell("E1", u"A"), textCell("F1", u"B_x")}},
    {"rows and cells without references follow the ones before",
     [] {
         // A row without a number is one below the row before, so the last one is row 6 after row
         // 5. A cell without a reference is one to the right: D5 after C5, and A at the start of a
         // row.
         return sheetFile(R"(<row><c><v>1</v></c><c><v>2</v></c></row><row r="5"><c r="C5"><v>3</v></c><c><v>4</v></c></row>)"
                          R"(<row><c><v>5</v></c></row>)");
     },
     nullptr,
     {numberCell("A1", 1), numberCell("B1", 2), numberCell("C5", 3), numberCell("D5", 4), numberCell("A6", 5)},
     "A1:D6"},
    {"each cell type",
     [] {
         // Type d gives a date without a style, with 12:00 as 0.5. For plain numbers the style
         // decides: 1, 2, 4 and 5 make dates here, 3 and 6 do not. Style 99 has to leave D4 a
         // plain 7, and the blanks around -1.5E+3 are ignored.
         return sheetFile(
             R"(<row r="1"><c r="A1" t="d"><v>2024-04-01</v></c><c r="B1" t="d"><v>2024-04-01T18:00:00Z</v></c>)"
             R"(<c r="C1" t="d"><v>1900-02-28</v></c><c r="D1" t="d"><v>1900-03-01</v></c><c r="E1" t="d"><v>12:00</v></c></row>)"
             R"(<row r="2"><c r="A2" t="e"><f>NA()</f><v>#N/A</v></c><c r="B2" t="e"><v>#DIV/0!</v></c>)"
             R"(<c r="C2" t="b"><v>1</v></c><c r="D2" t="b"><v>0</v></c><c r="E2" t="str"><f>"x"&amp;"y"</f><v>xy</v></c></row>)"
             R"(<row r="3"><c r="A3" s="1"><v>45383.25</v></c><c r="B3" s="2"><v>45383</v></c><c r="C3" s="3"><v>2.5</v></c>)"
             R"(<c r="D3"><f>1+1</f><v>2</v></c><c r="E3"><v> -1.5E+3 </v></c></row>)"
             R"(<row r="4"><c r="A4" s="4"><v>45383</v></c><c r="B4" s="5"><v>1.5</v></c><c r="C4" s="6"><v>0.25</v></c>)"
             R"(<c r="D4" s="99"><v>7</v></c></row>)");
     },
     nullptr,
     {dateCell("A1", 45383), dateCell("B1", 45383.75), dateCell("C1", 59), dateCell("D1", 61), dateCell("E1", 0.5),
      errorCell("A2", NA), errorCell("B2", Div0), boolCell("C2", true), boolCell("D2", false), textCell("E2", u"xy"),
      dateCell("A3", 45383.25), dateCell("B3", 45383), numberCell("C3", 2.5), numberCell("D3", 2),
      numberCell("E3", -1500), dateCell("A4", 45383), dateCell("B4", 1.5), numberCell("C4", 0.25), numberCell("D4", 7)},
     "A1:E4"},
    {"1904 date system",
     [] {
         // ISO text is converted with the 1904 count, so 1904-01-02 is 1 and 2024-04-01 is 43921.
         // The styled number in C1 is already a serial and stays 100.
         Parts parts = workbookParts(R"(<row r="1"><c r="A1" t="d"><v>1904-01-02</v></c><c r="B1" t="d"><v>2024-04-01</v></c>)"
                                     R"(<c r="C1" s="1"><v>100</v></c></row>)");
         parts["xl/workbook.xml"] = workbookXml(R"(<workbookPr date1904="true"/><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)");
         return zipParts(parts);
     },
     nullptr, {dateCell("A1", 1), dateCell("B1", 43921), dateCell("C1", 100)}, "A1:C1", {}, {}, true},
    {"used range from values, formats and formulas, not from the dimension",
     [] {
         // B2 counts for its format and E5 for its formula, though neither has a value. A1 without
         // a style, F9 with style 0 and G9 with an empty value do not count, so the range is B2:E5
         // whatever the dimension claims.
         return zipParts(with(workbookParts(""), "xl/worksheets/sheet1.xml",
                              std::string(R"(<worksheet xmlns=")") + kMain + R"("><dimension ref="A1:Z100"/><sheetData>)"
                              R"(<row r="1"><c r="A1"/></row><row r="2" s="3" customFormat="1"><c r="B2" s="3"/></row>)"
                              R"(<row r="3"><c r="C3"><v>7</v></c></row><row r="5"><c r="E5"><f>NOW()</f></c></row>)"
                              R"(<row r="9"><c r="F9" s="0"/><c r="G9"><v></v></c></row></sheetData></worksheet>)"));
     },
     nullptr, {emptyCell("A1"), emptyCell("B2"), numberCell("C3", 7), emptyCell("E5")}, "B2:E5"},
    {"a formatted empty row below the data stretches the rows, not the columns",
     [] {
         // Row 300 has a format but no cell, so it moves the last row from 2 to 300 and leaves the
         // columns at B to C.
         return sheetFile(R"(<row r="2"><c r="B2"><v>1</v></c><c r="C2"><v>2</v></c></row>)"
                          R"(<row r="300" s="3" customFormat="1"/>)");
     },
     nullptr, {numberCell("B2", 1), emptyCell("B300")}, "B2:C300"},
    {"hidden formatted rows count, rows with a style but no custom format do not",
     [] {
         // Rows 1 and 7 count although hidden, and B3 supplies the only column, hence B1:B7. Row 9
         // has a style without customFormat and row 10 has customFormat="0", so neither stretches
         // the range.
         return sheetFile(R"(<row r="1" s="3" customFormat="true" hidden="1"/><row r="3"><c r="B3"><v>1</v></c></row>)"
                          R"(<row r="7" s="4" customFormat="1" hidden="1" ht="0"><c r="B7" s="0"/></row>)"
                          R"(<row r="9" s="3"/><row r="10" customFormat="0"/>)");
     },
     nullptr, {numberCell("B3", 1)}, "B1:B7"},
    {"formatted rows on a sheet without a used cell leave A1",
     [] { return sheetFile(R"(<row r="4" s="3" customFormat="1"/><row r="8" s="3" customFormat="1"/>)"); },
     nullptr, {emptyCell("A1")}, "A1"},
    {"an active dialog sheet is read as a worksheet",
     [] {
         return zipParts(activeSecondSheetOfType("dialogsheet", "dialogsheets/sheet1.xml",
                                                 worksheetXml(R"(<row r="2"><c r="C2"><v>5</v></c></row>)")));
     },
     nullptr, {numberCell("C2", 5)}, "C2", {u"First", u"Second"}, 1},
    {"rows out of order and a cell given twice",
     [] { return sheetFile(R"(<row r="3"><c r="A3"><v>3</v></c></row><row r="1"><c r="A1"><v>1</v></c><c r="A1"><v>9</v></c></row>)"); },
     nullptr, {numberCell("A1", 9), emptyCell("A2"), numberCell("A3", 3)}, "A1:A3"},
    {"a cell repeated out of order keeps its last value",
     [] {
         // The second row 1 continues the first one instead of replacing it: A1 and B1 keep 3 and
         // 4, the last values given, and C1 is added with 7.
         return sheetFile(R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="A1"><v>3</v></c><c r="B1"><v>4</v></c></row>)"
                          R"(<row r="2"><c r="A2"><v>5</v></c></row><row r="1"><c r="C1"><v>6</v></c><c r="C1"><v>7</v></c></row>)");
     },
     nullptr, {numberCell("A1", 3), numberCell("B1", 4), numberCell("A2", 5), numberCell("C1", 7)}, "A1:C2"},
    {"many cells backwards, each given twice",
     [] {
         std::string rows;
         // The second pass adds 1 to each value, so A2500 must be 2501 and not the 2500 of the
         // first pass. The rows run from 5000 down to 1, which makes nearly every one arrive out
         // of order.
         for (int pass = 0; pass < 2; ++pass) {
             for (int row = 5000; row >= 1; --row)
                 rows += "<row r=\"" + std::to_string(row) + "\"><c><v>" + std::to_string(row + pass) + "</v></c></row>";
         }
         return sheetFile(rows);
     },
     nullptr, {numberCell("A1", 2), numberCell("A2500", 2501), numberCell("A5000", 5001)}, "A1:A5000"},
    {"namespace prefixes", [] { return zipParts(prefixedParts()); }, nullptr,
     {textCell("A2", u"geteilt"), textCell("B2", u"eigen")}, "A2:B2", {u"Daten"}, 0, true},
    {"absolute and relative targets, active hidden second sheet", [] { return zipParts(relocatedParts()); }, nullptr,
     {textCell("B3", u"found"), emptyCell("A1")}, "B3", {u"First", u"Second"}, 1},
    {"strict namespaces", [] { return zipParts(strictParts()); }, nullptr,
     {textCell("A1", u"strict"), dateCell("B1", 45383)}, "A1:B1", {u"Strict"}, 0},
    {"an active tab beyond the sheets is the first",
     [] {
         Parts parts = workbookParts(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
         // Index 7 does not exist among two sheets, so the reader falls back to index 0 and reads
         // First.
         parts["xl/workbook.xml"] = twoSheets(R"(activeTab="7")");
         return zipParts(parts);
     },
     nullptr, {numberCell("A1", 1)}, "A1", {u"First", u"Second"}, 0},
    {"no shared strings or styles",
     [] {
         // Style 1 makes a date in other cases; with the styles part gone, nothing says so and A2
         // is the number 5.
         Parts parts = without(workbookParts(R"(<row r="2"><c r="A2" s="1"><v>5</v></c></row>)"), "xl/styles.xml");
         return zipParts(parts);
     },
     nullptr, {numberCell("A2", 5)}, "A2"},
    {"a large shared string table read beside a sheet as large",
     [] {
         std::string rows;
         // The strings are used in reverse: row i refers to index 60000 - i, so A1 takes 59999,
         // PC-159999, and A60000 takes 0, PC-100000. A mix-up in the order of the table would show
         // in both.
         for (int i = 1; i <= 60000; ++i) {
             const std::string n = std::to_string(i);
             rows += R"(<row r=")" + n + R"(" spans="1:2"><c r="A)" + n + R"(" t="s"><v>)" + std::to_string(60000 - i) +
                     R"(</v></c><c r="B)" + n + R"("><v>)" + n + "</v></c></row>";
         }
         return zipParts(with(workbookParts(rows), "xl/sharedStrings.xml", sharedStringsXml(manySharedStrings())));
     },
     nullptr, {textCell("A1", u"PC-159999"), numberCell("B1", 1), textCell("A60000", u"PC-100000")}, "A1:B60000"},
    {"a large shared string table read after a sheet that uses little of it",
     [] {
         // Only the last and the first string are used, in that order, with an inline text between
         // them that must keep its own place.
         return zipParts(with(workbookParts(R"(<row r="1"><c r="A1" t="s"><v>59999</v></c>)"
                                            R"(<c r="B1" t="inlineStr"><is><t>own</t></is></c><c r="C1" t="s"><v>0</v></c></row>)"),
                              "xl/sharedStrings.xml", sharedStringsXml(manySharedStrings())));
     },
     nullptr, {textCell("A1", u"PC-159999"), textCell("B1", u"own"), textCell("C1", u"PC-100000")}, "A1:C1"},

    {"an active chart sheet",
     [] {
         return zipParts(activeSecondSheetOfType("chartsheet", "chartsheets/sheet1.xml",
                                                 std::string("<chartsheet xmlns=\"") + kMain + "\"><drawing/></chartsheet>"));
     },
     "The active sheet \"Second\" is not a worksheet"},
    {"not a zip archive", [] { return std::string("just text, no zip"); }, "not a zip archive"},
    {"compound document", [] { return std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(600, '\0'); },
     "compound document"},
    {"truncated", [] { return truncated(sheetFile(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")); }, "truncated"},
    {"empty file", [] { return std::string(); }, "empty"},
    {"part fails its checksum", [] { return withSheetEntry(wrongChecksum(1)); }, "is damaged: CRC error"},
    {"large part fails its checksum", [] { return withSheetEntry(wrongChecksum(100000)); }, "is damaged: CRC error"},
    {"a large part, inflated by the reader", [] { return withSheetEntry(sheetOfRows(50000)); }, nullptr,
     {numberCell("A1", 1), numberCell("A25000", 25000), numberCell("A50000", 50000)}, "A1:A50000"},
    {"compressed data of a reserved block type",
     [] { return withSheetEntry(damagedSheet([](ZipEntry& e) { e.deflated[0] = '\xFF'; })); },
     "is damaged: Compressed data invalid"},
    {"compressed data cut short",
     [] { return withSheetEntry(damagedSheet([](ZipEntry& e) { e.deflated.resize(e.deflated.size() / 2); })); },
     "is damaged: Premature end of file"},
    {"a part shorter than its directory says",
     [] { return withSheetEntry(damagedSheet([](ZipEntry& e) { e.declaredSize += 1; })); },
     "is damaged: Zip archive inconsistent"},
    {"zip bomb of 2 GiB", [] { return withSheetEntry(bomb()); }, "is too large"},
    {"zip bomb declaring a small size", [] { return withSheetEntry(bomb(1000)); }, "more than the 1000 bytes"},
    {"large zip bomb declaring a smaller size", [] { return withSheetEntry(bomb(4 << 20)); },
     "more than the 4194304 bytes"},
    {"entity expansion", [] { return zipParts(with(workbookParts(""), "xl/sharedStrings.xml", kBillionLaughs)); },
     "declares a document type"},
    {"external entity", [] { return zipParts(with(workbookParts(""), "xl/worksheets/sheet1.xml", kExternalEntity)); },
     "declares a document type"},
    {"column beyond XFD", [] { return sheetFile(R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"); }, "outside the sheet"},
    {"row beyond 1048576 in a reference", [] { return sheetFile(R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)"); },
     "outside the sheet"},
    {"row beyond 1048576", [] { return sheetFile(R"(<row r="1048577"><c><v>1</v></c></row>)"); }, "outside the sheet"},
    {"counted column beyond XFD", [] { return sheetFile(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)"); },
     "beyond the sheet's 16384 columns"},
    {"malformed reference", [] { return sheetFile(R"(<row r="1"><c r="1A"><v>1</v></c></row>)"); }, "invalid reference"},
    {"missing sheet part", [] { return zipParts(without(workbookParts(""), "xl/worksheets/sheet1.xml")); },
     "lacks its part xl/worksheets/sheet1.xml"},
    {"sheet without a relationship",
     [] { return zipParts(with(workbookParts(""), "xl/workbook.xml", workbookXml(R"(<sheets><sheet name="S" sheetId="1" r:id="rId9"/></sheets>)"))); },
     "does not say where the part of its sheet \"S\" is"},
    {"no sheets", [] { return zipParts(with(workbookParts(""), "xl/workbook.xml", workbookXml("<sheets/>"))); },
     "no sheets"},
    {"a word processing document",
     [] {
         // The package relationship has the same type as in a workbook, so it is the main part
         // itself that has to give the document away.
         return zipParts({{"_rels/.rels", relationshipsXml("", kTransitionalTypes, {{"rId1", "officeDocument", "word/document.xml"}})},
                          {"word/document.xml", "<w:document xmlns:w=\"urn:w\"><w:body/></w:document>"}});
     },
     "not a workbook"},
    {"no package relationships", [] { return zipParts(without(workbookParts(""), "_rels/.rels")); },
     "not an Office Open XML workbook"},
    {"malformed XML", [] { return zipParts(with(workbookParts(""), "xl/worksheets/sheet1.xml", "<worksheet><sheetData>")); },
     "is not well-formed XML"},
    {"shared string beyond the table",
     [] {
         // A1 refers to a string that exists, so the message must name B1, the cell at fault. One
         // item means that 0 is the only valid index.
         return zipParts(with(workbookParts(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>5</v></c></row>)"),
                              "xl/sharedStrings.xml", sharedStringsXml({"<t>only</t>"})));
     },
     "cell B1 refers to shared string 5, beyond the table of 1"},
    {"a large shared string table that breaks off",
     [] {
         std::string strings = sharedStringsXml(manySharedStrings());
         // Cuts only the end of the table, far behind string 0, the one A1 needs. The break must
         // be reported even though no cell depends on what is lost.
         strings.resize(strings.size() - 10);
         return zipParts(with(workbookParts(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"), "xl/sharedStrings.xml", strings));
     },
     "The part xl/sharedStrings.xml is not well-formed XML"},
    {"shared string without a table", [] { return sheetFile(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"); },
     "beyond the table of 0"},
    {"invalid number", [] { return sheetFile(R"(<row r="1"><c r="A1"><v>12abc</v></c></row>)"); }, "invalid number"},
    {"invalid date", [] { return sheetFile(R"(<row r="1"><c r="A1" t="d"><v>2023-02-29</v></c></row>)"); }, "invalid date"},
    {"unknown cell type", [] { return sheetFile(R"(<row r="1"><c r="A1" t="q"><v>1</v></c></row>)"); }, "unknown type"},
    {"nesting too deep", [] { return sheetFile(nested(300)); }, "deeper than 256 levels"},
    {"overlong text",
     [] {
         // The text has 1048577 characters, one more than 1 << 20, and A1 uses it, so the reader
         // must refuse it.
         return zipParts(with(workbookParts(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"), "xl/sharedStrings.xml",
                              sharedStringsXml({"<t>" + std::string((1 << 20) + 1, 'x') + "</t>"})));
     },
     "text longer than"},
    {"an overlong shared string no cell uses is only counted",
     [] {
         // The same overlong text sits at index 0, but A1 refers to index 1. The unused item must
         // still be counted, or "kept" would be found at the wrong index.
         return zipParts(with(workbookParts(R"(<row r="1"><c r="A1" t="s"><v>1</v></c></row>)"), "xl/sharedStrings.xml",
                              sharedStringsXml({"<t>" + std::string((1 << 20) + 1, 'x') + "</t>", "<t>kept</t>"})));
     },
     nullptr, {textCell("A1", u"kept")}, "A1"},
    {"endless tag", [] { return sheetFile("<row r=\"1\" note=\"" + std::string(3 << 20, 'x') + "\"/>"); },
     "tag or comment longer than"},
};

// Takes the read as a function so that it runs inside the try below. Only a ReadError counts as
// the expected failure; an exception of another type leaves this function and fails the test.
void expectOutcome(const Case& c, const std::function<sheets::Workbook()>& read)
{
    if (c.failure) {
        try {
            read();
            // Reached only when the read did not throw. The failure is recorded without an
            // exception of its own, so the handler below does not see it.
            ADD_FAILURE() << "read without a failure";
        } catch (const sheets::ReadError& error) {
            // The message need only contain the expected piece, so the wording around it may
            // change without touching the table.
            EXPECT_NE(std::string(error.what()).find(c.failure), std::string::npos) << error.what();
        }
        return;
    }
    const sheets::Workbook workbook = read();
    // Used range, sheet names and active sheet are compared only where the case states them; the
    // date system and the cells are checked in any case.
    if (!c.usedRange.empty()) {
        EXPECT_EQ(workbook.active.usedRange(), range(c.usedRange));
    }
    if (!c.sheetNames.empty()) {
        EXPECT_EQ(workbook.sheetNames, c.sheetNames);
    }
    if (c.activeSheet) {
        EXPECT_EQ(workbook.activeSheet, *c.activeSheet);
    }
    EXPECT_EQ(workbook.date1904, c.date1904);
    expectCells(workbook, c.cells);
}

} // namespace

TEST(XlsxHandMade, ReadsOrFailsClearly)
{
    testing_support::TempDir folder;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Built once, so the three reads below get identical bytes and a difference between them
        // comes from the way of reading.
        const std::string file = c.file();
        {
            SCOPED_TRACE("from memory");
            expectOutcome(c, [&] { return sheets::readXlsxBuffer(file.data(), file.size()); });
        }
        {
            SCOPED_TRACE("from a file");
            const auto path = folder.file("case.xlsx");
            // The stream is a temporary, destroyed at the end of this statement, which flushes and
            // closes the file before it is read. The name is reused for each case, so the old
            // content is truncated.
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));
            expectOutcome(c, [&] { return sheets::readXlsx(path.string()); });
        }
        {
            SCOPED_TRACE("with the sheet cut before every row");
            // The last argument makes the reader divide the sheet as finely as it can, before each
            // row. Rows without numbers, repeated cells and failures must come out just as in the
            // undivided read.
            expectOutcome(c, [&] { return sheets::readXlsxBuffer(file.data(), file.size(), 1); });
        }
    }
}

TEST(XlsxHandMade, NamesTheSystemsReasonForAFileThatCannotBeOpened)
{
    testing_support::TempDir folder;
    // The first path lies in the fresh folder and is never created; the second is the folder
    // itself, which exists but is no file, so the reader has to give its own reason there.
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {folder.file("missing.xlsx").string(), "No such file or directory"},
        {folder.path().string(), "it is not a regular file"},
    };
    for (const auto& c : cases) {
        try {
            sheets::readXlsx(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const sheets::ReadError& error) {
            // The path must stand directly before the reason, joined by a colon and a blank, so
            // that the user learns which file is meant.
            EXPECT_NE(std::string(error.what()).find(c.path + ": " + c.message), std::string::npos) << error.what();
        }
    }
}
