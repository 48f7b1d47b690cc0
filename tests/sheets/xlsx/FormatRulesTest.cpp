// The rules behind dates and part names, case by case.

#include "platform/sheets/xlsx/IsoDate.h"
#include "platform/sheets/xlsx/Relationships.h"

#include <gtest/gtest.h>

#include <optional>

using namespace sheets::xlsx;

// Runs two tables of literal cases against the reader's helpers, one turning ISO date text into
// serial numbers, the other resolving relationship targets to part names. No workbook is opened
// here. A missing serial or an empty part name stands for input the helpers refuse, so the
// refusals sit in the same tables as the results.
TEST(XlsxFormatRules, IsoDatesAsSerialNumbers)
{
    // Day 0 of the 1904 count is day 1462 of the 1900 count, so 2024-04-01 gives 45383 or 45383 -
    // 1462 = 43921. A zone offset leaves the clock time as written, 06:00+09:00 still giving .25,
    // and hour 24 rolls over to the next day, 45384.
    const struct {
        const char* text;
        bool date1904;
        std::optional<double> serial;
    } cases[] = {
        {"1900-01-01", false, 1},
        {"1900-02-28", false, 59},
        {"1900-02-29", false, 60}, // the day the 1900 system counts though it never was
        {"1900-03-01", false, 61},
        {"2024-04-01", false, 45383},
        {"2024-04-01T06:00:00", false, 45383.25},
        {"2024-04-01T06:00", false, 45383.25},
        {"2024-04-01T06:00:00.5", false, 45383.25 + 0.5 / 86400},
        {"2024-04-01T06:00:00Z", false, 45383.25},
        {"2024-04-01T06:00:00+09:00", false, 45383.25},
        {"2024-04-01T24:00:00", false, 45384},
        {" 2024-04-01 ", false, 45383},
        {"18:00:00", false, 0.75},
        {"T18:00", false, 0.75},
        {"1904-01-01", true, 0},
        {"2024-04-01", true, 45383 - 1462},
        {"1900-02-29", true, std::nullopt},
        {"2023-02-29", false, std::nullopt},
        {"2024-13-01", false, std::nullopt},
        {"2024-04-31", false, std::nullopt},
        {"2024-4-1", false, std::nullopt},
        {"2024-04-01T25:00:00", false, std::nullopt},
        {"2024-04-01T10:60", false, std::nullopt},
        {"2024-04-01T10:00:00.", false, std::nullopt},
        {"2024-04-01 10:00", false, std::nullopt},
        {"2024-04-01T10:00:00+25:00", false, std::nullopt},
        {"", false, std::nullopt},
        {"yesterday", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto serial = isoDateSerial(c.text, c.date1904);
        // Ends the test when just one side has a serial, so neither optional is dereferenced while
        // empty below.
        ASSERT_EQ(serial.has_value(), c.serial.has_value()) << c.text;
        if (serial) {
            EXPECT_DOUBLE_EQ(*serial, *c.serial) << c.text;
        }
    }
}

TEST(XlsxFormatRules, RelationshipTargetsAsPartNames)
{
    // A relative target starts from the folder of the source part: from xl/workbook.xml,
    // ../other/sheet.xml leaves xl and gives other/sheet.xml. One more .. would climb above the
    // package root, which gives the empty name.
    const struct {
        const char* source;
        const char* target;
        const char* part;
    } cases[] = {
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"", "/xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "./worksheets/../worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "../other/sheet.xml", "other/sheet.xml"},
        {"a/b/c.xml", "../../d.xml", "d.xml"},
        {"xl/workbook.xml", "../../outside.xml", ""},
        {"", "../outside.xml", ""},
        {"xl/workbook.xml", "worksheets//sheet1.xml", "xl/worksheets/sheet1.xml"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePartName(c.source, c.target), c.part) << c.source << " + " << c.target;

    // The empty source stands for the package itself. For a part, _rels goes between its folder
    // and its file name, and .rels is appended.
    EXPECT_EQ(relationshipsPartName(""), "_rels/.rels");
    EXPECT_EQ(relationshipsPartName("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(relationshipsPartName("main.xml"), "_rels/main.xml.rels");
}
