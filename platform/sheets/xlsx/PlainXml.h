#pragma once

#include "platform/sheets/xlsx/XmlPart.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sheets::xlsx {

// Parses open + piece + close, where open starts elements of the caller's own and close ends
// them, with pugixml, several times faster than expat but less strict. Hands the handler the
// events expat would and returns true only where expat would read the same text without
// failing, the limits of parseXmlText with maxEventGap included. Else returns false, the handler
// having seen part of the events, and the text is for expat to read or refuse: a piece outside
// printable ASCII, with references, comments, CDATA sections, declarations or processing
// instructions, with repeated attributes, or not well-formed. Passes on what the handler throws.
// scratch holds the text while it is parsed in place.
bool parsePlainXmlPiece(std::string_view open, std::string_view piece, std::string_view close,
                        std::uint64_t maxEventGap, XmlHandler& handler, std::string& scratch);

} // namespace sheets::xlsx
