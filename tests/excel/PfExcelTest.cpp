/*
 * Checks how CPfExcel drives a spreadsheet server, using a fake that logs calls and can be told to
 * fail at one step. The fixture owns the fake for the length of a test, and readers are created
 * inside the test body, so the server outlives them. Tests set the fake's answers or failure, run
 * the reader, then compare the logged calls, the reader's members seen through the inspector and
 * the number of live fake objects. Taking the log also empties it, so a test takes it just before
 * an action whose calls it wants alone.
 */
#include "excel/PfExcel.h"

#include "platform/ole/OleException.h"
#include "tests/excel/FakeExcel.h"
#include "tests/excel/PfExcelInspector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using fake_excel::Failure;
using fake_excel::Phase;
using fake_excel::Server;
using ole::OleVariant;

namespace {

using Inspect = CPfExcelInspector;

// m_app, m_book, m_range, m_sheets, m_sheet, m_spare: the role of the fake each holds.
std::vector<std::string> references(const CPfExcel& reader)
{
    // The order here is the one the expected lists below are written in; changing it means
    // changing those as well.
    return {Server::roleOf(Inspect::app(reader)),    Server::roleOf(Inspect::book(reader)),
            Server::roleOf(Inspect::range(reader)),  Server::roleOf(Inspect::sheets(reader)),
            Server::roleOf(Inspect::sheet(reader)),  Server::roleOf(Inspect::spare(reader))};
}

const std::vector<std::string> kNoReferences(6, "empty");
// The sixth slot, m_spare, is expected to stay empty even while a book is open.
const std::vector<std::string> kOpenReferences = {"app", "book", "range", "sheets", "sheet", "empty"};

// Each test gets a new fixture and so a new server: an armed failure, a changed cell value or a
// logged call does not carry over to the next test.
class PfExcelTest : public testing::Test {
protected:
    // The calls logged since the last take, each checked for the system default locale.
    std::vector<std::string> takeLog()
    {
        for (const fake_excel::Call& call : server.log)
            EXPECT_EQ(call.lcid, 0x0800u) << call.text;
        // The texts are built from server.log, so this has to come before the log is moved away.
        std::vector<std::string> texts = server.texts();
        // Replaces the previous take, which is why liveObjectsAt answers for the latest one only.
        taken = std::move(server.log);
        // A moved-from vector has an unspecified content; clearing it makes sure the next take
        // starts from nothing.
        server.log.clear();
        return texts;
    }

    // How many fake objects were alive when a call of the last take came.
    int liveObjectsAt(const std::string& text) const
    {
        // The first call with this text wins, so a text logged twice in one take reports the count
        // of its earlier occurrence.
        for (const fake_excel::Call& call : taken)
            if (call.text == text)
                return call.liveObjects;
        ADD_FAILURE() << "no call " << text;
        // No live count can be negative, so the caller's comparison fails too.
        return -1;
    }

    Server server;
    std::vector<fake_excel::Call> taken;
};

TEST_F(PfExcelTest, OpenReadAndCloseMakeExactlyTheseCalls)
{
    // The whole sequence is compared, order included, so an extra lookup or a swapped pair of
    // steps in the reader fails here.
    CPfExcel reader;
    ASSERT_TRUE(reader.OpenBook(u"C:/台帳/reg.xlsx"));
    EXPECT_EQ(takeLog(), (std::vector<std::string>{
                             "lookup app.Visible",
                             "put app.Visible(false) named(-3)",
                             "lookup app.DisplayAlerts",
                             "put app.DisplayAlerts(false) named(-3)",
                             "lookup app.WorkBooks",
                             "get app.WorkBooks() =>",
                             "lookup books.Open",
                             "method books.Open('C:/台帳/reg.xlsx') =>",
                             "lookup book.WorkSheets",
                             "get book.WorkSheets() =>",
                             "lookup book.ActiveSheet",
                             "get book.ActiveSheet() =>",
                             "lookup sheet.UsedRange",
                             "get sheet.UsedRange() =>",
                             "lookup range.Columns",
                             "get range.Columns() =>",
                             "lookup columns.Count",
                             "get columns.Count() =>",
                             "lookup range.Rows",
                             "get range.Rows() =>",
                             "lookup rows.Count",
                             "get rows.Count() =>",
                         }));
    // The two are the application and the book.
    EXPECT_EQ(liveObjectsAt("lookup book.WorkSheets"), 2) << "the workbooks collection is released after Open";
    // The five are the application, book, sheets, sheet and range, the same ones the open reader
    // goes on holding.
    EXPECT_EQ(liveObjectsAt("lookup range.Rows"), 5) << "the columns are released after their Count";
    EXPECT_EQ(references(reader), kOpenReferences);
    EXPECT_EQ(server.liveObjects, 5) << "the rows are released after their Count";
    EXPECT_TRUE(Inspect::isOpen(reader));
    EXPECT_EQ(Inspect::cols(reader), 3);
    EXPECT_EQ(reader.GetRowCount(), 7);
    EXPECT_EQ(Inspect::fileName(reader), u"C:/台帳/reg.xlsx");

    server.cellValue = u"PC-01";
    EXPECT_EQ(reader.GetCellText(3, 1), "PC-01");
    EXPECT_EQ(takeLog(), (std::vector<std::string>{
                             "lookup sheet.Cells",
                             "get sheet.Cells() =>",
                             "lookup cells.Item",
                             "get cells.Item(3, 1) =>",
                             "lookup cell.Value",
                             "get cell.Value() =>",
                         }));
    // Two more than the five held while open: the cells collection and the one cell.
    EXPECT_EQ(liveObjectsAt("lookup cell.Value"), 7);
    EXPECT_EQ(server.liveObjects, 5) << "the cells and the cell are released";

    reader.CloseBook();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{
                             "lookup book.Close",
                             "method book.Close()",
                             "lookup app.Quit",
                             "method app.Quit()",
                         }));
    EXPECT_EQ(references(reader), kNoReferences);
    EXPECT_EQ(server.liveObjects, 0);
    EXPECT_FALSE(Inspect::isOpen(reader));
    // Closing drops the objects but not the row count or the file name, so both can still be read
    // afterwards.
    EXPECT_EQ(reader.GetRowCount(), 7);
    EXPECT_EQ(Inspect::fileName(reader), u"C:/台帳/reg.xlsx");
    EXPECT_EQ(Inspect::lastError(reader), u"");

    // The first close cleared the open flag, so a second one must not send Close or Quit again.
    reader.CloseBook();
    EXPECT_TRUE(takeLog().empty());
}

// Each step of the open in order; a failure keeps what the earlier steps set.
struct OpenStep {
    const char* object;
    std::u16string member;
};

TEST_F(PfExcelTest, EveryFailingStepOfTheOpenLeavesTheStateItReached)
{
    // Must stay in the order the reader makes its calls, since a step's index stands for how far
    // the open got.
    const OpenStep steps[] = {
        {"app", u"Visible"},    {"app", u"DisplayAlerts"}, {"app", u"WorkBooks"},  {"books", u"Open"},
        {"book", u"WorkSheets"}, {"book", u"ActiveSheet"}, {"sheet", u"UsedRange"}, {"range", u"Columns"},
        {"columns", u"Count"},   {"range", u"Rows"},       {"rows", u"Count"},
    };
    // Tells whether a member's step comes before the failed one and so succeeded. With failed = 5
    // (ActiveSheet), Open at 3 and WorkSheets at 4 were passed, so the book and the sheets are
    // expected, but no sheet or range. It matches by member name alone, so ask only for names that
    // occur once in the table; Count occurs twice.
    const auto reachedPast = [&](std::size_t failed, std::u16string_view member) {
        for (std::size_t i = 0; i < failed; ++i)
            if (steps[i].member == member)
                return true;
        return false;
    };
    for (std::size_t failed = 0; failed < std::size(steps); ++failed) {
        // A member is first looked up by name and then invoked, and either half can fail, so each
        // step is tried both ways.
        for (const Phase phase : {Phase::Lookup, Phase::Invoke}) {
            const OpenStep& step = steps[failed];
            SCOPED_TRACE(std::string(step.object) + " " + std::to_string(failed) +
                         (phase == Phase::Lookup ? " lookup" : " invoke"));
            server.failure = Failure{step.object, step.member, phase};
            // A new reader for each round, so its members start out empty and hold only what this
            // open set.
            CPfExcel reader;
            EXPECT_FALSE(reader.OpenBook(u"reg.xlsx"));

            const std::vector<std::string> expectedReferences = {
                "app",
                reachedPast(failed, u"Open") ? "book" : "empty",
                reachedPast(failed, u"UsedRange") ? "range" : "empty",
                reachedPast(failed, u"WorkSheets") ? "sheets" : "empty",
                reachedPast(failed, u"ActiveSheet") ? "sheet" : "empty",
                "empty",
            };
            EXPECT_EQ(references(reader), expectedReferences);
            // Counts the empty slots, so 6 minus this is the number of objects held. Failing at
            // ActiveSheet leaves range, sheet and spare empty, 3 slots, and 6 - 3 = 3 objects
            // alive: application, book and sheets.
            const int held = static_cast<int>(std::count(expectedReferences.begin(), expectedReferences.end(), "empty"));
            EXPECT_EQ(server.liveObjects, 6 - held) << "no intermediate object stays alive";
            EXPECT_FALSE(Inspect::isOpen(reader));
            // Step 8 is the Count of the columns, so the column count is known only when step 9 or
            // 10 fails.
            EXPECT_EQ(Inspect::cols(reader), failed > 8 ? 3 : -1);
            // The row count comes from the last step, so no failing open gets as far as setting
            // it.
            EXPECT_EQ(reader.GetRowCount(), -1);
            // A failed lookup has only its error code, reported as the system's text for it; a
            // failed invocation brings its own description, which is used instead.
            EXPECT_EQ(Inspect::lastError(reader), phase == Phase::Lookup
                                                      ? ole::systemErrorText(ole::DISP_E_UNKNOWNNAME)
                                                      : Server::failureDescription(step.object, step.member));

            // Discards the calls of the open, so the next take shows those of CloseBook alone.
            takeLog();
            reader.CloseBook();
            EXPECT_TRUE(takeLog().empty()) << "a reader that is not open sends neither Close nor Quit";
            // CloseBook releases the objects of a half-finished open even though it sends no calls
            // for it.
            EXPECT_EQ(references(reader), kNoReferences);
            EXPECT_EQ(server.liveObjects, 0);
        }
    }
}

// A plain TEST without the fixture: no fake server is constructed, so nothing registers the class
// the reader asks for.
TEST(PfExcelServerMissing, AnUnregisteredServerFailsTheOpen)
{
    CPfExcel reader;
    EXPECT_FALSE(reader.OpenBook(u"reg.xlsx"));
    EXPECT_EQ(Inspect::lastError(reader), ole::systemErrorText(ole::CO_E_CLASSSTRING));
    EXPECT_EQ(references(reader), kNoReferences);
}

TEST_F(PfExcelTest, AServerThatCannotBeCreatedFailsTheOpen)
{
    // The class is registered but its factory fails, so the error differs from the unregistered
    // case and there is no application to call.
    server.failCreation = true;
    CPfExcel reader;
    EXPECT_FALSE(reader.OpenBook(u"reg.xlsx"));
    EXPECT_EQ(Inspect::lastError(reader), ole::systemErrorText(ole::E_OUTOFMEMORY));
    EXPECT_EQ(references(reader), kNoReferences);
    EXPECT_TRUE(takeLog().empty());
}

TEST_F(PfExcelTest, CountsConvertToIntegersOrFailTheOpen)
{
    struct Case {
        OleVariant count;
        std::int32_t rows;
        std::u16string error;
    };
    // Whole doubles and numeric strings are accepted as counts. The last two rows fail in the
    // conversion, after the Count call itself has succeeded: "many" is no number, and 1e10 is
    // above the 32-bit maximum of 2147483647. The row count then keeps its -1.
    const Case cases[] = {
        {std::int32_t{1048576}, 1048576, u""},
        {7.0, 7, u""},
        {u"12", 12, u""},
        {u"many", -1, ole::systemErrorText(ole::DISP_E_TYPEMISMATCH)},
        {1e10, -1, ole::systemErrorText(ole::DISP_E_OVERFLOW)},
    };
    for (const Case& c : cases) {
        server.rowsCount = c.count;
        CPfExcel reader;
        EXPECT_EQ(reader.OpenBook(u"reg.xlsx"), c.error.empty());
        EXPECT_EQ(reader.GetRowCount(), c.rows);
        EXPECT_EQ(Inspect::lastError(reader), c.error);
    }
}

TEST_F(PfExcelTest, AnEmptyPathStartsNoServerAndKeepsTheLastError)
{
    // Stays armed for the whole test, and gives the reader an error text that the open with an
    // empty path must leave alone.
    server.failure = Failure{"app", u"Visible", Phase::Invoke};
    CPfExcel reader;
    EXPECT_FALSE(reader.OpenBook(u"reg.xlsx"));
    reader.CloseBook();
    takeLog();

    EXPECT_FALSE(reader.OpenBook(u""));
    EXPECT_TRUE(takeLog().empty());
    // The one application is from the first open; a second would show that the empty path got as
    // far as creating a server.
    EXPECT_EQ(server.applications, 1);
    EXPECT_EQ(Inspect::fileName(reader), u"");
    EXPECT_EQ(Inspect::lastError(reader), u"app.Visible failed");
    EXPECT_EQ(reader.GetRowCount(), -1);
}

TEST_F(PfExcelTest, GetRowCountBeforeOpenAfterFailureAndAfterClose)
{
    CPfExcel reader;
    EXPECT_EQ(reader.GetRowCount(), -1);
    server.failure = Failure{"rows", u"Count", Phase::Invoke};
    EXPECT_FALSE(reader.OpenBook(u"reg.xlsx"));
    EXPECT_EQ(reader.GetRowCount(), -1);
    reader.CloseBook();

    // The failure would otherwise stop the second reader's open as well.
    server.failure.reset();
    CPfExcel second;
    ASSERT_TRUE(second.OpenBook(u"reg.xlsx"));
    second.CloseBook();
    EXPECT_EQ(second.GetRowCount(), 7);
}

TEST_F(PfExcelTest, AFailingCloseLeavesQuitUnsentAndStillReleasesEverything)
{
    CPfExcel reader;
    ASSERT_TRUE(reader.OpenBook(u"reg.xlsx"));
    takeLog();
    // Armed only after the open, so the book is fully open when its Close fails.
    server.failure = Failure{"book", u"Close", Phase::Invoke};
    // The error is kept in the reader rather than thrown to the caller; Quit is skipped because it
    // comes after the failed Close.
    reader.CloseBook();
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"lookup book.Close", "method book.Close()"}));
    EXPECT_EQ(Inspect::lastError(reader), u"book.Close failed");
    EXPECT_FALSE(Inspect::isOpen(reader));
    EXPECT_EQ(references(reader), kNoReferences);
    EXPECT_EQ(server.liveObjects, 0);
}

TEST_F(PfExcelTest, TheDestructorClosesTheBook)
{
    {
        // The inner scope ends the reader's life before the log is taken, so the calls found there
        // come from its destructor.
        CPfExcel reader;
        ASSERT_TRUE(reader.OpenBook(u"reg.xlsx"));
        takeLog();
    }
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"lookup book.Close", "method book.Close()", "lookup app.Quit",
                                                   "method app.Quit()"}));
    EXPECT_EQ(server.liveObjects, 0);
}

TEST_F(PfExcelTest, AFailedReadGivesEmptyTextAndTheReaderStaysOpen)
{
    CPfExcel reader;
    ASSERT_TRUE(reader.OpenBook(u"reg.xlsx"));
    server.cellValue = u"PC-02";
    server.failure = Failure{"cells", u"Item", Phase::Invoke};
    EXPECT_EQ(reader.GetCellText(2, 1), "");
    EXPECT_EQ(Inspect::lastError(reader), u"cells.Item failed");
    EXPECT_TRUE(Inspect::isOpen(reader));
    // The cells collection fetched before the failure is released again, leaving the five objects
    // of an open reader.
    EXPECT_EQ(server.liveObjects, 5);

    server.failure.reset();
    // The same reader reads the same cell once the failure is gone, so a failed read needs no new
    // open.
    EXPECT_EQ(reader.GetCellText(2, 1), "PC-02");
}

TEST_F(PfExcelTest, CellValuesConvertToCodePage932Text)
{
    // Builds a date as days plus a fraction of a day. For 9:05:03 that is 9 * 3600 + 5 * 60 + 3 =
    // 32703 seconds, or 32703 / 86400, about 0.3785.
    const auto date = [](double days, int hours, int minutes, double seconds) {
        return OleVariant(OleVariant::Date{days + (hours * 3600 + minutes * 60 + seconds) / 86400});
    };
    struct Case {
        const char* name;
        OleVariant value;
        const char* text; // null: the read fails
    };
    // Numbers keep 15 significant digits, so 0.1 + 0.2 gives "0.3". Dates count from day 0,
    // 1899/12/30; day 0 prints its time alone, and a time of midnight is left out on other days.
    // Times round to the second before the day is split off, so 23:59:59.7 becomes the next date.
    // In a negative date the fraction still counts forward: -1.25 is day -1, 1899/12/29, plus a
    // quarter day, 6:00:00.
    const Case cases[] = {
        {"empty", OleVariant(), ""},
        {"text", u"PC-0000001", "PC-0000001"},
        {"Japanese text", u"機器番号", "\x8B\x40\x8A\xED\x94\xD4\x8D\x86"},
        {"a character outside CP932", u"Äcker", "?cker"},
        {"integral number", 12.0, "12"},
        {"fraction", 1.5, "1.5"},
        {"large number", 1e20, "1E+20"},
        {"small number", 1e-7, "1E-07"},
        {"15 significant digits", 0.1 + 0.2, "0.3"},
        {"negative", -3.25, "-3.25"},
        {"17 digits", 123456789012345678.0, "1.23456789012346E+17"},
        {"date", OleVariant::Date{45000}, "2023/03/15"},
        {"date with time", date(45000, 9, 5, 3), "2023/03/15 9:05:03"},
        {"time rounds to the second", date(45000, 12, 0, 0.6), "2023/03/15 12:00:01"},
        {"time rounds into the next day", date(45000, 23, 59, 59.7), "2023/03/16"},
        {"first day of 1900", OleVariant::Date{2}, "1900/01/01"},
        {"last date", OleVariant::Date{2958465}, "9999/12/31"},
        {"pure time", OleVariant::Date{0.25}, "6:00:00"},
        {"midnight of day 0", OleVariant::Date{0}, "0:00:00"},
        {"negative date", OleVariant::Date{-1.25}, "1899/12/29 6:00:00"},
        {"negative whole date", OleVariant::Date{-2}, "1899/12/28"},
        {"true", true, "True"},
        {"false", false, "False"},
        {"I4", std::int32_t{-42}, "-42"},
        {"#N/A", OleVariant::Error{ole::hresult(0x800A07FA)}, nullptr},
        {"#DIV/0!", OleVariant::Error{ole::hresult(0x800A07D7)}, nullptr},
        {"date beyond 9999", OleVariant::Date{3e6}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.cellValue = c.value;
        CPfExcel reader;
        ASSERT_TRUE(reader.OpenBook(u"reg.xlsx"));
        EXPECT_EQ(reader.GetCellText(2, 1), c.text ? c.text : "");
        // An empty cell and a failed read both give "", so the error text is what tells them
        // apart. The reader is new for each case, so no earlier error can be left in it.
        EXPECT_EQ(Inspect::lastError(reader).empty(), c.text != nullptr);
    }
}

TEST_F(PfExcelTest, ErrorValuesAndObjectsNameTheirFailure)
{
    CPfExcel reader;
    ASSERT_TRUE(reader.OpenBook(u"reg.xlsx"));
    server.cellValue = OleVariant::Error{ole::hresult(0x800A07FA)};
    EXPECT_EQ(reader.GetCellText(2, 1), "");
    EXPECT_EQ(Inspect::lastError(reader), u"The cell holds the error value #N/A");

    // The variant now holds a fake object, which has no text form and must be refused with its own
    // message.
    server.cellValue = server.makeObject("cell");
    EXPECT_EQ(reader.GetCellText(2, 1), "");
    EXPECT_EQ(Inspect::lastError(reader), u"The cell value is an object, not a value");
    // Lets go of the fake object here instead of leaving it to the server's destruction.
    server.cellValue.clear();
}

} // namespace
