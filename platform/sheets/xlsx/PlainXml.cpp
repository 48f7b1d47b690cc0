#include "platform/sheets/xlsx/PlainXml.h"

#include "platform/sheets/xlsx/Limits.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sheets::xlsx {

namespace {

// More attributes than any cell or row tag has: beyond that, checking them for repeats pair by
// pair is left to expat.
constexpr std::size_t kMaxPlainAttributes = 16;

// Text pugixml reads as expat does, or refuses: printable ASCII with tab, line feed and carriage
// return, without references, comments, CDATA sections, declarations, processing instructions or
// "]]>" (which expat refuses in character data, and allows in attribute values).
bool isPlain(std::string_view text)
{
    using Byte = std::uint8_t;
    const auto* bytes = reinterpret_cast<const Byte*>(text.data());
    const auto isOdd = [](Byte c) -> Byte {
        return ((c < 0x20) & (c != '\t') & (c != '\n') & (c != '\r')) | (c >= 0x7F) | (c == '&');
    };
    if (text.size() < 3)
        return std::none_of(bytes, bytes + text.size(), isOdd);
    // Each byte is judged with the two before it rather than with flags carried along, in bytes
    // and with bitwise operators, so that the loop vectorizes.
    Byte odd = isOdd(bytes[0]) | isOdd(bytes[1]) | ((bytes[0] == '<') & ((bytes[1] == '!') | (bytes[1] == '?')));
    for (std::size_t i = 2; i < text.size(); ++i) {
        const Byte c = bytes[i];
        const Byte before = bytes[i - 1];
        odd |= isOdd(c) | ((before == '<') & ((c == '!') | (c == '?'))) | ((c == '>') & (before == ']') & (bytes[i - 2] == ']'));
    }
    return odd == 0;
}

} // namespace

// Hands the parsed tree to the handler in document order, as expat's callbacks would, and turns
// down what pugixml takes but expat refuses.
struct PlainXmlWalk {
    XmlHandler& handler;
    const char* begin;
    std::uint64_t maxEventGap;
    std::uint64_t lastEvent = 0;
    std::vector<const char*> pairs;

    // Expat's gap runs from the end of one event to the end of the next, which lies before the
    // start of the one after: starts half the gap apart keep within it.
    bool event(const char* at)
    {
        const auto offset = static_cast<std::uint64_t>(at - begin);
        if (offset - lastEvent > maxEventGap / 2)
            return false;
        lastEvent = offset;
        return true;
    }

    // Each accessor of pugixml is a call into its library: each is asked once per node.
    bool start(pugi::xml_node element, const char* name, std::string_view local, int depth)
    {
        if (depth > limits::kMaxXmlDepth || !event(name - 1))
            return false;
        pairs.clear();
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            const char* attributeName = attribute.name();
            const char* value = attribute.value();
            if (pairs.size() == 2 * kMaxPlainAttributes || std::strchr(value, '<'))
                return false;
            for (std::size_t i = 0; i < pairs.size(); i += 2)
                if (std::strcmp(pairs[i], attributeName) == 0)
                    return false;
            pairs.push_back(attributeName);
            pairs.push_back(value);
        }
        pairs.push_back(nullptr);
        handler.startElement(local, XmlAttributes(pairs.data()));
        return true;
    }

    bool text(pugi::xml_node data)
    {
        const char* value = data.value();
        if (!event(value))
            return false;
        if (std::string* sink = handler.m_text) {
            const std::string_view text(value);
            if (sink->size() + text.size() > limits::kMaxTextBytes)
                return false;
            sink->append(text);
        }
        return true;
    }

    bool walk(const pugi::xml_document& document, std::size_t size)
    {
        const pugi::xml_node root = document.first_child();
        if (!root || root.type() != pugi::node_element || root.next_sibling())
            return false;
        // The local names of the open elements, by depth, for their ends.
        std::array<std::string_view, limits::kMaxXmlDepth + 1> open;
        pugi::xml_node node = root;
        int depth = 1;
        while (node) {
            const pugi::xml_node_type type = node.type();
            if (type == pugi::node_element) {
                const char* name = node.name();
                const std::string_view local = localName(name);
                if (!start(node, name, local, depth))
                    return false;
                open[static_cast<std::size_t>(depth)] = local;
                if (const pugi::xml_node child = node.first_child()) {
                    node = child;
                    ++depth;
                    continue;
                }
                handler.endElement(local);
            } else if (type != pugi::node_pcdata || !text(node)) {
                return false;
            }
            // The node is done: on to the next, ending each parent it was the last child of.
            for (;;) {
                if (const pugi::xml_node next = node.next_sibling()) {
                    node = next;
                    break;
                }
                node = node.parent();
                if (--depth == 0) {
                    node = pugi::xml_node();
                    break;
                }
                handler.endElement(open[static_cast<std::size_t>(depth)]);
            }
        }
        return size - lastEvent <= maxEventGap / 2;
    }
};

bool parsePlainXmlPiece(std::string_view open, std::string_view piece, std::string_view close,
                        std::uint64_t maxEventGap, XmlHandler& handler, std::string& scratch)
{
    if (!isPlain(piece))
        return false;
    scratch.assign(open);
    scratch += piece;
    scratch += close;
    pugi::xml_document document;
    // Whitespace between elements is kept, as expat reports it, and line ends and attribute
    // values are normalized as expat normalizes them.
    if (!document.load_buffer_inplace(scratch.data(), scratch.size(), pugi::parse_default | pugi::parse_ws_pcdata,
                                      pugi::encoding_utf8))
        return false;
    PlainXmlWalk walk{handler, scratch.data(), maxEventGap, 0, {}};
    return walk.walk(document, scratch.size());
}

} // namespace sheets::xlsx
