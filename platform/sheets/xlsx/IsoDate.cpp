/*
 * Turns an ISO 8601 date, time or both into a spreadsheet serial: whole days plus a fraction of a
 * day. The small readers each take their piece off the front of a shared view, so they must be
 * called in the order of the text. The date part becomes a day count and then a serial in the
 * workbook's date system, the time is added, and whatever is left must be a valid zone or nothing.
 */
#include "platform/sheets/xlsx/IsoDate.h"

#include "platform/sheets/xlsx/NumberParsing.h"

#include <cstdint>

namespace sheets::xlsx {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // The year is taken to start in March, which puts the leap day at its end; January and
    // February belong to the year before.
    year -= month <= 2;
    // Division rounds toward zero, so negative years are shifted to round down: year -1 gives -400
    // / 400 = -1.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Gives the days before each month counted from March: 0 for March, (153 + 2) / 5 = 31 for
    // April, 308 / 5 = 61 for May.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

bool isLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned daysInMonth(unsigned year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as it indexes the table; daySerial checks that first.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads exactly count digits.
bool readDigits(std::string_view& text, std::size_t count, unsigned& value)
{
    if (text.size() < count)
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    // The view moves on only when all the digits were there.
    text.remove_prefix(count);
    return true;
}

bool readSeparator(std::string_view& text, char separator)
{
    if (text.empty() || text[0] != separator)
        return false;
    text.remove_prefix(1);
    return true;
}

// hh:mm[:ss[.fff]] as a fraction of a day; 24:00:00 is the end of the day.
std::optional<double> readTime(std::string_view& text)
{
    unsigned hours, minutes, seconds = 0;
    if (!readDigits(text, 2, hours) || !readSeparator(text, ':') || !readDigits(text, 2, minutes))
        return std::nullopt;
    double fraction = 0;
    if (readSeparator(text, ':')) {
        if (!readDigits(text, 2, seconds))
            return std::nullopt;
        if (!text.empty() && (text[0] == '.' || text[0] == ',')) {
            text.remove_prefix(1);
            double scale = 0.1;
            std::size_t digits = 0;
            // Each digit weighs a tenth of the one before: ".25" adds 0.2 and 0.05.
            for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits, scale /= 10)
                fraction += (text[digits] - '0') * scale;
            if (digits == 0)
                return std::nullopt;
            text.remove_prefix(digits);
        }
    }
    if (minutes > 59 || seconds > 59 || hours > 24 || (hours == 24 && (minutes || seconds || fraction > 0)))
        return std::nullopt;
    // 18:00 gives 64800 / 86400 = 0.75, and 24:00 gives 1, which carries a date to the next day.
    return (hours * 3600.0 + minutes * 60.0 + seconds + fraction) / 86400.0;
}

// Z, +hh:mm, -hh:mm, +hhmm or +hh: accepted and ignored.
bool readZone(std::string_view& text)
{
    if (text == "Z")
        return true;
    // No zone at all is accepted; other leftover text is not.
    if (text.empty() || (text[0] != '+' && text[0] != '-'))
        return text.empty();
    text.remove_prefix(1);
    unsigned hours, minutes = 0;
    if (!readDigits(text, 2, hours))
        return false;
    readSeparator(text, ':');
    if (!text.empty() && !readDigits(text, 2, minutes))
        return false;
    return text.empty() && hours <= 23 && minutes <= 59;
}

// The 1900 date system counts 1900-02-29, a day that never was, as serial 60, so the serials
// before 1900-03-01 are one lower than the day count suggests.
std::optional<double> daySerial(unsigned year, unsigned month, unsigned day, bool date1904)
{
    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    // Must come before the check against the month's length, which is 28 days for February 1900.
    if (!date1904 && year == 1900 && month == 2 && day == 29)
        return 60.0;
    if (day > daysInMonth(year, month))
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day);
    if (date1904)
        return static_cast<double>(days - daysFromCivil(1904, 1, 1));
    // Thus 1900-01-01 is 1 and 1900-02-28 is 59, while 1900-03-01, counted from a day earlier, is
    // 61.
    if (days < daysFromCivil(1900, 3, 1))
        return static_cast<double>(days - daysFromCivil(1899, 12, 31));
    return static_cast<double>(days - daysFromCivil(1899, 12, 30));
}

} // namespace

std::optional<double> isoDateSerial(std::string_view text, bool date1904)
{
    text = trimXmlSpace(text);
    double serial = 0;
    unsigned year, month, day;
    std::string_view rest = text;
    if (readDigits(rest, 4, year) && readSeparator(rest, '-')) {
        if (!readDigits(rest, 2, month) || !readSeparator(rest, '-') || !readDigits(rest, 2, day))
            return std::nullopt;
        const auto days = daySerial(year, month, day, date1904);
        if (!days)
            return std::nullopt;
        serial = *days;
        // Without a 'T' the date stands alone, and only a zone may follow.
        if (!readSeparator(rest, 'T'))
            return readZone(rest) ? std::optional(serial) : std::nullopt;
    } else {
        // The failed attempt may have taken four digits off, so the time is read from the start
        // again.
        rest = text;
        readSeparator(rest, 'T');
    }
    const auto time = readTime(rest);
    if (!time || !readZone(rest))
        return std::nullopt;
    // In the 1900 system "2024-01-01T12:00" gives 45292 + 0.5; a time alone keeps a serial of 0
    // for its day.
    return serial + *time;
}

} // namespace sheets::xlsx
