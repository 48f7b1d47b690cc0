#pragma once

#include "platform/ole/OleVariant.h"
#include "platform/sheets/Workbook.h"

// How the server hands a cell's value to an automation client.
namespace sheets::server {

// The value as an automation variant: text VT_BSTR, number VT_R8, bool VT_BOOL, error
// VT_ERROR (0x800A07D0 plus the error's code), date VT_DATE (see dateVariant), empty VT_EMPTY.
ole::OleVariant cellVariant(const CellValue& cell, bool date1904);

// A date cell's serial number as an automation date, counted in days from 1899-12-30.
// The 1900 system counts 1900-02-29, a day that never was: serials from 1 to 59 lie one day
// behind the automation count, from 61 on they agree. A serial on that fictitious day (60 up
// to 61), which an automation date cannot hold, stays the plain number (VT_R8), as does a
// serial outside the dates a spreadsheet can show (below 0, or after 9999-12-31). A serial
// below 1 in the 1900 system is a time of day alone and stays as it is.
ole::OleVariant dateVariant(double serial, bool date1904);

} // namespace sheets::server
