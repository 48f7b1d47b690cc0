// Which number formats make a number a date.

#include "platform/sheets/NumberFormats.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberFormats, DateFormatCodes)
{
    const struct {
        std::u16string_view code;
        bool isDate;
    } cases[] = {
        {u"General", false},
        {u"general", false},
        {u"0.00", false},
        {u"#,##0 \"円\"", false},
        {u"#,##0ドル", false},
        {u"0.00E+00", false},
        {u"##0.0e-0", false},
        {u"@", false},
        {u"0 \"days\"", false},  // quoted text
        {u"0\\d", false},        // escaped character
        {u"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", false},
        {u"0_h", false},         // the width of an h
        {u"*s0", false},         // padding with s
        {u"[Red]0.0;[Blue]-0.0", false},
        {u"#,##0;[Red]-#,##0", false},
        {u"[>=100]0;0.0", false},
        {u"[$-411]General", false},
        {u"[$-411]#,##0", false},
        {u"[DBNum1][$-411]General", false},
        {u"0;yyyy", false},      // only the first section decides
        {u"[Blue", false},
        {u"\"unterminated", false},
        {u"yyyy/mm/dd", true},
        {u"YYYY-MM-DD", true},
        {u"d-mmm", true},
        {u"h:mm", true},
        {u"mm:ss.0", true},
        {u"[h]:mm:ss", true},
        {u"[mm]:ss", true},
        {u"[ss].0", true},
        {u"[$-411]ge.m.d", true},
        {u"ggge\"年\"m\"月\"d\"日\"", true},
        {u"[$-411]ggge\"年\"m\"月\"d\"日\"", true},
        {u"[$-F800]dddd, mmmm dd, yyyy", true},
        {u"h AM/PM", true},
        {u"h:mm AM/PM", true},
        {u"0 A/P", true},
        {u"[Red][<0]yyyy", true},
        {u"[Red]\"x\"General s", true},
        {u"\"Date: \"e", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sheets::isDateFormatCode(c.code), c.isDate) << std::string(c.code.begin(), c.code.end());
}

TEST(NumberFormats, BuiltInDateIds)
{
    for (std::uint32_t id = 0; id < 200; ++id) {
        const bool expected = (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
                              (id >= 50 && id <= 58);
        EXPECT_EQ(sheets::isBuiltInDateFormat(id), expected) << id;
    }
}

} // namespace
