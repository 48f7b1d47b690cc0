#pragma once

#include "platform/sheets/Workbook.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sheets::xlsx {

// Appends the UTF-16 form of a text as the XML parser gives it (well-formed UTF-8), decoding the
// escapes _xHHHH_ that stand for UTF-16 code units XML cannot hold; "_x005F_" is a literal "_".
void appendCellText(std::string_view utf8, std::u16string& out);

// Decodes a text as appendCellText does and adds it to the pool, within the limits on strings;
// returns its index. scratch is reused to spare an allocation per text.
std::uint32_t addCellText(StringPool& pool, std::string_view utf8, std::u16string& scratch);

// Follows a shared string <si> or an inline string <is>: the text of its <t> elements, directly
// or in rich text runs <r>, and not of the phonetic runs <rPh> that carry furigana.
class RichTextTracker {
public:
    void start(std::string_view name);
    void end(std::string_view name);
    // Whether character data now belongs to the text.
    bool inText() const { return m_inText; }
    void reset() { m_phoneticDepth = 0, m_inText = false; }

private:
    int m_phoneticDepth = 0;
    bool m_inText = false;
};

} // namespace sheets::xlsx
