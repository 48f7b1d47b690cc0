/*
 * Formats fixed times with several patterns and compares the text, covering zero padding, literal
 * characters and the two meanings of mm.
 */
#include "platform/text/FormatDateTime.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatDateTime, FormatsThePatternLetters)
{
    // Month 4 and minute 5 differ, so hh:mm giving 09:05 and not 09:04 proves that the minutes
    // were used.
    const sysutils::DateTime morning{2019, 4, 1, 9, 5, 7};
    const sysutils::DateTime evening{2026, 12, 31, 23, 59, 58};
    struct Case {
        const char* pattern;
        sysutils::DateTime time;
        const char* text;
    };
    const Case cases[] = {
        {"yyyy/mm/dd, hh:nn:ss", morning, "2019/04/01, 09:05:07"},
        {"yyyy/mm/dd hh:nn:ss", evening, "2026/12/31 23:59:58"},
        {"hh:mm", morning, "09:05"}, // mm after an hour field is the minutes
        {"mm-dd", evening, "12-31"},
        {"at yyyy!", morning, "at 2019!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::FormatDateTime(c.pattern, c.time), c.text) << c.pattern;
}

} // namespace
