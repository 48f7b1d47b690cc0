// Generated workbooks, each showing one way a .xls file stores what the register reads.

#include "platform/sheets/xls/XlsReader.h"
#include "tests/sheets/xls/EncryptedWorkbooks.h"
#include "tests/sheets/xls/LegacyStreams.h"
#include "tests/support/xls/XlsBook.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace testing_support::xls;
using sheets::CellKind;
using sheets::CellRange;

// One cell a fixture promises. kind decides which value field counts: the test's switch compares
// only the field that belongs to the kind, so the others may keep their defaults.
struct ExpectedCell {
    std::uint32_t row, column;
    CellKind kind;
    // Also carries the serial of a Date cell, which is compared in the same way as a plain number.
    double number = 0;
    std::u16string text;
    bool boolean = false;
    std::uint8_t error = 0;
};

// Leaves the value fields at their defaults. The helpers below start from it and fill in the one
// field that matches their kind, so kind and value cannot drift apart.
ExpectedCell cellOf(std::uint32_t row, std::uint32_t column, CellKind kind)
{
    ExpectedCell cell{};
    cell.row = row;
    cell.column = column;
    cell.kind = kind;
    return cell;
}
ExpectedCell text(std::uint32_t row, std::uint32_t column, std::u16string value)
{
    ExpectedCell cell = cellOf(row, column, CellKind::Text);
    cell.text = std::move(value);
    return cell;
}
ExpectedCell number(std::uint32_t row, std::uint32_t column, double value)
{
    ExpectedCell cell = cellOf(row, column, CellKind::Number);
    cell.number = value;
    return cell;
}
// The serial is expected just as the file stores it, fraction included; it is not turned into a
// calendar date.
ExpectedCell date(std::uint32_t row, std::uint32_t column, double serial)
{
    ExpectedCell cell = cellOf(row, column, CellKind::Date);
    cell.number = serial;
    return cell;
}
ExpectedCell boolean(std::uint32_t row, std::uint32_t column, bool value)
{
    ExpectedCell cell = cellOf(row, column, CellKind::Bool);
    cell.boolean = value;
    return cell;
}
ExpectedCell error(std::uint32_t row, std::uint32_t column, std::uint8_t code)
{
    ExpectedCell cell = cellOf(row, column, CellKind::Error);
    cell.error = code;
    return cell;
}
// Only the kind is checked for such a cell, so this also serves for positions outside the used
// range, as with row 62 of a sheet that ends at row 61.
ExpectedCell empty(std::uint32_t row, std::uint32_t column)
{
    return cellOf(row, column, CellKind::Empty);
}

// One generated or stored workbook and what reading it must give. cells is a sample, not the whole
// content, so a cell that matters has to be listed to be checked.
struct Fixture {
    const char* name;
    // A function instead of bytes, so the workbook is built when its own test runs. A writer that
    // throws then fails that one test and does not disturb the registration of the others.
    std::function<std::vector<std::uint8_t>()> file;
    std::vector<std::u16string> sheetNames;
    // Counts from 0 within sheetNames, which holds worksheets only. It can therefore differ from
    // the active tab stored in the file, where chart tabs count too.
    std::size_t activeSheet;
    // First row, first column, last row, last column, all counted from 1. A sheet with nothing in
    // it and a sheet with only A1 are both written as CellRange{} below.
    CellRange usedRange;
    std::vector<ExpectedCell> cells;
    bool date1904 = false;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Fixture. Without it a failure would print the parameter as raw bytes.
void PrintTo(const Fixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

std::u16string repeated(std::u16string_view unit, std::size_t times)
{
    std::u16string out;
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Texts long enough to cross the CONTINUE records of a 64-byte record limit at varied
// places: 8-bit, UTF-16, and both mixed in either order, so that the width changes at a split.
std::vector<std::u16string> continuedTexts()
{
    std::vector<std::u16string> texts;
    // Eight rounds of four texts make 32, which is where the last row of the expected range 1,1 to
    // 32,1 comes from. Changing either count means changing that range.
    for (std::size_t i = 0; i < 8; ++i) {
        // Lengths run from 13 to 90 characters in steps of 11. As 11 does not divide 64, the ends
        // fall at shifting distances from the record limit.
        texts.push_back(u"ID-" + repeated(u"x", 10 + 11 * i));
        // From 12 to 110 UTF-16 units, so 24 to 220 bytes: the shortest can fit in one record of
        // 64 bytes and the longest cannot.
        texts.push_back(u"機材" + repeated(u"番号", 5 + 7 * i));
        texts.push_back(repeated(u"abc", 20 + i) + repeated(u"日本", 20));
        texts.push_back(repeated(u"日本", 20 + i) + repeated(u"abc", 20));
    }
    return texts;
}

// configure runs before the sheet is added and filled, so book-wide settings such as the record
// limit are in place from the start.
std::vector<std::uint8_t> oneSheet(const std::function<void(XlsSheet&)>& fill,
                                   const std::function<void(XlsBook&)>& configure = {})
{
    XlsBook book;
    // Calling an empty std::function throws std::bad_function_call, so the default argument has to
    // be tested for first.
    if (configure)
        configure(book);
    fill(book.addSheet(u"Register"));
    return book.fileBytes();
}

// A1 differs between the two sheets, so the cell read shows which one the reader took for active.
// Tabs count from 0: 1 is the second sheet, and 9 lies past the end, for which the first is
// expected.
std::vector<std::uint8_t> twoSheets(std::uint16_t activeTab, bool secondHidden)
{
    XlsBook book;
    book.addSheet(u"First").set(1, 1, u"one");
    book.addSheet(u"Second", secondHidden).set(1, 1, u"two");
    book.setActiveTab(activeTab);
    return book.fileBytes();
}

// What xls_fixtures::encryptedRegister holds.
std::vector<ExpectedCell> encryptedRegisterCells()
{
    // Samples from the start, the middle and the end. Row 61 is the last one in the expected
    // range, and row 62 shows that nothing is read beyond it.
    return {text(1, 1, u"機材番号"), text(2, 1, u"PC-001"), number(2, 2, 12), text(31, 1, u"PC-030"),
            text(61, 1, u"PC-060"), empty(62, 1)};
}

// What the encrypted .xlsx fixtures hold, packages made by hand and encrypted by officecrypto-tool.
std::vector<ExpectedCell> encryptedPackageCells()
{
    return {text(1, 1, u"機材番号"), text(2, 1, u"PC-01"), number(2, 2, 12), text(3, 1, u"PC-02")};
}

// Runs while the tests are being registered. Each name becomes part of a test name, so it must be
// unique and made of letters, digits and underscores only.
std::vector<Fixture> fixtures()
{
    const std::vector<std::u16string> texts = continuedTexts();
    std::vector<ExpectedCell> continuedCells;
    // Rows count from 1, so text i stands in row i + 1, just as the first fixture writes it.
    for (std::size_t i = 0; i < texts.size(); ++i)
        continuedCells.push_back(text(static_cast<std::uint32_t>(i + 1), 1, texts[i]));
    // 80 wide characters and 60 narrow ones. The wide part alone takes 160 bytes, so under the
    // limit of 100 set for its fixture the result cannot fit in one record.
    const std::u16string longResult = repeated(u"貸出", 40) + repeated(u"ab", 60);

    return {
        {"sharedStringsAcrossContinueRecords",
         [texts] {
             // texts is captured by copy because this lambda runs long after fixtures() has
             // returned. The inner one may capture by reference, since oneSheet calls it before
             // returning.
             return oneSheet(
                 [&](XlsSheet& sheet) {
                     for (std::size_t i = 0; i < texts.size(); ++i)
                         sheet.set(static_cast<std::uint32_t>(i + 1), 1, texts[i]);
                 },
                 [](XlsBook& book) { book.setRecordLimit(64); });
         },
         {u"Register"}, 0, CellRange{1, 1, 32, 1}, continuedCells},
        {"richTextRunsAndPhoneticDataSkipped",
         [] {
             return oneSheet(
                 [](XlsSheet& sheet) {
                     sheet.set(1, 1, XlsRichText{u"機材-" + repeated(u"a", 50), 7, 90});
                     sheet.set(2, 1, XlsRichText{u"ふりがな", 0, 200});
                     // A plain string after the two decorated ones comes out right only if the
                     // reader skipped exactly their extra data, no more and no less.
                     sheet.set(3, 1, u"after");
                 },
                 [](XlsBook& book) { book.setRecordLimit(40); });
         },
         {u"Register"}, 0, CellRange{1, 1, 3, 1},
         {text(1, 1, u"機材-" + repeated(u"a", 50)), text(2, 1, u"ふりがな"), text(3, 1, u"after")}},
        {"inlineLabels",
         [] {
             // The empty string in row 2, column 2 must come back as a Text cell holding nothing,
             // which is not the same as an Empty cell.
             return oneSheet([](XlsSheet& sheet) { sheet.set(1, 1, u"ID").set(2, 1, u"機材-01").set(2, 2, u""); },
                             [](XlsBook& book) { book.setInlineStrings(true); });
         },
         {u"Register"}, 0, CellRange{1, 1, 2, 2}, {text(1, 1, u"ID"), text(2, 1, u"機材-01"), text(2, 2, u"")}},
        {"numbersInEveryForm",
         [] {
             return oneSheet([](XlsSheet& sheet) {
                 // These values fit the packed 30-bit RK form of .xls in different ways:
                 // -536870912 is -2^29, the lowest integer it can hold, 12.34 fits as 1234 divided
                 // by 100, and 2.5 needs only the top bits of a double.
                 sheet.set(1, 1, 7.0).set(2, 1, -536870912.0).set(3, 1, 2.5).set(4, 1, 12.34);
                 // Neither value fits the packed form: 0.1 + 0.2 is not exactly 0.3 and uses the
                 // lowest bits of the double, so all eight bytes must survive.
                 sheet.set(5, 1, 0.1 + 0.2).set(6, 1, 1e300);
                 sheet.set(7, 1, 1.0).set(7, 2, 2.0).set(7, 3, 0.75); // MULRK
             });
         },
         {u"Register"}, 0, CellRange{1, 1, 7, 3},
         {number(1, 1, 7), number(2, 1, -536870912.0), number(3, 1, 2.5), number(4, 1, 12.34),
          number(5, 1, 0.1 + 0.2), number(6, 1, 1e300), number(7, 1, 1), number(7, 2, 2), number(7, 3, 0.75)}},
        {"errorsAndBooleans",
         [] {
             return oneSheet([](XlsSheet& sheet) {
                 sheet.set(1, 1, XlsError{sheets::errors::NA}).set(2, 1, XlsError{sheets::errors::Div0});
                 sheet.set(3, 1, true).set(4, 1, false);
                 // The error here is the cached result of a formula, while rows 1 and 2 hold
                 // errors as plain cells; both have to read alike.
                 sheet.setFormula(5, 1, XlsError{sheets::errors::Ref});
             });
         },
         {u"Register"}, 0, CellRange{1, 1, 5, 1},
         {error(1, 1, sheets::errors::NA), error(2, 1, sheets::errors::Div0), boolean(3, 1, true),
          boolean(4, 1, false), error(5, 1, sheets::errors::Ref)}},
        {"dates1900",
         [] {
             return oneSheet([](XlsSheet& sheet) {
                 sheet.set(1, 1, XlsDate{45000}).set(2, 1, XlsDate{45000.75}).set(3, 1, XlsDate{45000.123456});
                 // 45000 without a date format has to stay a Number although row 1 holds the same
                 // value as a Date: the format decides, not the value. Row 5 checks the same for a
                 // formula's result.
                 sheet.set(4, 1, 45000.0).setFormula(5, 1, XlsDate{45001});
             });
         },
         {u"Register"}, 0, CellRange{1, 1, 5, 1},
         {date(1, 1, 45000), date(2, 1, 45000.75), date(3, 1, 45000.123456), number(4, 1, 45000),
          date(5, 1, 45001)}},
        {"dates1904",
         [] {
             // The serial is still expected as 1000. The reader reports the 1904 date system
             // through the workbook's flag and does not shift the number.
             return oneSheet([](XlsSheet& sheet) { sheet.set(1, 1, XlsDate{1000}); },
                             [](XlsBook& book) { book.setDate1904(true); });
         },
         {u"Register"}, 0, CellRange{1, 1, 1, 1}, {date(1, 1, 1000)}, true},
        {"activeSecondSheet", [] { return twoSheets(1, false); }, {u"First", u"Second"}, 1, CellRange{},
         {text(1, 1, u"two")}},
        {"hiddenActiveSheet", [] { return twoSheets(1, true); }, {u"First", u"Second"}, 1, CellRange{},
         {text(1, 1, u"two")}},
        {"activeTabPastTheLastIsTheFirst", [] { return twoSheets(9, false); }, {u"First", u"Second"}, 0,
         CellRange{}, {text(1, 1, u"one")}},
        {"chartTabsCountInTheActiveTab",
         [] {
             XlsBook book;
             book.addChart(u"Chart1");
             book.addSheet(u"Data").set(1, 1, u"data");
             book.addChart(u"Chart2");
             book.addSheet(u"Last").set(1, 1, u"last");
             // The tabs are Chart1 0, Data 1, Chart2 2 and Last 3. Without the charts, Last is
             // entry 1 of the sheet names, which is the active sheet expected.
             book.setActiveTab(3);
             return book.fileBytes();
         },
         {u"Data", u"Last"}, 1, CellRange{}, {text(1, 1, u"last")}},
        {"usedRangeBelowFirstRow",
         [] { return oneSheet([](XlsSheet& sheet) { sheet.set(5, 3, u"x").set(9, 5, 1.0); }); },
         {u"Register"}, 0, CellRange{5, 3, 9, 5}, {empty(1, 1), text(5, 3, u"x"), number(9, 5, 1)}},
        {"formattedBlanksWidenUsedRange",
         [] {
             return oneSheet([](XlsSheet& sheet) {
                 // The blank in row 6 stretches the range down and the run in row 3 stretches it
                 // right to column 8, giving 1,1 to 6,8. The blanks themselves still read as
                 // Empty.
                 sheet.set(1, 1, u"ID").set(2, 1, u"x").set(6, 4, XlsBlank{});
                 sheet.set(3, 6, XlsBlank{}).set(3, 7, XlsBlank{}).set(3, 8, XlsBlank{}); // MULBLANK
             });
         },
         {u"Register"}, 0, CellRange{1, 1, 6, 8}, {text(1, 1, u"ID"), empty(6, 4), empty(3, 7)}},
        {"formattedEmptyRowBelowTheDataStretchesTheRows",
         [] { return oneSheet([](XlsSheet& sheet) { sheet.set(2, 2, u"ID").set(2, 3, 1.0).setRow(300, true); }); },
         {u"Register"}, 0, CellRange{2, 2, 300, 3}, {text(2, 2, u"ID"), empty(300, 2)}},
        {"hiddenFormattedRowsCountPlainRowsDoNot",
         [] {
             return oneSheet([](XlsSheet& sheet) {
                 // Only row 3 has a cell. The formatted rows 1 and 7 stretch the range to rows 1
                 // to 7 although hidden; rows 9 and 10 carry no format and do not count. Rows
                 // never widen the columns, so column 2 stays alone.
                 sheet.set(3, 2, 1.0).setRow(1, true, true).setRow(7, true, true).setRow(9, false).setRow(10, false, true);
             });
         },
         {u"Register"}, 0, CellRange{1, 2, 7, 2}, {number(3, 2, 1)}},
        {"formattedRowsWithoutUsedCellsLeaveA1",
         [] { return oneSheet([](XlsSheet& sheet) { sheet.setRow(4, true).setRow(8, true); }); }, {u"Register"}, 0,
         CellRange{}, {empty(1, 1)}},
        {"emptySheet", [] { return oneSheet([](XlsSheet&) {}); }, {u"Register"}, 0, CellRange{}, {empty(1, 1)}},
        {"formulaCachedResults",
         [longResult] {
             return oneSheet(
                 [&](XlsSheet& sheet) {
                     sheet.setFormula(1, 1, 3.0).setFormula(2, 1, u"機材-001").setFormula(3, 1, true);
                     // The empty string in row 5 is a result like any other and must read as Text,
                     // not as Empty.
                     sheet.setFormula(4, 1, XlsError{sheets::errors::NA}).setFormula(5, 1, u"");
                     sheet.setFormula(6, 1, longResult);
                 },
                 [](XlsBook& book) { book.setRecordLimit(100); });
         },
         {u"Register"}, 0, CellRange{1, 1, 6, 1},
         {number(1, 1, 3), text(2, 1, u"機材-001"), boolean(3, 1, true), error(4, 1, sheets::errors::NA),
          text(5, 1, u""), text(6, 1, longResult)}},
        {"biff5InCodePage932", xls_fixtures::biff5Workbook, {u"表紙", u"名簿"}, 1, CellRange{1, 1, 8, 4},
         {text(1, 1, u"機材番号"), date(2, 1, 30000), date(3, 1, 40000), number(4, 1, 1234.5), text(5, 1, u"貸出中"),
          text(6, 1, u"ｶﾅ"), empty(7, 1)}},
        {"defaultPasswordRc4CryptoApi", [] { return xls_fixtures::dataFile("xls/encrypted_rc4_cryptoapi.xls"); },
         {u"台帳", u"Notes"}, 0, CellRange{1, 1, 61, 2}, encryptedRegisterCells()},
        {"defaultPasswordRc4", [] { return xls_fixtures::dataFile("xls/encrypted_rc4.xls"); }, {u"台帳", u"Notes"}, 0,
         CellRange{1, 1, 61, 2}, encryptedRegisterCells()},
        {"defaultPasswordXorObfuscation", [] { return xls_fixtures::dataFile("xls/encrypted_xor.xls"); },
         {u"台帳", u"Notes"}, 0, CellRange{1, 1, 61, 2}, encryptedRegisterCells()},
        {"defaultPasswordAgilePackage", [] { return xls_fixtures::dataFile("xlsx/encrypted_agile.xlsx"); }, {u"台帳"},
         0, CellRange{1, 1, 3, 2}, encryptedPackageCells()},
        {"defaultPasswordStandardPackage", [] { return xls_fixtures::dataFile("xlsx/encrypted_standard.xlsx"); },
         {u"台帳"}, 0, CellRange{1, 1, 3, 2}, encryptedPackageCells()},
        {"biff2BareWorksheet", xls_fixtures::biff2Worksheet, {u"Sheet1"}, 0, CellRange{1, 1, 7, 3},
         {text(1, 1, u"Café"), number(2, 1, 42), date(3, 1, 30000), error(4, 1, sheets::errors::Div0),
          text(5, 1, u"abc"), empty(6, 1)}},
    };
}

class XlsFixture : public testing::TestWithParam<Fixture> {};

TEST_P(XlsFixture, readsAsWritten)
{
    const Fixture& fixture = GetParam();
    // Kept in a local because the reader is given only a pointer and a size.
    const std::vector<std::uint8_t> file = fixture.file();
    const sheets::Workbook book = sheets::readXlsBuffer(file.data(), file.size());

    // The checks up to the used range do not stop the test, so one run shows every book-wide
    // difference.
    EXPECT_EQ(book.sheetNames, fixture.sheetNames);
    EXPECT_EQ(book.activeSheet, fixture.activeSheet);
    EXPECT_EQ(book.date1904, fixture.date1904);
    EXPECT_EQ(book.active.usedRange(), fixture.usedRange);
    for (const ExpectedCell& expected : fixture.cells) {
        SCOPED_TRACE(testing::Message() << "row " << expected.row << ", column " << expected.column);
        const sheets::CellValue cell = book.cell(expected.row, expected.column);
        // Ends the test on a mismatch, since comparing a value under the wrong kind would only add
        // misleading failures. The cells listed after it then go unchecked.
        ASSERT_EQ(cell.kind, expected.kind);
        switch (expected.kind) {
        case CellKind::Number:
        // Compared exactly, without a tolerance: a double such as 45000.123456 has to come back
        // unchanged.
        case CellKind::Date: EXPECT_EQ(cell.number, expected.number); break;
        case CellKind::Text: EXPECT_EQ(cell.text, expected.text); break;
        case CellKind::Bool: EXPECT_EQ(cell.boolean, expected.boolean); break;
        case CellKind::Error: EXPECT_EQ(cell.error, expected.error); break;
        case CellKind::Empty: break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, XlsFixture, testing::ValuesIn(fixtures()),
                         [](const testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

// The checked-in encrypted fixtures are what the writer makes, so the writer's encryption is the
// one an outside decryptor accepted.
TEST(EncryptedXlsFixtures, areWhatTheWriterMakes)
{
    // Whole files are compared, so this holds only while encryptedRegister gives the same bytes on
    // every call; salts drawn at random would break it. Only the method is passed, which leaves
    // the password at its default.
    const struct {
        XlsEncryptionMethod method;
        const char* file;
    } cases[] = {{XlsEncryptionMethod::Rc4CryptoApi, "xls/encrypted_rc4_cryptoapi.xls"},
                 {XlsEncryptionMethod::Rc4, "xls/encrypted_rc4.xls"},
                 {XlsEncryptionMethod::Xor, "xls/encrypted_xor.xls"}};
    for (const auto& c : cases)
        EXPECT_EQ(xls_fixtures::encryptedRegister({c.method}), xls_fixtures::dataFile(c.file)) << c.file;
}

} // namespace
