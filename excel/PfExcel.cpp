/*
 * Drives the spreadsheet server through late-bound automation calls and turns cell values into
 * CP932 text. OpenBook fills the chain of references from application to used range, GetCellText
 * fetches one cell through the sheet, and CloseBook quits the server and drops the references. The
 * free functions above the class throw on values without a text form; the public methods catch
 * those exceptions and keep message and code through RememberError. Callers therefore learn of a
 * failure from a false or empty result and then ask for the last error.
 */
#include "excel/PfExcel.h"

#include "platform/ole/AutoCall.h"
#include "platform/ole/OleException.h"
#include "platform/sysutils/Exception.h"
#include "platform/text/Cp932.h"

#include <cmath>
#include <cstdio>
#include <string_view>

using ole::OleVariant;

namespace {

constexpr char16_t kServerProgId[] = u"Excel.Application";

constexpr double kFirstDate = -657434;     // 0100-01-01, the earliest automation date
constexpr double kDayAfterLastDate = 2958466; // 10000-01-01
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysFrom1970ToDateZero = -25569; // 1899-12-30

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01.
CivilDate civilFromDays(std::int64_t days)
{
    // Moves the origin to 0000-03-01. With years starting in March, the leap day is the last day
    // of a year and cannot shift the months after it. Serial 45000 arrives as 19431 and becomes
    // 738899: era 5, day 8414 of the era, year 23, day 14 of that year, hence 2023-03-15.
    days += 719468;
    // Eras are 400 years of 146097 days. The adjustment makes the division round down for negative
    // days too, which keeps dayOfEra from 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // From March on, each five months take 153 days, so one linear formula finds the month without
    // a table; 0 is March and 11 is February.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February close the shifted year, so they belong to the next civil year.
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// yyyy/mm/dd, then H:mm:ss when there is a time of day; a time alone when the day is day 0.
// The whole part counts days from 1899-12-30; the fraction, taken without its sign, is the
// time of day, so that -1.25 is 1899-12-29 6:00.
std::string dateText(double date)
{
    // The lower bound is a day further out because -657434.75 is still a time on the first day.
    // Written as a negation, the test also refuses NaN, which would otherwise reach the integer
    // casts.
    if (!(date > kFirstDate - 1 && date < kDayAfterLastDate))
        throw Exception(u"The cell holds a date outside the range of dates");
    const double whole = std::trunc(date);
    auto days = static_cast<std::int64_t>(whole);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(date - whole) * kSecondsPerDay));
    // A fraction within half a second of midnight rounds up to a full day: 1.999999 gives 86400
    // seconds and becomes day 2 at 0:00:00. Without the carry the text would read 24:00:00.
    if (seconds == kSecondsPerDay) {
        ++days;
        seconds = 0;
    }
    char time[16];
    std::snprintf(time, sizeof time, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    // 0.25 gives 6:00:00 without a date, and 0 itself gives 0:00:00.
    if (days == 0)
        return time;
    const CivilDate civil = civilFromDays(days + kDaysFrom1970ToDateZero);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld/%02u/%02u", static_cast<long long>(civil.year), civil.month, civil.day);
    return seconds == 0 ? std::string(text) : std::string(text) + ' ' + time;
}

// The server reports cell errors as 0x800A0000 plus 2000 and a small number, so 0x800A07D7 leaves
// 7, #DIV/0!. The unsigned subtraction wraps for smaller codes, which then land in the default
// branch.
std::u16string errorName(ole::HRESULT scode)
{
    switch (static_cast<std::uint32_t>(scode) - 0x800A07D0u) {
    case 0x00: return u"#NULL!";
    case 0x07: return u"#DIV/0!";
    case 0x0F: return u"#VALUE!";
    case 0x17: return u"#REF!";
    case 0x1D: return u"#NAME?";
    case 0x24: return u"#NUM!";
    case 0x2A: return u"#N/A";
    default: return ole::systemErrorText(scode);
    }
}

// A cell's value as text in code page 932; a value that has no text form throws.
std::string valueText(const OleVariant& value)
{
    switch (value.vt()) {
    case ole::VT_EMPTY: return {};
    case ole::VT_BSTR: return text::toAnsi(value.text());
    case ole::VT_R8: {
        char number[32];
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints as 0.3; 1e15 and
        // above switch to exponent form, as in 1E+15.
        std::snprintf(number, sizeof number, "%.15G", value.doubleValue());
        return number;
    }
    case ole::VT_DATE: return dateText(value.dateValue());
    case ole::VT_BOOL: return value.boolValue() ? "True" : "False";
    case ole::VT_I4: return std::to_string(value.intValue());
    case ole::VT_ERROR: throw Exception(u"The cell holds the error value " + errorName(value.errorCode()));
    case ole::VT_DISPATCH: break;
    }
    throw Exception(u"The cell value is an object, not a value");
}

// A failed conversion is thrown with its HRESULT, so that RememberError can keep the code and not
// just the text.
std::int32_t countOf(const OleVariant& collection)
{
    std::int32_t count = 0;
    if (const ole::HRESULT hr = ole::changeTypeToInt32(ole::propertyGet(collection, u"Count"), &count); ole::FAILED(hr))
        throw ole::EOleException(ole::systemErrorText(hr), hr);
    return count;
}

} // namespace

CPfExcel::CPfExcel() : m_lastErrorCode(ole::S_OK), m_isOpen(false), m_cols(-1), m_rows(-1) {}

CPfExcel::~CPfExcel()
{
    CloseBook();
}

bool CPfExcel::OpenBook(const std::u16string& path)
{
    m_isOpen = false;
    m_rows = -1;
    m_cols = -1;
    m_fileName = path;
    if (m_fileName.empty())
        return false;
    try {
        m_app = ole::createOleObject(kServerProgId);
        ole::propertyPut(m_app, u"Visible", false);
        // A prompt from a hidden server would wait for an answer nobody can give.
        ole::propertyPut(m_app, u"DisplayAlerts", false);
        {
            // The inner block drops the reference to the collection as soon as the workbook is
            // open.
            const OleVariant books = ole::propertyGet(m_app, u"WorkBooks");
            m_book = ole::methodCall(books, u"Open", {m_fileName});
        }
        m_sheets = ole::propertyGet(m_book, u"WorkSheets");
        m_sheet = ole::propertyGet(m_book, u"ActiveSheet");
        m_range = ole::propertyGet(m_sheet, u"UsedRange");
        m_cols = countOf(ole::propertyGet(m_range, u"Columns"));
        m_rows = countOf(ole::propertyGet(m_range, u"Rows"));
        // Set last, so a failure in any step above leaves the reader closed.
        m_isOpen = true;
    } catch (const Exception& e) {
        RememberError(e);
    }
    return m_isOpen;
}

std::int32_t CPfExcel::GetRowCount() const
{
    return m_rows;
}

// Coordinates count from the sheet's A1, not from the corner of the used range. An empty cell and
// a failed read both give the empty text.
std::string CPfExcel::GetCellText(std::int32_t row, std::int32_t column)
{
    std::string result;
    try {
        const OleVariant cells = ole::propertyGet(m_sheet, u"Cells");
        const OleVariant cell = ole::propertyGet(cells, u"Item", {row, column});
        result = valueText(ole::propertyGet(cell, u"Value"));
    } catch (const Exception& e) {
        RememberError(e);
    }
    return result;
}

void CPfExcel::CloseBook()
{
    if (m_isOpen) {
        try {
            if (m_book.vt() == ole::VT_DISPATCH) {
                ole::procedureCall(m_book, u"Close");
                ole::procedureCall(m_app, u"Quit");
            }
        } catch (const Exception& e) {
            RememberError(e);
        }
        // Cleared even if Close or Quit threw, so a second call, such as the destructor's, does
        // not repeat them. The measured counts stay as they were.
        m_isOpen = false;
    }
    m_range.clear();
    m_book.clear();
    m_app.clear();
    m_sheets.clear();
    m_sheet.clear();
    m_spare.clear();
}

const std::u16string& CPfExcel::GetLastError() const
{
    return m_lastError;
}

// A later success does not clear the stored code, so the kind has meaning only right after a
// failure.
CPfExcel::ErrorKind CPfExcel::GetLastErrorKind() const
{
    using ole::HRESULT_FROM_WIN32;
    switch (m_lastErrorCode) {
    case HRESULT_FROM_WIN32(ole::ERROR_FILE_NOT_FOUND): return ErrorKind::FileMissing;
    case HRESULT_FROM_WIN32(ole::ERROR_ACCESS_DENIED): return ErrorKind::AccessDenied;
    case HRESULT_FROM_WIN32(ole::ERROR_BAD_FORMAT): return ErrorKind::NotWorkbook;
    case HRESULT_FROM_WIN32(ole::ERROR_FILE_CORRUPT): return ErrorKind::Damaged;
    case HRESULT_FROM_WIN32(ole::ERROR_INVALID_PASSWORD): return ErrorKind::PasswordProtected;
    default: return ErrorKind::Other;
    }
}

void CPfExcel::RememberError(const Exception& error)
{
    m_lastError = error.Message();
    // Only automation exceptions carry a code; others, such as a date out of range, get E_FAIL and
    // so count as Other.
    const auto* automation = dynamic_cast<const ole::EOleException*>(&error);
    m_lastErrorCode = automation ? automation->ErrorCode() : ole::E_FAIL;
}
