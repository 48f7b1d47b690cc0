#include "platform/sheets/xlsx/XmlPart.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <memory>

namespace sheets::xlsx {

std::string_view localName(const char* qualifiedName)
{
    const char* local = qualifiedName;
    const char* p = qualifiedName;
    for (; *p; ++p) {
        if (*p == ':')
            local = p + 1;
    }
    return {local, static_cast<std::size_t>(p - local)};
}

const char* XmlAttributes::find(std::string_view name) const
{
    for (const char** pair = m_pairs; pair[0]; pair += 2) {
        if (localName(pair[0]) == name)
            return pair[1];
    }
    return nullptr;
}

// The state the parser's callbacks share. Nothing may be thrown through the parser's C frames:
// a failure is kept and the parser stopped.
struct XmlParse {
    XML_Parser parser;
    XmlHandler& handler;
    const std::string& partName;
    int depth = 0;
    bool progressed = false;
    std::exception_ptr error = nullptr;

    void stop(std::exception_ptr failure)
    {
        if (!error)
            error = std::move(failure);
        XML_StopParser(parser, XML_FALSE);
    }

    template<class Step>
    void guarded(Step&& step)
    {
        try {
            step();
        } catch (...) {
            stop(std::current_exception());
        }
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<XmlParse*>(data);
        self.progressed = true;
        if (self.error)
            return;
        self.guarded([&] {
            if (++self.depth > limits::kMaxXmlDepth)
                fail("The part " + self.partName + " nests its XML elements deeper than " +
                     std::to_string(limits::kMaxXmlDepth) + " levels.");
            self.handler.startElement(localName(name), XmlAttributes(attributes));
        });
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        auto& self = *static_cast<XmlParse*>(data);
        self.progressed = true;
        if (self.error)
            return;
        --self.depth;
        self.guarded([&] { self.handler.endElement(localName(name)); });
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        auto& self = *static_cast<XmlParse*>(data);
        self.progressed = true;
        std::string* sink = self.handler.m_text;
        if (!sink || self.error)
            return;
        self.guarded([&] {
            if (sink->size() + static_cast<std::size_t>(length) > limits::kMaxTextBytes)
                fail("The part " + self.partName + " holds a text longer than " +
                     std::to_string(limits::kMaxTextBytes) + " bytes.");
            sink->append(text, static_cast<std::size_t>(length));
        });
    }

    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto& self = *static_cast<XmlParse*>(data);
        self.guarded([&] {
            fail("The part " + self.partName +
                 " declares a document type, which no workbook part has; it is refused with its entities.");
        });
    }
};

void parseXmlPart(ZipPart& part, XmlHandler& handler)
{
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                             &XML_ParserFree);
    if (!parser)
        fail("There is not enough memory for the XML parser.");
    XmlParse parse{parser.get(), handler, part.name()};
    XML_SetUserData(parser.get(), &parse);
    XML_SetElementHandler(parser.get(), &XmlParse::onStart, &XmlParse::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &XmlParse::onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), &XmlParse::onDoctype);

    // The parser keeps an unfinished token and parses it again with each further chunk, so a
    // token without end would cost quadratic time: bytes without any event are counted.
    std::size_t bytesWithoutEvent = 0;
    for (;;) {
        void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(limits::kReadChunkBytes));
        if (!buffer)
            fail("There is not enough memory to parse the part " + part.name() + ".");
        const std::size_t count = part.read(static_cast<char*>(buffer), limits::kReadChunkBytes);
        const bool last = count == 0;
        parse.progressed = false;
        if (XML_ParseBuffer(parser.get(), static_cast<int>(count), last) != XML_STATUS_OK) {
            if (parse.error)
                std::rethrow_exception(parse.error);
            fail(ReadFailure::Damaged, "The part " + part.name() + " is not well-formed XML (line " +
                 std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                 std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1) +
                 "): " + XML_ErrorString(XML_GetErrorCode(parser.get())) + ".");
        }
        if (last)
            return;
        bytesWithoutEvent = parse.progressed ? 0 : bytesWithoutEvent + count;
        if (bytesWithoutEvent > limits::kMaxXmlTokenBytes)
            fail("The part " + part.name() + " holds an XML tag or comment longer than " +
                 std::to_string(limits::kMaxXmlTokenBytes) + " bytes.");
    }
}

} // namespace sheets::xlsx
