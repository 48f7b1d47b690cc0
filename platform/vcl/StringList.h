#pragma once

#include <QString>
#include <QStringList>

namespace vcl {

// A list's comma text: the items joined by ",", each quoted with "..." (inner quotes doubled)
// when it holds a double quote, a comma or a character from U+0001 to U+0020.
QString CommaText(const QStringList& items);

} // namespace vcl
