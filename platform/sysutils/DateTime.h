#pragma once

#include <functional>

namespace sysutils {

// A local date and time as the clock reads it.
struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// The local clock; a test may set its own and pass an empty function to bring the real one back.
DateTime Now();
void setClock(std::function<DateTime()> clock);

} // namespace sysutils
