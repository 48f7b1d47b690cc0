/*
 * Drives the expat parser and passes its events to an XmlHandler under local names, with text
 * appended to the string the handler has chosen. An XmlParse travels through expat as user data
 * and holds what the callbacks share: depth, position and the first failure. Callbacks store an
 * exception there and stop the parser, and failParse() rethrows it once expat has returned.
 * parseXmlPart() feeds a zip part chunk by chunk, while parseXmlText() feeds pieces already in
 * memory; each makes a parser of its own.
 */
#include "platform/sheets/xlsx/XmlPart.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/ZipPackage.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <limits>
#include <memory>

namespace sheets::xlsx {

const char* XmlAttributes::find(std::string_view name) const
{
    // The list ends at a null name. With the pairs "r:id", "rId3", find("id") returns "rId3"; the
    // first match wins. The text belongs to expat and is valid only during the start callback.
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
    // When not 0: the most bytes allowed from the end of one event to the end of the next.
    std::uint64_t maxEventGap = 0;
    // Counted in bytes from the start of the document, across all pieces fed to the parser.
    std::uint64_t lastEventEnd = 0;

    void noteEvent()
    {
        progressed = true;
        // parseXmlPart() leaves the limit at 0 and relies on progressed alone.
        if (maxEventGap == 0)
            return;
        const auto end = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser) + XML_GetCurrentByteCount(parser));
        // The gap includes the event's own bytes, so one very long tag counts as well. With the
        // last end at 200 and a 10-byte event at 1200, the gap is 1010, which a limit of 1000
        // refuses.
        if (end - lastEventEnd > maxEventGap && !error)
            guarded([&] { fail("The part " + partName + " holds a long stretch without elements or text."); });
        lastEventEnd = end;
    }

    void stop(std::exception_ptr failure)
    {
        // The first failure is the cause, so later ones do not replace it.
        if (!error)
            error = std::move(failure);
        // XML_FALSE makes the stop final: the running parse call returns an error, which leads to
        // failParse(). Expat may still deliver a callback or two after this, which is why the
        // callbacks test error first.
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
        self.noteEvent();
        if (self.error)
            return;
        self.guarded([&] {
            // Counted before the test, so an element at exactly kMaxXmlDepth passes and one nested
            // inside it fails. onEnd() takes the level off again.
            if (++self.depth > limits::kMaxXmlDepth)
                fail("The part " + self.partName + " nests its XML elements deeper than " +
                     std::to_string(limits::kMaxXmlDepth) + " levels.");
            self.handler.startElement(localName(name), XmlAttributes(attributes));
        });
    }

    static void XMLCALL onEnd(void* data, const XML_Char* name)
    {
        auto& self = *static_cast<XmlParse*>(data);
        self.noteEvent();
        if (self.error)
            return;
        --self.depth;
        self.guarded([&] { self.handler.endElement(localName(name)); });
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int length)
    {
        auto& self = *static_cast<XmlParse*>(data);
        self.noteEvent();
        // Read anew for each piece, as the handler may switch collecting on or off at any element.
        // Text without a sink is dropped but has already counted as an event.
        std::string* sink = self.handler.m_text;
        if (!sink || self.error)
            return;
        self.guarded([&] {
            // Expat may split one run of text over several calls, so the limit applies to all that
            // the sink has gathered and not to this piece alone.
            if (sink->size() + static_cast<std::size_t>(length) > limits::kMaxTextBytes)
                fail("The part " + self.partName + " holds a text longer than " +
                     std::to_string(limits::kMaxTextBytes) + " bytes.");
            sink->append(text, static_cast<std::size_t>(length));
        });
    }

    static void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto& self = *static_cast<XmlParse*>(data);
        // Expat calls this before it reads the internal subset, so stopping here comes ahead of
        // any entity declaration.
        self.guarded([&] {
            fail("The part " + self.partName +
                 " declares a document type, which no workbook part has; it is refused with its entities.");
        });
    }
};

namespace {

using ParserHandle = std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)>;

ParserHandle createParser()
{
    // A null encoding leaves the choice to the document itself. Without namespace processing,
    // names arrive with their prefixes, which localName() strips.
    ParserHandle parser(XML_ParserCreate(nullptr), &XML_ParserFree);
    if (!parser)
        fail("There is not enough memory for the XML parser.");
    XML_SetElementHandler(parser.get(), &XmlParse::onStart, &XmlParse::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &XmlParse::onText);
    XML_SetStartDoctypeDeclHandler(parser.get(), &XmlParse::onDoctype);
    return parser;
}

[[noreturn]] void failParse(const XmlParse& parse)
{
    // After a stop expat's own error code would say only that parsing was aborted, so the kept
    // exception goes first.
    if (parse.error)
        std::rethrow_exception(parse.error);
    fail(ReadFailure::Damaged, "The part " + parse.partName + " is not well-formed XML (line " +
         std::to_string(XML_GetCurrentLineNumber(parse.parser)) + ", column " +
         std::to_string(XML_GetCurrentColumnNumber(parse.parser) + 1) +
         "): " + XML_ErrorString(XML_GetErrorCode(parse.parser)) + ".");
}

} // namespace

void parseXmlPart(ZipPart& part, XmlHandler& handler)
{
    const ParserHandle parser = createParser();
    XmlParse parse{parser.get(), handler, part.name()};
    // Expat keeps this address, so parse must stay in place while the parser is fed.
    XML_SetUserData(parser.get(), &parse);

    // The parser keeps an unfinished token and parses it again with each further chunk, so a
    // token without end would cost quadratic time: bytes without any event are counted.
    std::size_t bytesWithoutEvent = 0;
    for (;;) {
        // The part is read straight into the parser's own buffer, which saves a copy. It has to be
        // requested again before each XML_ParseBuffer().
        void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(limits::kReadChunkBytes));
        if (!buffer)
            fail("There is not enough memory to parse the part " + part.name() + ".");
        const std::size_t count = part.read(static_cast<char*>(buffer), limits::kReadChunkBytes);
        // The empty read at the end is still passed on, flagged as final, so that expat can report
        // elements left open.
        const bool last = count == 0;
        parse.progressed = false;
        if (XML_ParseBuffer(parser.get(), static_cast<int>(count), last) != XML_STATUS_OK)
            failParse(parse);
        if (last)
            return;
        // One event anywhere in a chunk resets the count. Three chunks of 1000 bytes without one
        // make 3000; comments raise no event here and so add up too.
        bytesWithoutEvent = parse.progressed ? 0 : bytesWithoutEvent + count;
        if (bytesWithoutEvent > limits::kMaxXmlTokenBytes)
            fail("The part " + part.name() + " holds an XML tag or comment longer than " +
                 std::to_string(limits::kMaxXmlTokenBytes) + " bytes.");
    }
}

void parseSmallPart(const ZipPackage& package, const std::string& partName, XmlHandler& handler)
{
    // The size limit is checked on opening against the zip directory and again on the bytes
    // actually read.
    ZipPart part = package.open(partName, limits::kMaxSmallPartBytes);
    parseXmlPart(part, handler);
}

void parseXmlText(const std::string& partName, std::initializer_list<std::string_view> pieces,
                  std::uint64_t maxEventGap, XmlHandler& handler)
{
    const ParserHandle parser = createParser();
    XmlParse parse{parser.get(), handler, partName};
    parse.maxEventGap = maxEventGap;
    XML_SetUserData(parser.get(), &parse);
    // Each piece goes to the parser whole, so an unfinished token is never parsed again.
    std::size_t left = pieces.size();
    std::uint64_t total = 0;
    for (const std::string_view piece : pieces) {
        // XML_Parse() takes its length as an int, so a larger piece could not be passed whole.
        if (piece.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            fail("The part " + partName + " is too large to parse at once.");
        total += piece.size();
        // left reaches 0 at the last piece only, which tells expat that the document ends there.
        if (XML_Parse(parser.get(), piece.data(), static_cast<int>(piece.size()), --left == 0) != XML_STATUS_OK)
            failParse(parse);
    }
    // noteEvent() sees a gap only when another event follows, so the tail is checked here. With
    // 5000 bytes in total and the last event ending at 4200, the tail is 800.
    if (total - parse.lastEventEnd > maxEventGap)
        fail("The part " + partName + " ends in a long stretch without elements or text.");
}

} // namespace sheets::xlsx
