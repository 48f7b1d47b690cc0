#include "platform/text/Cp932.h"

#include <gtest/gtest.h>

#include <string>

using text::fromAnsi;
using text::toAnsi;

namespace {

struct Case {
    const char* name;
    std::u16string utf16;
    std::string ansi;
};

TEST(Cp932, ConvertsBothWays)
{
    const Case cases[] = {
        {"ascii", u"PC-01 abc", "PC-01 abc"},
        {"kanji", u"貸", "\x91\xDD"},
        {"header", u"状態", "\x8F\xF3\x91\xD4"},
        {"ideographic space", u"\u3000", "\x81\x40"},
        {"full-width minus", u"\uFF0D", "\x81\x7C"},
        {"half-width katakana", u"\uFF71", "\xB1"},
        {"NEC row 13", u"\u2460", "\x87\x40"},
        {"IBM extension", u"\u2170", "\xFA\x40"},
        {"yen sign stays backslash", u"\\", "\\"},
        {"empty", u"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toAnsi(c.utf16), c.ansi);
        EXPECT_EQ(fromAnsi(c.ansi), c.utf16);
    }
}

TEST(Cp932, CharactersTheCodePageLacksBecomeQuestionMarks)
{
    EXPECT_EQ(toAnsi(u"Äb"), "?b");
    EXPECT_EQ(toAnsi(u"a\U0001F600b"), "a?b"); // a surrogate pair is one character
    EXPECT_EQ(toAnsi(u"x\xD800y"), "x?y");     // a lone surrogate
    EXPECT_EQ(toAnsi(u"→"), "\x81\xA8");
    EXPECT_EQ(toAnsi(u"Ω\u00E9"), "\x83\xB6?");
}

TEST(Cp932, InvalidBytesBecomeKatakanaMiddleDot)
{
    EXPECT_EQ(fromAnsi("\x80"), u"\u30FB");
    EXPECT_EQ(fromAnsi("a\xA0" "b"), u"a\u30FB" "b");
    EXPECT_EQ(fromAnsi("\x81"), u"\u30FB");          // a lead byte cut off at the end
    EXPECT_EQ(fromAnsi("\x81\x20"), u"\u30FB ");     // a lead byte before an invalid trail byte
}

// Every text CP932 can hold survives the round trip, NEC and IBM rows included.
TEST(Cp932, RoundTripOverEveryValidCode)
{
    int valid = 0;
    for (int b = 0; b < 0x100; ++b) {
        const std::string single(1, static_cast<char>(b));
        const std::u16string decoded = fromAnsi(single);
        if (decoded == u"\u30FB")
            continue;
        ++valid;
        EXPECT_EQ(toAnsi(decoded), single) << std::hex << b;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string decoded = fromAnsi(code);
            if (decoded.size() != 1 || decoded == u"\u30FB")
                continue;
            ++valid;
            // Codes that duplicate another (NEC-selected IBM rows) encode to the preferred
            // code: what must hold is that the text comes back unchanged.
            EXPECT_EQ(fromAnsi(toAnsi(decoded)), decoded) << std::hex << lead << ' ' << trail;
        }
    }
    EXPECT_GT(valid, 7000 + 128);
}

} // namespace
