#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sheets::xlsx {

// Numbers as the parts write them, surrounding XML whitespace allowed; nullopt when malformed.
std::optional<std::uint32_t> parseUnsigned(std::string_view text);
std::optional<double> parseDouble(std::string_view text); // finite values only

std::string_view trimXmlSpace(std::string_view text);

// An xsd:boolean attribute: "1" or "true".
bool isXmlTrue(std::string_view text);

} // namespace sheets::xlsx
