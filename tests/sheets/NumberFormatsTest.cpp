// Which number formats make a number a date.

#include "platform/sheets/NumberFormats.h"

#include <gtest/gtest.h>

#include <map>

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

// The ids whose codes a file leaves implied, each with the code the format documentation gives
// it: those for all languages and the Japanese ones. Every other id is no built-in date.
TEST(NumberFormats, BuiltInDateIds)
{
    const std::map<std::uint32_t, bool> documented{
        {0, false},  // General
        {1, false},  // 0
        {2, false},  // 0.00
        {3, false},  // #,##0
        {4, false},  // #,##0.00
        {9, false},  // 0%
        {10, false}, // 0.00%
        {11, false}, // 0.00E+00
        {12, false}, // # ?/?
        {13, false}, // # ??/??
        {14, true},  // mm-dd-yy
        {15, true},  // d-mmm-yy
        {16, true},  // d-mmm
        {17, true},  // mmm-yy
        {18, true},  // h:mm AM/PM
        {19, true},  // h:mm:ss AM/PM
        {20, true},  // h:mm
        {21, true},  // h:mm:ss
        {22, true},  // m/d/yy h:mm
        {27, true},  // [$-411]ge.m.d
        {28, true},  // [$-411]ggge"年"m"月"d"日"
        {29, true},  // [$-411]ggge"年"m"月"d"日"
        {30, true},  // m/d/yy
        {31, true},  // yyyy"年"m"月"d"日"
        {32, true},  // h"時"mm"分"
        {33, true},  // h"時"mm"分"ss"秒"
        {34, true},  // yyyy"年"m"月"
        {35, true},  // m"月"d"日"
        {36, true},  // [$-411]ge.m.d
        {37, false}, // #,##0 ;(#,##0)
        {38, false}, // #,##0 ;[Red](#,##0)
        {39, false}, // #,##0.00;(#,##0.00)
        {40, false}, // #,##0.00;[Red](#,##0.00)
        {45, true},  // mm:ss
        {46, true},  // [h]:mm:ss
        {47, true},  // mmss.0
        {48, false}, // ##0.0E+0
        {49, false}, // @
        {50, true},  // [$-411]ge.m.d
        {51, true},  // [$-411]ggge"年"m"月"d"日"
        {52, true},  // yyyy"年"m"月"
        {53, true},  // m"月"d"日"
        {54, true},  // [$-411]ggge"年"m"月"d"日"
        {55, true},  // yyyy"年"m"月"
        {56, true},  // m"月"d"日"
        {57, true},  // [$-411]ge.m.d
        {58, true},  // [$-411]ggge"年"m"月"d"日"
    };
    for (std::uint32_t id = 0; id < 200; ++id) {
        const auto entry = documented.find(id);
        EXPECT_EQ(sheets::isBuiltInDateFormat(id), entry != documented.end() && entry->second) << id;
    }
}

} // namespace
