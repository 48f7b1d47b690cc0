#pragma once

#include "platform/text/Cp932.h"

#include <QString>

#include <algorithm>
#include <string>
#include <string_view>

// Controls and cells hold UTF-16; the program's logic works on CP932 narrow strings.
namespace vcl {

inline std::u16string_view utf16Of(const QString& text)
{
    // Not utf16(): for an empty cell, that allocates a terminated copy on every call.
    return {reinterpret_cast<const char16_t*>(text.constData()), static_cast<std::size_t>(text.size())};
}

inline QString fromUtf16(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline std::string toAnsi(const QString& text)
{
    return text::toAnsi(utf16Of(text));
}

inline QString fromAnsi(std::string_view ansi)
{
    // Most IDs and student numbers are plain ASCII: one allocation instead of two.
    if (std::all_of(ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
    return fromUtf16(text::fromAnsi(ansi));
}

} // namespace vcl
