/*
 * Reads a large part chunk by chunk, with the whole part parsed by expat as the fallback. read()
 * opens the part and passes each cut piece to the derived reader's takeChunk(), which can call
 * parseChunk() to try pugixml before expat. A failure at any step makes readChunks() return false,
 * and read() then discards the chunks' results and starts over.
 */
#include "platform/sheets/xlsx/PartChunks.h"

#include "platform/sheets/xlsx/PlainXml.h"
#include "platform/sheets/xlsx/XmlPart.h"
#include "platform/sheets/xlsx/ZipPackage.h"

namespace sheets::xlsx {

ChunkParser parseChunk(const Chunk& chunk, ChunkWrapper wrapper, const std::string& partName, XmlHandler& handler,
                       const std::function<void()>& rollback, std::string& scratch)
{
    if (!chunk.first && !chunk.last) {
        if (parsePlainXmlPiece(wrapper.open, chunk.xml, wrapper.close, kMaxEventGap, handler, scratch))
            return ChunkParser::Plain;
        rollback();
    }
    // The first chunk brings the opening tags itself and the last the closing ones, so each is
    // wrapped only on the side where it was cut.
    parseXmlText(partName,
                 {chunk.first ? std::string_view() : wrapper.open, chunk.xml, chunk.last ? std::string_view() : wrapper.close},
                 kMaxEventGap, handler);
    return ChunkParser::Expat;
}

void ChunkedPartReader::parseChunk(const Chunk& chunk, XmlHandler& handler, const std::function<void()>& rollback,
                                   std::string& scratch)
{
    if (xlsx::parseChunk(chunk, m_wrapper, m_partName, handler, rollback, scratch) == ChunkParser::Plain)
        m_plainChunks.fetch_add(1, std::memory_order_relaxed);
}

ChunkedReading ChunkedPartReader::read(const ZipPackage& package, const std::string& partName, std::size_t chunkBytes)
{
    ChunkedReading reading;
    m_partName = partName;
    ZipPart part = package.open(partName, limits::kMaxBigPartBytes);
    m_partSize = part.declaredSize();
    // A part cut in two at least: below that, cutting costs more than it saves.
    if (m_partSize >= 2 * chunkBytes) {
        if (readChunks(part, chunkBytes, reading))
            return reading;
        discardChunks();
        // The attempt has already consumed bytes of the stream, so the part is opened again to
        // start from its beginning.
        part = package.open(partName, limits::kMaxBigPartBytes);
    }
    reading.whole = true;
    parseXmlPart(part, wholeHandler());
    return reading;
}

bool ChunkedPartReader::readChunks(ZipPart& part, std::size_t chunkBytes, ChunkedReading& reading)
{
    try {
        const bool cut = cutIntoChunks(part, chunkBytes, m_findCut, [&](std::string_view xml, bool first, bool last) {
            ++reading.chunks;
            takeChunk({xml, first, last});
        });
        if (cut)
            finishChunks();
        // Read after finishChunks(), so that chunks parsed on other threads are counted.
        reading.plainChunks = m_plainChunks.load(std::memory_order_relaxed);
        return cut;
    } catch (...) {
        // Left to the parse of the part as a whole to meet again and report as it would.
        return false;
    }
}

} // namespace sheets::xlsx
