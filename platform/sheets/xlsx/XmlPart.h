#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sheets::xlsx {

class ZipPackage;
class ZipPart;

// Element and attribute names without their namespace prefix: writers differ in the prefixes
// they choose ("x:c" and "c" are the same cell).
inline std::string_view localName(const char* qualifiedName)
{
    const char* local = qualifiedName;
    const char* p = qualifiedName;
    for (; *p; ++p) {
        if (*p == ':')
            local = p + 1;
    }
    return {local, static_cast<std::size_t>(p - local)};
}

// An element's attributes as the XML parser hands them: name, value, name, value, ..., null.
class XmlAttributes {
public:
    explicit XmlAttributes(const char** pairs) : m_pairs(pairs) {}

    // The value of the attribute with this local name, or null.
    const char* find(std::string_view name) const;
    // Calls visit(localName, value) for each attribute.
    template<class Visit>
    void forEach(Visit&& visit) const
    {
        for (const char** pair = m_pairs; pair[0]; pair += 2)
            visit(localName(pair[0]), pair[1]);
    }

private:
    const char** m_pairs;
};

// Receives the elements of one part by local name.
class XmlHandler {
public:
    virtual ~XmlHandler() = default;
    virtual void startElement(std::string_view name, const XmlAttributes& attributes) = 0;
    virtual void endElement(std::string_view name) = 0;

protected:
    // Character data is appended to sink until stopText().
    void collectText(std::string& sink) { m_text = &sink; }
    void stopText() { m_text = nullptr; }

private:
    friend struct XmlParse;
    friend struct PlainXmlWalk;
    std::string* m_text = nullptr;
};

// Streams the part through the XML parser into the handler. A DOCTYPE is refused, so no entity is
// ever declared or expanded. Throws ReadError for a part that is not well-formed or over a limit,
// and passes on what the handler throws.
void parseXmlPart(ZipPart& part, XmlHandler& handler);

// Opens a part that may be no larger than the small parts are allowed and parses it so.
void parseSmallPart(const ZipPackage& package, const std::string& partName, XmlHandler& handler);

// Reads a small part with a Handler made from the part's name and returns its result().
template<class Handler>
auto readSmallPart(const ZipPackage& package, const std::string& partName)
{
    Handler handler(partName);
    parseSmallPart(package, partName, handler);
    return handler.result();
}

// Parses a document held in memory, given as pieces that follow each other, with the same
// refusals; partName names it in failures. Fails as well where more than maxEventGap bytes lie
// between the ends of two events (element starts and ends, pieces of text), or after the last.
void parseXmlText(const std::string& partName, std::initializer_list<std::string_view> pieces,
                  std::uint64_t maxEventGap, XmlHandler& handler);

} // namespace sheets::xlsx
