#include "platform/vcl/StringList.h"

namespace vcl {
namespace {

bool needsQuotes(const QString& item)
{
    for (const QChar c : item)
        if (c == QLatin1Char('"') || c == QLatin1Char(',') || (c.unicode() >= 0x01 && c.unicode() <= 0x20))
            return true;
    return false;
}

} // namespace

QString CommaText(const QStringList& items)
{
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        const QString& item = items[i];
        if (needsQuotes(item)) {
            QString doubled = item;
            doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += QLatin1Char('"') + doubled + QLatin1Char('"');
        } else {
            out += item;
        }
    }
    return out;
}

} // namespace vcl
