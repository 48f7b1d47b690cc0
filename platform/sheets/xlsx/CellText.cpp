/*
 * Turns the UTF-8 text of cells into UTF-16 and stores it in the workbook's string pool. The
 * tracker is told of each element's start and end and says which character data belongs to the
 * text; addCellText then decodes a text into a scratch buffer, checks the limits and adds it.
 */
#include "platform/sheets/xlsx/CellText.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/text/Utf.h"

namespace sheets::xlsx {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The code unit of an escape _xHHHH_ at the start of text, or -1.
int escapedCodeUnit(std::string_view text)
{
    // An escape takes exactly seven characters; the caller has already seen the leading
    // underscore.
    if (text.size() < 7 || text[1] != 'x' || text[6] != '_')
        return -1;
    int unit = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

} // namespace

void appendCellText(std::string_view utf8, std::u16string& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char lead = *p;
        if (lead == '_') {
            const int unit = escapedCodeUnit({reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)});
            if (unit >= 0) {
                // Decoding goes on after the escape and does not look at its result again, so
                // "_x005F_x000D_" gives the literal text "_x000D_". The unit is stored as it is,
                // so two escapes can form a surrogate pair.
                out.push_back(static_cast<char16_t>(unit));
                p += 7;
                continue;
            }
        }
        if (lead < 0x80) {
            out.push_back(lead);
            ++p;
            continue;
        }
        // The parser hands on valid UTF-8 only; the checks keep a broken sequence harmless.
        const std::ptrdiff_t length = lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 0 || end - p < length) {
            // Only one byte is passed over, so the bytes after it are still read on their own.
            out.push_back(u'\uFFFD');
            ++p;
            continue;
        }
        char32_t c;
        if (length == 2) {
            // For example, the bytes C3 A9 give 3 << 6 | 0x29 = 0xE9.
            c = (lead & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            p += 2;
        } else if (length == 3) {
            c = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            p += 3;
        } else {
            c = (lead & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
            p += 4;
        }
        text::appendCodePoint(out, c);
    }
}

std::uint32_t addCellText(StringPool& pool, std::string_view utf8, std::u16string& scratch)
{
    scratch.clear();
    appendCellText(utf8, scratch);
    // Both limits are checked before the pool changes. A text that brings the character count
    // exactly to its limit is still accepted.
    if (pool.size() >= limits::kMaxStrings)
        fail("The workbook has more than " + std::to_string(limits::kMaxStrings) + " texts.");
    if (pool.characterCount() + scratch.size() > limits::kMaxStringCharacters)
        fail("The texts of the workbook have more than " + std::to_string(limits::kMaxStringCharacters) +
             " characters.");
    return pool.add(scratch);
}

void RichTextTracker::start(std::string_view name)
{
    if (name == "t")
        m_inText = m_phoneticDepth == 0;
    else if (name == "rPh")
        ++m_phoneticDepth;
}

void RichTextTracker::end(std::string_view name)
{
    if (name == "t")
        m_inText = false;
    else if (name == "rPh")
        --m_phoneticDepth;
}

} // namespace sheets::xlsx
