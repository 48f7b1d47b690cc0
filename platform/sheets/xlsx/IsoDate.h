#pragma once

#include <optional>
#include <string_view>

namespace sheets::xlsx {

// The serial number of an ISO 8601 date, date and time, or time of day ("2024-04-01",
// "2024-04-01T09:30:00.5", "09:30") in the workbook's date system. A time zone suffix is
// accepted and ignored, as the serial numbers know none. nullopt when malformed.
std::optional<double> isoDateSerial(std::string_view text, bool date1904);

} // namespace sheets::xlsx
