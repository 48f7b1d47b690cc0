/*
 * Drives the spreadsheet automation server through late-bound calls by member name, as a client
 * would, and checks the results, failure codes and messages. One fixture gives the application
 * object a loader callback that records the path and returns a model built in memory, so a test
 * can walk from WorkBooks.Open through ActiveSheet to ranges and cells with no file on disk. A
 * second fixture registers the server under its ProgID and opens real files, which brings in
 * format detection and the readers' own errors. Format detection is also checked alone on leading
 * bytes.
 */
#include "platform/sheets/server/SpreadsheetServer.h"

#include "platform/ole/AutoCall.h"
#include "platform/ole/ComRegistry.h"
#include "platform/ole/OleException.h"
#include "platform/sheets/ReadError.h"
#include "platform/sheets/server/WorkbookFile.h"
#include "platform/text/Utf.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ole;
using sheets::Workbook;

namespace {

// The code and message of the automation failure a call raises; S_OK when it raises none.
struct Outcome {
    HRESULT code = S_OK;
    std::u16string message;
};

// Runs the call and turns an EOleException into a value that can be compared. An exception of
// another type is not caught here, so it ends the test as a failure rather than passing for an
// outcome.
Outcome outcomeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EOleException& e) {
        return {e.ErrorCode(), e.Message()};
    }
    return {};
}

// A1 to D7 with the used range B3:D7; the active sheet is the second one.
Workbook registerModel()
{
    // Rows and columns count from 1, so the first cell set, (3, 2), is B3 and the last, (7, 4), is
    // D7; these two corners span the used range. Texts go into the workbook's string table first
    // and the cell takes what add() returns. finish() comes after the last cell is set.
    Workbook book;
    book.sheetNames = {u"Other", u"台帳"};
    // The index counts from 0, so 1 picks the second name.
    book.activeSheet = 1;
    book.active.setText(3, 2, book.strings.add(u"機器番号"));
    book.active.setText(4, 2, book.strings.add(u"PC-01"));
    // The last argument says whether the number is a date; DateSerialsBecomeAutomationDates passes
    // true.
    book.active.setNumber(5, 3, 12.5, false);
    book.active.setBool(6, 2, true);
    book.active.setError(7, 4, sheets::errors::NA);
    book.active.finish();
    return book;
}

class SpreadsheetServerTest : public testing::Test {
protected:
    // Opens the model through the application's WorkBooks.Open and returns the workbook.
    OleVariant open(const Workbook& model, std::u16string path = u"reg.xlsx")
    {
        // The model has to be stored before Open is called, because the loader callback reads it
        // during that call.
        m_model = model;
        return methodCall(propertyGet(application, u"WorkBooks"), u"Open", {std::move(path)});
    }
    OleVariant openSheet(const Workbook& model) { return propertyGet(open(model), u"ActiveSheet"); }

    OleVariant cell(const OleVariant& range, std::int32_t row, std::int32_t column)
    {
        return propertyGet(range, u"Item", {row, column});
    }
    OleVariant value(const OleVariant& range, std::int32_t row, std::int32_t column)
    {
        return propertyGet(cell(range, row, column), u"Value");
    }
    // Reads the count as a 32-bit integer; a failure of the property itself comes out as an
    // EOleException, which outcomeOf can catch.
    static std::int32_t count(const OleVariant& range) { return propertyGet(range, u"Count").intValue(); }

    std::vector<std::string> loadedPaths;
    // The callback holds a pointer to the fixture and returns a copy of m_model as it stands when
    // the server asks for a workbook. m_model is declared further down and so constructed later,
    // which means the callback must not run while the application is being created.
    OleVariant application = OleVariant::adopt(sheets::createSpreadsheetApplication([this](const std::string& path) {
        loadedPaths.push_back(path);
        return m_model;
    }));

private:
    // What the next load returns; each open() replaces it.
    Workbook m_model;
};

// Asks each object's IDispatch for names directly, without the call helpers, so the raw result of
// the lookup is compared.
TEST_F(SpreadsheetServerTest, MemberNamesResolveWithoutRegardToCaseAndOnlyOnTheirObject)
{
    const OleVariant books = propertyGet(application, u"WorkBooks");
    const OleVariant book = open(registerModel());
    const OleVariant sheets = propertyGet(book, u"WorkSheets");
    const OleVariant sheet = propertyGet(book, u"ActiveSheet");
    const OleVariant range = propertyGet(sheet, u"UsedRange");
    // The variant is held by reference, so the objects above must be locals that outlive the
    // table; a temporary from propertyGet would dangle here.
    struct Case {
        const char* object;
        const OleVariant& variant;
        std::vector<std::u16string> known;
        std::vector<std::u16string> unknown;
    };
    // Names must match whole apart from case: "Visible " with a trailing blank and the empty name
    // are unknown. A member of one object is unknown on another, such as Open on the application
    // or Cells on a range.
    const Case cases[] = {
        {"application", application, {u"Visible", u"displayalerts", u"WORKBOOKS", u"quit"},
         {u"Open", u"Value", u"Workbook", u"Visible ", u""}},
        {"workbooks", books, {u"Open", u"OPEN"}, {u"Count", u"Item", u"Close"}},
        {"workbook", book, {u"WorkSheets", u"Worksheets", u"activesheet", u"Close"}, {u"Quit", u"Cells", u"Sheets"}},
        {"worksheets", sheets, {}, {u"Count", u"Item", u"Value"}},
        {"worksheet", sheet, {u"UsedRange", u"cells"}, {u"Value", u"Range", u"Rows"}},
        {"range", range, {u"Columns", u"rows", u"COUNT", u"Item", u"value"}, {u"Cells", u"Value2", u"Text", u"Open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        DISPID id = 0;
        for (const std::u16string& name : c.known)
            EXPECT_EQ(c.variant.dispatch()->GetIDsOfNames(name, LOCALE_SYSTEM_DEFAULT, &id), S_OK);
        for (const std::u16string& name : c.unknown)
            EXPECT_EQ(c.variant.dispatch()->GetIDsOfNames(name, LOCALE_SYSTEM_DEFAULT, &id), DISP_E_UNKNOWNNAME);
    }
}

// A known member used in the wrong way fails with a code that tells the mistake apart: wrong kind
// of access, wrong number of arguments, or an argument that does not convert.
TEST_F(SpreadsheetServerTest, WrongKindsCountsAndTypesFail)
{
    const OleVariant books = propertyGet(application, u"WorkBooks");
    const OleVariant sheet = openSheet(registerModel());
    const OleVariant cells = propertyGet(sheet, u"Cells");
    const OleVariant range = propertyGet(sheet, u"UsedRange");
    IDispatch* app = application.dispatch();
    // The id is looked up here because the Invoke calls at the end bypass the helpers and need a
    // number instead of a name.
    DISPID visible = 0;
    ASSERT_EQ(app->GetIDsOfNames(u"Visible", LOCALE_SYSTEM_DEFAULT, &visible), S_OK);
    struct Case {
        const char* name;
        std::function<void()> call;
        HRESULT code;
    };
    // The wrong kind of access gives DISP_E_MEMBERNOTFOUND although the name resolves, unlike an
    // unknown name, which gives DISP_E_UNKNOWNNAME. An argument of the wrong type is told from one
    // out of range: the word "one" is a mismatch, while 1e12 is a number but exceeds the largest
    // 32-bit integer, 2147483647, and so overflows.
    const Case cases[] = {
        {"method call of a property", [&] { procedureCall(range, u"Value"); }, DISP_E_MEMBERNOTFOUND},
        {"put of a read-only property", [&] { propertyPut(range, u"Value", 1); }, DISP_E_MEMBERNOTFOUND},
        {"put of a collection", [&] { propertyPut(application, u"WorkBooks", true); }, DISP_E_MEMBERNOTFOUND},
        {"get of a method", [&] { propertyGet(application, u"Quit"); }, DISP_E_MEMBERNOTFOUND},
        {"Open as a property", [&] { propertyGet(books, u"Open", {u"reg.xlsx"}); }, DISP_E_MEMBERNOTFOUND},
        {"Item with one index", [&] { propertyGet(cells, u"Item", {1}); }, DISP_E_BADPARAMCOUNT},
        {"Item with three", [&] { propertyGet(cells, u"Item", {1, 1, 1}); }, DISP_E_BADPARAMCOUNT},
        {"Count with an argument", [&] { propertyGet(range, u"Count", {1}); }, DISP_E_BADPARAMCOUNT},
        {"Open without a path", [&] { methodCall(books, u"Open"); }, DISP_E_BADPARAMCOUNT},
        {"Item with a word", [&] { propertyGet(cells, u"Item", {u"one", 1}); }, DISP_E_TYPEMISMATCH},
        {"Item past the integers", [&] { propertyGet(cells, u"Item", {1e12, 1}); }, DISP_E_OVERFLOW},
        {"Open of a number", [&] { methodCall(books, u"Open", {12}); }, DISP_E_TYPEMISMATCH},
        {"Visible set to a word", [&] { propertyPut(application, u"Visible", u"no"); }, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf(c.call).code, c.code);
    }
    // A put must name its value as the property's new value.
    const OleVariant value[] = {false};
    // The value is a proper Boolean, but the list of named arguments is empty. Automation marks
    // the new value of a put with the named argument DISPID_PROPERTYPUT, and without it the server
    // must refuse the call.
    EXPECT_EQ(app->Invoke(visible, 0, DISPATCH_PROPERTYPUT, DispParams{value, {}}, nullptr, nullptr),
              DISP_E_PARAMNOTFOUND);
    // An id that belongs to no member gives the same code as a wrong kind of access.
    EXPECT_EQ(app->Invoke(99, 0, DISPATCH_PROPERTYGET, DispParams{}, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// The two flags start out different, Visible false and DisplayAlerts true, and each is set to its
// opposite, so a put that was ignored or went to the other flag would show.
TEST_F(SpreadsheetServerTest, VisibleAndDisplayAlertsKeepWhatWasPut)
{
    EXPECT_FALSE(propertyGet(application, u"Visible").boolValue());
    EXPECT_TRUE(propertyGet(application, u"DisplayAlerts").boolValue());
    propertyPut(application, u"Visible", true);
    propertyPut(application, u"DisplayAlerts", false);
    EXPECT_TRUE(propertyGet(application, u"Visible").boolValue());
    EXPECT_FALSE(propertyGet(application, u"DisplayAlerts").boolValue());
}

// The automation side passes UTF-16 and the callback receives UTF-8. Comparing the whole vector
// also shows that one Open loads exactly once.
TEST_F(SpreadsheetServerTest, OpenHandsTheLoaderThePathInUtf8)
{
    open(registerModel(), u"C:/台帳/reg.xlsx");
    EXPECT_EQ(loadedPaths, std::vector<std::string>{"C:/台帳/reg.xlsx"});
}

// Sets a range's own numbering against the sheet's: the used range starts at B3, while Cells
// starts at A1, so the same cell has different indexes in each.
TEST_F(SpreadsheetServerTest, UsedRangeBelowTheFirstRowCountsItsOwnRowsAndCellsStayOnTheSheet)
{
    const OleVariant sheet = openSheet(registerModel());
    const OleVariant used = propertyGet(sheet, u"UsedRange");
    // Rows 3 to 7 make 5, columns B to D make 3, and Count is their product, 15. Counting rows
    // from the top of the sheet would give 7.
    EXPECT_EQ(count(propertyGet(used, u"Rows")), 5);
    EXPECT_EQ(count(propertyGet(used, u"Columns")), 3);
    EXPECT_EQ(count(used), 15);
    EXPECT_EQ(value(used, 1, 1).text(), u"機器番号") << "Item counts from the range's top-left cell, B3";
    // Rows still takes a row and a column and counts from B3: row 3 + 2 - 1 = 4 and column B give
    // B4.
    EXPECT_EQ(value(propertyGet(used, u"Rows"), 2, 1).text(), u"PC-01");

    const OleVariant cells = propertyGet(sheet, u"Cells");
    EXPECT_EQ(value(cells, 1, 1).vt(), VT_EMPTY) << "Cells.Item(1, 1) is A1";
    EXPECT_EQ(value(cells, 3, 2).text(), u"機器番号");
    EXPECT_EQ(value(cells, 4, 2).text(), u"PC-01");
    EXPECT_EQ(value(cells, 5, 3).doubleValue(), 12.5);
    EXPECT_TRUE(value(cells, 6, 2).boolValue());
    // The #N/A cell reads as an error value, not as a failed call.
    EXPECT_EQ(value(cells, 7, 4).errorCode(), hresult(0x800A07FA));
    // The last cell of the sheet, XFD1048576, is still a valid position and reads as empty.
    EXPECT_EQ(value(cells, 1048576, 16384).vt(), VT_EMPTY);
    EXPECT_EQ(count(propertyGet(cells, u"Rows")), 1048576);
    EXPECT_EQ(count(propertyGet(cells, u"Columns")), 16384);
    // 1048576 rows times 16384 columns is 17179869184, so the count must fail and not wrap round.
    // Rows and Columns of the same range stay countable because each counts one direction.
    EXPECT_EQ(outcomeOf([&] { count(cells); }).code, DISP_E_OVERFLOW) << "more cells than a 32-bit count";
    // Item gives a range of its own, one cell large, with rows and columns that can be counted
    // again.
    EXPECT_EQ(count(cell(cells, 4, 2)), 1);
    EXPECT_EQ(count(propertyGet(cell(cells, 4, 2), u"Rows")), 1);
}

// Item works as an offset from the range's top-left cell. With B3 as the origin, index 0 means one
// row up or one column left, which is allowed as long as the result is on the sheet.
TEST_F(SpreadsheetServerTest, ItemMayLeaveTheRangeButNotTheSheet)
{
    const OleVariant sheet = openSheet(registerModel());
    const OleVariant used = propertyGet(sheet, u"UsedRange");
    EXPECT_EQ(value(used, 0, 1).vt(), VT_EMPTY); // B2, above the range
    EXPECT_EQ(value(used, 2, 0).vt(), VT_EMPTY); // A4, left of it
    EXPECT_EQ(value(used, 2, 1).text(), u"PC-01");

    const OleVariant cells = propertyGet(sheet, u"Cells");
    // Cells starts at A1, so the indexes equal sheet positions: 0 lies just before the first row
    // or column, and 1048577 and 16385 lie just past the last ones.
    for (const std::pair<std::int32_t, std::int32_t>& at : {std::pair{0, 1}, {1, 0}, {1048577, 1}, {1, 16385}, {-5, -5}}) {
        SCOPED_TRACE(std::to_string(at.first) + ", " + std::to_string(at.second));
        // Only the cell is fetched, not its Value, so the failure has to come from Item itself.
        const Outcome outcome = outcomeOf([&] { cell(cells, at.first, at.second); });
        EXPECT_EQ(outcome.code, DISP_E_EXCEPTION);
        EXPECT_NE(outcome.message.find(u"outside the sheet"), std::u16string::npos);
    }
}

// Fetching the 15-cell range succeeds; reading its Value is what fails, with a description that
// mentions the single cell it needs.
TEST_F(SpreadsheetServerTest, ValueOfSeveralCellsFailsWithADescription)
{
    const OleVariant used = propertyGet(openSheet(registerModel()), u"UsedRange");
    const Outcome outcome = outcomeOf([&] { propertyGet(used, u"Value"); });
    EXPECT_EQ(outcome.code, DISP_E_EXCEPTION);
    EXPECT_NE(outcome.message.find(u"single cell"), std::u16string::npos);
}

TEST_F(SpreadsheetServerTest, AnEmptySheetHasA1AsItsUsedRange)
{
    // No cell is set and finish() is not called, so the sheet has no extent of its own. The server
    // still has to give a range of one row and one column, which lets a client loop over the rows
    // without a special case.
    Workbook empty;
    empty.sheetNames = {u"Sheet1"};
    const OleVariant used = propertyGet(openSheet(empty), u"UsedRange");
    EXPECT_EQ(count(propertyGet(used, u"Rows")), 1);
    EXPECT_EQ(count(propertyGet(used, u"Columns")), 1);
    EXPECT_EQ(value(used, 1, 1).vt(), VT_EMPTY);
}

TEST_F(SpreadsheetServerTest, ErrorValuesCarryTheirCodeAboveTheErrorBase)
{
    // Each expected code is the base 0x800A07D0 plus the cell's error code. #N/A lies 0x2A above
    // #NULL!, for example: 0x800A07D0 + 0x2A = 0x800A07FA.
    const std::pair<std::uint8_t, std::uint32_t> cases[] = {
        {sheets::errors::Null, 0x800A07D0}, {sheets::errors::Div0, 0x800A07D7}, {sheets::errors::Value, 0x800A07DF},
        {sheets::errors::Ref, 0x800A07E7},  {sheets::errors::Name, 0x800A07ED}, {sheets::errors::Num, 0x800A07F4},
        {sheets::errors::NA, 0x800A07FA},   {sheets::errors::GettingData, 0x800A07FB},
    };
    Workbook model;
    model.sheetNames = {u"Sheet1"};
    // Each error goes into column A in table order, one row apiece, and the loop below counts rows
    // in the same way to find it again.
    for (std::uint32_t row = 1; const auto& [code, scode] : cases)
        model.active.setError(row++, 1, code);
    model.active.finish();
    const OleVariant cells = propertyGet(openSheet(model), u"Cells");
    for (std::int32_t row = 1; const auto& [code, scode] : cases) {
        const OleVariant error = value(cells, row++, 1);
        ASSERT_EQ(error.vt(), VT_ERROR);
        EXPECT_EQ(error.errorCode(), hresult(scode)) << int{code};
    }
}

TEST_F(SpreadsheetServerTest, DateSerialsBecomeAutomationDates)
{
    // expected holds the date value when type is VT_DATE, and otherwise the plain number, which is
    // the serial unchanged.
    struct Case {
        const char* name;
        bool date1904;
        double serial;
        VARTYPE type;
        double expected;
    };
    // Automation dates count from 1899-12-30. In the 1900 system a serial from 1 up to 60 moves by
    // one day (1 becomes 2, 59.5 becomes 60.5), serials below 1 and from 61 on stay as they are,
    // and day 60, a 29 February that never existed, remains a number. The 1904 system adds 1462
    // throughout, so 60 becomes 1522 with no gap. Both end at 2958465, 9999-12-31, which is
    // 2957003 + 1462; negative or later serials remain numbers.
    const Case cases[] = {
        {"pure time", false, 0.25, VT_DATE, 0.25},
        {"day 0", false, 0, VT_DATE, 0},
        {"1900-01-01", false, 1, VT_DATE, 2},
        {"1900-02-28 noon", false, 59.5, VT_DATE, 60.5},
        {"fictitious 1900-02-29", false, 60, VT_R8, 60},
        {"fictitious 1900-02-29 noon", false, 60.5, VT_R8, 60.5},
        {"1900-03-01", false, 61, VT_DATE, 61},
        {"2023-03-15 6:00", false, 45000.25, VT_DATE, 45000.25},
        {"9999-12-31 late", false, 2958465.99, VT_DATE, 2958465.99},
        {"after 9999", false, 2958466, VT_R8, 2958466},
        {"negative", false, -1, VT_R8, -1},
        {"1904-01-01", true, 0, VT_DATE, 1462},
        {"1904 with time", true, 1.5, VT_DATE, 1463.5},
        {"1904 day 60", true, 60, VT_DATE, 1522},
        {"1904 negative", true, -1, VT_R8, -1},
        {"1904 after 9999", true, 2957004, VT_R8, 2957004},
        {"1904 9999-12-31", true, 2957003, VT_DATE, 2958465},
    };
    // The date system belongs to the whole workbook, so each system gets its own model.
    for (const bool date1904 : {false, true}) {
        Workbook model;
        model.sheetNames = {u"Sheet1"};
        model.date1904 = date1904;
        std::uint32_t row = 1;
        for (const Case& c : cases)
            if (c.date1904 == date1904)
                model.active.setNumber(row++, 1, c.serial, true);
        model.active.finish();
        const OleVariant cells = propertyGet(openSheet(model), u"Cells");
        // Rows were numbered over the cases of this date system alone, so reading back must skip
        // the same cases before it counts a row.
        row = 1;
        for (const Case& c : cases) {
            if (c.date1904 != date1904)
                continue;
            SCOPED_TRACE(c.name);
            const OleVariant date = value(cells, static_cast<std::int32_t>(row++), 1);
            ASSERT_EQ(date.vt(), c.type);
            EXPECT_EQ(c.type == VT_DATE ? date.dateValue() : date.doubleValue(), c.expected);
        }
    }
}

// A client may still hold sheets and ranges after the workbook is gone. Calls on them must raise
// an error it can read instead of giving old data.
TEST_F(SpreadsheetServerTest, ClosingTheWorkbookOrQuittingLetsGoOfItsData)
{
    const OleVariant book = open(registerModel());
    const OleVariant cells = propertyGet(propertyGet(book, u"ActiveSheet"), u"Cells");
    procedureCall(book, u"Close");
    Outcome outcome = outcomeOf([&] { value(cells, 3, 2); });
    EXPECT_EQ(outcome.code, DISP_E_EXCEPTION);
    EXPECT_EQ(outcome.message, u"The workbook has been closed");
    EXPECT_EQ(outcomeOf([&] { propertyGet(book, u"ActiveSheet"); }).code, DISP_E_EXCEPTION);

    // Closing one workbook leaves the application usable, so another can be opened.
    const OleVariant second = open(registerModel());
    const OleVariant used = propertyGet(propertyGet(second, u"ActiveSheet"), u"UsedRange");
    // Quit has the effect of Close on a workbook that is still open: the range fetched before it
    // reports the same message.
    procedureCall(application, u"Quit");
    EXPECT_EQ(outcomeOf([&] { value(used, 1, 1); }).message, u"The workbook has been closed");
}

// Whatever the loader throws must reach the client as an automation failure with a code and a
// text, since the client cannot catch the loader's own exception types.
TEST(SpreadsheetServerOpen, ALoaderFailureBecomesTheExceptionDescription)
{
    struct Case {
        const char* name;
        std::function<Workbook()> load;
        HRESULT code;
        std::u16string message;
    };
    // A ReadError without a kind and an ordinary std::exception both give DISP_E_EXCEPTION with
    // their own text. A ReadError with a kind gives that kind's code, and bad_alloc becomes
    // E_OUTOFMEMORY with the system's text in place of what().
    const Case cases[] = {
        {"read error", [] () -> Workbook { throw sheets::ReadError(u"The workbook is encrypted"); }, DISP_E_EXCEPTION,
         u"The workbook is encrypted"},
        {"read error of a kind",
         [] () -> Workbook { throw sheets::ReadError(u"Locked", sheets::ReadFailure::PasswordProtected); },
         HRESULT_FROM_WIN32(ERROR_INVALID_PASSWORD), u"Locked"},
        {"other exception", [] () -> Workbook { throw std::runtime_error("zip: bad header"); }, DISP_E_EXCEPTION,
         u"zip: bad header"},
        {"no memory", [] () -> Workbook { throw std::bad_alloc(); }, E_OUTOFMEMORY,
         systemErrorText(E_OUTOFMEMORY)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The callback refers to the loop's current case, so the application is made anew and used
        // up within one pass.
        const OleVariant app = OleVariant::adopt(sheets::createSpreadsheetApplication([&](const std::string&) {
            return c.load();
        }));
        const Outcome outcome = outcomeOf([&] { methodCall(propertyGet(app, u"WorkBooks"), u"Open", {u"x.xlsx"}); });
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.message, c.message);
    }
}

// The server as start-up registers it, reading real files.
class SpreadsheetServerFileTest : public testing::Test {
protected:
    // gtest builds a new fixture object for each test, so the registration is made before the test
    // body and removed after it.
    SpreadsheetServerFileTest() { sheets::registerSpreadsheetServer(); }
    ~SpreadsheetServerFileTest() override { unregisterClass(sheets::kSpreadsheetServerProgId); }

    Outcome openFile(const std::filesystem::path& path)
    {
        // Created outside outcomeOf, so a missing registration fails the test and is not taken for
        // the outcome of Open.
        const OleVariant app = createOleObject(u"Excel.Application");
        return outcomeOf([&] {
            methodCall(propertyGet(app, u"WorkBooks"), u"Open", {text::fromUtf8(path.string())});
        });
    }
    std::filesystem::path write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = dir.file(name);
        // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end
        // of the statement, so the file is complete before anyone opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    testing_support::TempDir dir;
};

TEST_F(SpreadsheetServerFileTest, FilesThatCannotBeOpenedSayWhy)
{
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::u16string reason;
        HRESULT code; // the exception's failure code tells the kind
    };
    // Shared by the cases where something exists at the path but is no workbook; the missing file
    // has a code of its own.
    const HRESULT notWorkbook = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
    // The two written files carry workbook extensions, so the refusal must come from their
    // content.
    const Case cases[] = {
        {"missing", dir.file("missing.xlsx"), u"No such file or directory", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"folder", dir.path(), u"Is a directory", notWorkbook},
        {"text", write("notes.xlsx", "Just some notes, no workbook.\n"), u"it is not a workbook", notWorkbook},
        {"empty", write("empty.xls", ""), u"it is not a workbook", notWorkbook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = openFile(c.path);
        EXPECT_EQ(outcome.code, c.code);
        // The message has to name the file as well as the reason; only parts are compared, so the
        // wording around them may change.
        EXPECT_NE(outcome.message.find(text::fromUtf8(c.path.string())), std::u16string::npos) << text::toUtf8(outcome.message);
        EXPECT_NE(outcome.message.find(c.reason), std::u16string::npos) << text::toUtf8(outcome.message);
    }
}

// Damaged on purpose: the reader that refuses the file names the format it expected.
TEST_F(SpreadsheetServerFileTest, TheContentNotTheNameChoosesTheReader)
{
    // The signature contradicts the extension: zip bytes under .xls here, compound file bytes
    // under .xlsx below. The blank before "damaged" also ends the hex escape, which would
    // otherwise take in the letters d and a as digits.
    const Outcome zip = openFile(write("register.xls", "PK\x03\x04 damaged"));
    EXPECT_NE(zip.message.find(u"zip"), std::u16string::npos) << text::toUtf8(zip.message);
    const Outcome compound = openFile(write("register.xlsx", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 damaged"));
    EXPECT_NE(compound.message.find(u"compound file"), std::u16string::npos) << text::toUtf8(compound.message);
    // A known signature with broken content counts as corrupt, unlike a file with no known
    // signature, which gives ERROR_BAD_FORMAT.
    EXPECT_EQ(zip.code, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
    EXPECT_EQ(compound.code, HRESULT_FROM_WIN32(ERROR_FILE_CORRUPT));
}

TEST(WorkbookFormat, IsToldByTheFirstBytes)
{
    using sheets::WorkbookFormat;
    // A BIFF stream is told by 0x09 and a second byte of 0, 2, 4 or 8, so two bytes are enough,
    // while 0x09 alone or followed by 6 is not. The compound file signature is refused when cut to
    // four bytes. Short and empty input must give Unknown without reading past its end.
    const std::pair<std::vector<unsigned char>, WorkbookFormat> cases[] = {
        {{'P', 'K', 3, 4, 20, 0, 6, 0}, WorkbookFormat::Zip},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}, WorkbookFormat::CompoundFile},
        {{0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00}, WorkbookFormat::BiffStream},
        {{0x09, 0x04, 0x06, 0x00}, WorkbookFormat::BiffStream},
        {{0x09, 0x02}, WorkbookFormat::BiffStream},
        {{0x09, 0x00, 0x04, 0x00}, WorkbookFormat::BiffStream},
        {{0x09, 0x06}, WorkbookFormat::Unknown},
        {{'P', 'K', 5, 6}, WorkbookFormat::Unknown}, // an empty zip has no entry to read
        {{0xD0, 0xCF, 0x11, 0xE0}, WorkbookFormat::Unknown},
        {{'<', '?', 'x', 'm', 'l'}, WorkbookFormat::Unknown},
        {{0x09}, WorkbookFormat::Unknown},
        {{}, WorkbookFormat::Unknown},
    };
    for (const auto& [head, format] : cases)
        EXPECT_EQ(sheets::detectWorkbookFormat(head), format) << head.size();
}

} // namespace
