/*
 * Reads the local time from a replaceable clock, falling back to the system's when none is set.
 */
#include "platform/sysutils/DateTime.h"

#include <ctime>

namespace sysutils {
namespace {

std::function<DateTime()>& installedClock()
{
    static std::function<DateTime()> clock;
    return clock;
}

DateTime systemNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace

DateTime Now()
{
    return installedClock() ? installedClock()() : systemNow();
}

void setClock(std::function<DateTime()> clock)
{
    installedClock() = std::move(clock);
}

} // namespace sysutils
