/*
 * Turns text into numbers and booleans, independent of the C locale. Each function trims XML
 * whitespace first, and the number parsers then accept the text only if std::from_chars consumes
 * all of it.
 */
#include "platform/sheets/xlsx/NumberParsing.h"

#include <charconv>
#include <cmath>

namespace sheets::xlsx {

std::string_view trimXmlSpace(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isXmlTrue(std::string_view text)
{
    text = trimXmlSpace(text);
    return text == "1" || text == "true";
}

std::optional<std::uint32_t> parseUnsigned(std::string_view text)
{
    text = trimXmlSpace(text);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" stops short of the end, "-1" does not match an unsigned type, and 4294967296 is out of
    // range: all give nullopt.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view text)
{
    text = trimXmlSpace(text);
    // from_chars takes a minus sign but no plus.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which isfinite turns down.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace sheets::xlsx
