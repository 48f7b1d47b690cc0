// Which number format codes make a number a date.

#include "platform/sheets/xls/NumberFormats.h"

#include <gtest/gtest.h>

namespace {

// A number format code and whether a number shown with it counts as a date.
struct FormatCode {
    std::u16string_view code;
    bool isDate;
};

class DateFormatCode : public testing::TestWithParam<FormatCode> {};

TEST_P(DateFormatCode, isRecognised)
{
    EXPECT_EQ(sheets::xls::isDateFormatCode(GetParam().code), GetParam().isDate);
}

// A date letter does not count inside quotes, after a backslash, or after the _ and * that take
// the next character; nor does one in a colour or locale bracket. Elapsed times such as [h] and
// [mm] do count. The last code has no closing bracket and must still end in a plain false.
INSTANTIATE_TEST_SUITE_P(Codes, DateFormatCode,
                         testing::Values(FormatCode{u"General", false}, FormatCode{u"0.00", false},
                                         FormatCode{u"#,##0;[Red]-#,##0", false}, FormatCode{u"0.00E+00", false},
                                         FormatCode{u"##0.0e-0", false}, FormatCode{u"\"day\" 0", false},
                                         FormatCode{u"0\\d", false}, FormatCode{u"0_m", false},
                                         FormatCode{u"*d0", false}, FormatCode{u"[$-411]#,##0", false},
                                         FormatCode{u"#,##0ドル", false}, FormatCode{u"@", false},
                                         FormatCode{u"yyyy/mm/dd", true}, FormatCode{u"d-mmm", true},
                                         FormatCode{u"h:mm AM/PM", true}, FormatCode{u"[h]:mm", true},
                                         FormatCode{u"[mm]", true}, FormatCode{u"[ss].0", true},
                                         FormatCode{u"[$-411]ggge\"年\"m\"月\"d\"日\"", true},
                                         FormatCode{u"[Red]\"x\"General s", true}, FormatCode{u"[Blue", false}));

TEST(BuiltInDateFormats, areTheDateAndTimeIds)
{
    // Runs past the last date id so that the gaps, such as 23 to 26 and 48 to 49, and the custom
    // ids from 164 are checked to be no dates.
    for (std::uint16_t id = 0; id < 200; ++id) {
        const bool expected = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
                              (id >= 50 && id <= 58);
        EXPECT_EQ(sheets::xls::isBuiltInDateFormat(id), expected) << id;
    }
}

} // namespace
