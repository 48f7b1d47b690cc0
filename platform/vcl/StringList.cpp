#include "platform/vcl/StringList.h"

#include "platform/vcl/Ansi.h"

#include <algorithm>

namespace vcl {
namespace {

// The characters that call for quotes are single bytes in the code page, and no byte of a
// double-byte character is one of them, so the encoded item can be tested byte by byte.
bool needsQuotes(char c)
{
    return c == '"' || c == ',' || (c >= 0x01 && c <= 0x20);
}

} // namespace

void AppendCommaText(std::string& out, std::span<const QString> items)
{
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ',';
        const std::string item = toAnsi(items[i]);
        if (std::none_of(item.begin(), item.end(), needsQuotes)) {
            out += item;
            continue;
        }
        out += '"';
        for (const char c : item) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
}

} // namespace vcl
