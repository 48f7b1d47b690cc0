#pragma once

#include <QString>

#include <span>
#include <string>

namespace vcl {

// Appends a list's comma text, in the ANSI code page, to out: the items joined by ",", each
// quoted with "..." (inner quotes doubled) when it holds a double quote, a comma or a character
// from U+0001 to U+0020. Appending lets a writer of many lines reuse one buffer.
void AppendCommaText(std::string& out, std::span<const QString> items);

} // namespace vcl
