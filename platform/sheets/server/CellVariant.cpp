/*
 * Converts a cell's value to the variant an automation client receives, shifting date serials to
 * the automation day count where the two differ.
 */
#include "platform/sheets/server/CellVariant.h"

#include <string>

namespace sheets::server {

using ole::OleVariant;

namespace {

constexpr double kFirstDayAfterLastDate = 2958466; // 10000-01-01 as an automation date
constexpr double kDays1900To1904 = 1462;
constexpr double kFictitiousLeapDay = 60; // 1900-02-29 in the 1900 system
constexpr ole::HRESULT kFirstErrorScode = ole::hresult(0x800A07D0);

} // namespace

// In the 1900 system serial 1 becomes 2 and 59 becomes 60, while 61 stays 61; in the 1904 system 0
// becomes 1462.
OleVariant dateVariant(double serial, bool date1904)
{
    if (!(serial >= 0)) // NaN as well
        return serial;
    double date = serial;
    if (date1904)
        date = serial + kDays1900To1904;
    else if (serial >= 1 && serial < kFictitiousLeapDay)
        date = serial + 1;
    else if (serial >= kFictitiousLeapDay && serial < kFictitiousLeapDay + 1)
        return serial;
    // Tested after the shift, so the 1904 system reaches the limit at serial 2957004; the number
    // returned is the unshifted one.
    if (date >= kFirstDayAfterLastDate)
        return serial;
    return OleVariant::Date{date};
}

OleVariant cellVariant(const CellValue& cell, bool date1904)
{
    switch (cell.kind) {
    case CellKind::Empty: return {};
    case CellKind::Number: return cell.number;
    case CellKind::Date: return dateVariant(cell.number, date1904);
    case CellKind::Text: return std::u16string(cell.text);
    case CellKind::Bool: return cell.boolean;
    // An error code of 7 gives 0x800A07D7.
    case CellKind::Error: return OleVariant::Error{kFirstErrorScode + cell.error};
    }
    return {};
}

} // namespace sheets::server
