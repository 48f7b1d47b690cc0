// The fast path of the chunked reading kept taken, and kept honest: which pieces pugixml answers
// for, that it hands over the events expat would, and that a large plain sheet and table are cut
// and read mostly by it. The chunk-versus-whole tests (SheetChunksTest) only compare final
// results, which stay the same when the fast path is lost.

#include "platform/sheets/xlsx/PageCache.h"
#include "platform/sheets/xlsx/PartChunks.h"
#include "platform/sheets/xlsx/SharedStringsPart.h"
#include "platform/sheets/xlsx/WorksheetPart.h"
#include "platform/sheets/xlsx/XmlPart.h"
#include "tests/sheets/xlsx/TestWorkbooks.h"

#include <gtest/gtest.h>

#include <exception>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

using namespace sheets::xlsx;
using namespace xlsx_test;

namespace sheets::xlsx {

// Has to stand in the namespace of ChunkParser, where googletest looks it up; in the unnamed
// namespace below it would not be found and failures would show a bare value.
void PrintTo(ChunkParser parser, std::ostream* out)
{
    *out << (parser == ChunkParser::Plain ? "pugixml" : "expat");
}

} // namespace sheets::xlsx

namespace {

// Every event as text; a text is one event however the parser splits it.
class EventRecorder : public XmlHandler {
public:
    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        // Text gathered so far came before this tag, so it is written out first to keep the events
        // in document order.
        endText();
        std::string event = "<" + std::string(name);
        // Brackets around the values make tabs, line ends and edge spaces visible in a failure. A
        // row tag with r="2" becomes <row r=[2]>.
        attributes.forEach([&](std::string_view attribute, const char* value) {
            event += " " + std::string(attribute) + "=[" + value + "]";
        });
        events.push_back(event + ">");
        // Asked for at each start tag, whatever the element, so that text differences show up in
        // any of them.
        collectText(m_text);
    }

    void endElement(std::string_view name) override
    {
        endText();
        events.push_back("</" + std::string(name) + ">");
    }

    // Not a parser callback: it runs before each tag and must be called once more after parsing,
    // or text after the last tag would be lost. With no text gathered it adds nothing, so no empty
    // events arise.
    void endText()
    {
        if (!m_text.empty())
            events.push_back("text [" + m_text + "]");
        m_text.clear();
    }

    std::vector<std::string> events;

private:
    std::string m_text;
};

// Events are kept on a failure as well, so two parsers must agree on how far they got and not only
// on the refusal.
struct Outcome {
    std::vector<std::string> events;
    bool failed = false;
};

// The reference: expat on the chunk as it lies within the part.
Outcome readByExpat(const Chunk& chunk, ChunkWrapper wrapper)
{
    Outcome outcome;
    EventRecorder recorder;
    try {
        // The three pieces are parsed as one text. A first chunk already has the part's own
        // opening and a last chunk its closing, so the wrapper is added only on the sides where
        // the chunk lacks it.
        parseXmlText("piece", {chunk.first ? std::string_view() : wrapper.open, chunk.xml,
                               chunk.last ? std::string_view() : wrapper.close},
                     kMaxEventGap, recorder);
    } catch (const std::exception&) {
        // Any exception counts as a refusal; its message is not compared.
        outcome.failed = true;
    }
    // Also needed after a failure, so that text gathered before the error appears among the
    // events.
    recorder.endText();
    outcome.events = recorder.events;
    return outcome;
}

// As the chunked reading parses it; parser is which one answered, unset on a failure.
Outcome readAsChunk(const Chunk& chunk, ChunkWrapper wrapper, std::optional<ChunkParser>& parser)
{
    Outcome outcome;
    EventRecorder recorder;
    std::string scratch;
    try {
        // The lambda lets parseChunk drop events recorded by an attempt it gives up, so the next
        // parser starts from nothing. It assigns to the same object, so references to the recorder
        // stay valid. If parseChunk throws, the assignment to parser never happens, which leaves
        // it unset.
        parser = parseChunk(chunk, wrapper, "piece", recorder, [&] { recorder = EventRecorder(); }, scratch);
    } catch (const std::exception&) {
        outcome.failed = true;
    }
    recorder.endText();
    outcome.events = recorder.events;
    return outcome;
}

// The names a0, a1 and so on all differ, so a case tests the number of attributes and not a
// repeated one. attributes(2) gives ' a0="0" a1="1"'; the row's own r comes on top, so 15 makes 16
// in all.
std::string attributes(int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return all;
}

// googletest runs the suite's set-up once, before the first of its tests, so no test parses with
// another allocator.
class ChunkParsers : public testing::Test {
protected:
    // The allocator the reading parses with.
    static void SetUpTestSuite() { installPugixmlPageCache(); }
};

} // namespace

TEST_F(ChunkParsers, PugixmlAnswersOnlyForWhatItReadsAsExpatDoes)
{
    constexpr ChunkParser Plain = ChunkParser::Plain;
    constexpr ChunkParser Expat = ChunkParser::Expat;
    // Limits are tested from both sides: 16 attributes against 18, nesting of 200 against 300, and
    // a stretch 100 characters short of half the event gap against one 100 over. Between half the
    // gap and the whole, expat still reads the piece but pugixml does not answer for it.
    const struct {
        const char* name;
        std::string piece;
        ChunkParser expected; // where expat refuses the piece, the chunk fails with Expat
        // Worksheet unless a case says otherwise; only the shared strings case needs another.
        ChunkWrapper wrapper = kWorksheetChunk;
    } cases[] = {
        {"plain rows", R"(<row r="2" spans="1:3"><c r="A2" t="s"><v>0</v></c><c r="B2"><v>1.5</v></c></row><row r="3"/>)", Plain},
        {"nothing", "", Plain},
        {"rich text",
         R"(<row r="2"><c r="A2" t="inlineStr"><is><r><rPr><b/></rPr><t>a</t></r><r><t xml:space="preserve"> b </t></r></is></c></row>)",
         Plain},
        {"shared strings", R"(<si><t>PC-1</t></si><si><r><t>a</t></r><rPh sb="0" eb="1"><t>ph</t></rPh></si>)", Plain,
         kSharedStringsChunk},
        {"prefixed names", R"(<x:row r="2"><x:c r="A2"><x:v>1</x:v></x:c></x:row>)", Plain},
        {"whitespace and line ends between and in elements", "\n <row r=\"2\">\r\n<c r=\"A2\"><v> 1\r2\r\n</v></c></row>\t", Plain},
        {"line ends and tabs in attribute values", "<row r=\"2\" note=\"a\tb\r\nc\rd\ne\"/>", Plain},
        {"single quotes and '>' in attribute values", "<row r='2' note='a>b\"c'/>", Plain},
        {"text between rows", R"(<row r="2"/>loose text<row r="3"/>)", Plain},
        {"as many attributes as a plain tag may have", "<row r=\"2\"" + attributes(15) + "/>", Plain},
        {"nesting deep but within the limit", "<row r=\"2\">" + repeated("<x>", 200) + repeated("</x>", 200) + "</row>", Plain},
        {"a stretch without events half the limit long", "<row r=\"2\" note=\"" + std::string(kMaxEventGap / 2 - 100, 'n') + "\"/>", Plain},
        {"more attributes than a plain tag may have", "<row r=\"2\"" + attributes(17) + "/>", Expat},
        {"references in text", R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a &amp; b &#x41;</t></is></c></row>)", Expat},
        {"a reference in an attribute value", R"(<row r="2" note="&quot;"/>)", Expat},
        {"a comment", R"(<row r="2"><!-- <row r="9"/> --></row>)", Expat},
        {"a CDATA section", R"(<row r="2"><c r="A2" t="inlineStr"><is><t><![CDATA[<x>]]></t></is></c></row>)", Expat},
        {"a processing instruction", R"(<row r="2"><?note x?></row>)", Expat},
        {"text beyond ASCII", R"(<row r="2"><c r="A2" t="inlineStr"><is><t>機器番号 café</t></is></c></row>)", Expat},
        {"a control character", "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a\x01b</t></is></c></row>", Expat},
        {"a repeated attribute", R"(<row r="2"><c r="A2" r="A3"><v>1</v></c></row>)", Expat},
        {"a repeated attribute, prefixed the same", R"(<row r="2"><c x:r="A2" x:r="A3"><v>1</v></c></row>)", Expat},
        {"'<' in an attribute value", R"(<row r="2" note="a<b"/>)", Expat},
        {"']]>' in text", R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a]]>b</t></is></c></row>)", Expat},
        {"nesting deeper than the limit", "<row r=\"2\">" + repeated("<x>", 300) + repeated("</x>", 300) + "</row>", Expat},
        {"bad nesting", R"(<row r="2"><c r="A2"></row></c>)", Expat},
        {"an element left open", R"(<row r="2"><c r="A2">)", Expat},
        {"an end without a start", R"(</c><row r="2"/>)", Expat},
        {"the wrapper closed and opened again", "<row r=\"2\"/></sheetData></worksheet><worksheet><sheetData><row r=\"3\"/>", Expat},
        {"a stretch without events over half the limit", "<row r=\"2\" note=\"" + std::string(kMaxEventGap / 2 + 100, 'n') + "\"/>", Expat},
        {"a stretch without events over the limit", "<row r=\"2\" note=\"" + std::string(kMaxEventGap + 100, 'n') + "\"/>", Expat},
        {"a text over the limit",
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" + std::string(limits::kMaxTextBytes + 1, 'x') + "</t></is></c></row>",
         Expat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither first nor last, as only a middle chunk may be answered by pugixml. Both sides of
        // the wrapper are then supplied.
        const Chunk chunk{c.piece, false, false};
        // The expected events come from expat at run time and not from the table, which states
        // only who should answer.
        const Outcome expected = readByExpat(chunk, c.wrapper);
        std::optional<ChunkParser> parser;
        const Outcome outcome = readAsChunk(chunk, c.wrapper, parser);
        EXPECT_EQ(outcome.failed, expected.failed);
        EXPECT_EQ(outcome.events, expected.events);
        // On a refusal parser stays unset and cannot be compared, so the table entry is checked
        // instead. Otherwise an unset parser would equal neither value and fail the comparison.
        if (expected.failed)
            EXPECT_EQ(c.expected, Expat) << "the table is wrong: expat refuses the piece";
        else
            EXPECT_EQ(parser, c.expected);
    }
}

TEST_F(ChunkParsers, TheFirstAndLastChunksGoToExpat)
{
    // The flags are first and last. Each piece carries the part's own tags on the side it touches,
    // and the third is a whole part in one chunk, so both flags are set.
    const Chunk chunks[] = {
        {R"(<worksheet><sheetData><row r="1"/>)", true, false},
        {R"(<row r="9"/></sheetData></worksheet>)", false, true},
        {R"(<worksheet><sheetData><row r="1"/></sheetData></worksheet>)", true, true},
    };
    for (const Chunk& chunk : chunks) {
        SCOPED_TRACE(chunk.xml);
        std::optional<ChunkParser> parser;
        const Outcome outcome = readAsChunk(chunk, kWorksheetChunk, parser);
        EXPECT_EQ(parser, ChunkParser::Expat);
        EXPECT_FALSE(outcome.failed);
        // Tags that come from the part itself on one side and from the wrapper on the other must
        // still give the same events as the reference.
        EXPECT_EQ(outcome.events, readByExpat(chunk, kWorksheetChunk).events);
    }
}

namespace {

constexpr int kRows = 40000; // about 5 MB of sheet, 2 MB of table

// Each row has an inline string, a shared string and a number. It is all ASCII without references,
// comments or repeated attributes, so no chunk goes to expat because of its content.
std::string plainWorkbook()
{
    std::string rows;
    std::vector<std::string> items;
    for (int row = 1; row <= kRows; ++row) {
        const std::string r = std::to_string(row);
        // Shared string indexes count from 0, so row 40000 points to index 39999, the item pushed
        // for that same row below.
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"inlineStr\"><is><t>PC-" + r + "</t></is></c><c r=\"B" + r +
                "\" t=\"s\"><v>" + std::to_string(row - 1) + "</v></c><c r=\"C" + r + "\"><v>" + r + ".25</v></c></row>";
        items.push_back("<t>Room " + r + " of the east wing</t>");
    }
    Parts parts = workbookParts(rows);
    parts["xl/sharedStrings.xml"] = sharedStringsXml(items);
    return zipParts(parts);
}

// Every chunk but the first and the last by pugixml.
void expectCutAndReadFast(const ChunkedReading& reading, std::uint64_t partSize)
{
    EXPECT_FALSE(reading.whole);
    // The division rounds down, so this asks for at least as many chunks as there are full chunk
    // sizes in the part.
    EXPECT_GE(reading.chunks, partSize / kChunkBytes);
    // The first and the last chunk go to expat by rule, so exactly two may be missing. This
    // presumes at least two chunks, which the size check in the test below provides for.
    EXPECT_EQ(reading.plainChunks, reading.chunks - 2);
}

} // namespace

TEST_F(ChunkParsers, ALargePlainSheetAndTableAreCutAndReadFast)
{
    const std::string file = plainWorkbook();
    const ZipPackage package = ZipPackage::openBuffer(file.data(), file.size());
    const std::string sheetPart = "xl/worksheets/sheet1.xml";
    const std::string tablePart = "xl/sharedStrings.xml";
    // Inflated sizes, because the chunks are cut from the XML and not from the compressed data.
    const std::uint64_t sheetSize = package.inflatedSize(sheetPart, limits::kMaxBigPartBytes);
    const std::uint64_t tableSize = package.inflatedSize(tablePart, limits::kMaxBigPartBytes);
    // Guards the test itself: with a larger chunk size or a smaller table, too few middle chunks
    // would remain to show that the fast path is taken.
    ASSERT_GE(tableSize, 8 * kChunkBytes);

    sheets::Workbook workbook;
    const DateStyles dateStyles;
    // Comes before the worksheet is read, since cells with t="s" hold only an index and the
    // worksheet's context needs the table to resolve it.
    SharedStrings sharedStrings(package, tablePart, sheetSize, workbook.strings, kChunkBytes);
    const ChunkedReading sheetReading =
        readWorksheet(package, sheetPart, WorksheetContext{dateStyles, false, sharedStrings}, workbook.active);

    expectCutAndReadFast(sheetReading, sheetSize);
    expectCutAndReadFast(sharedStrings.reading(), tableSize);
    workbook.active.finish();
    // The fast path must also be right: the cells of row 40000 lie at the very end, so a row or
    // string lost at a cut would show there. 40000.25 is exact in a double.
    expectCells(workbook, {textCell("A1", u"PC-1"), textCell("B" + std::to_string(kRows), u"Room 40000 of the east wing"),
                           numberCell("C" + std::to_string(kRows), kRows + 0.25)});
}
