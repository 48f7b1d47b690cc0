#pragma once

// The two big parts, the sheet and the shared strings, read in chunks.
//
// expat is the reference. It is strict and streams, and a part falls back to it whole whenever
// anything on the fast path fails, so that what a workbook reads as, or the failure it reads to,
// is always expat's reading of the part as a whole.
// pugixml, several times faster, may answer only for a chunk between the first and the last,
// which lies wholly inside the elements its wrapper opens and closes around it, and only where
// it hands over the events expat would: printable ASCII without references, comments, CDATA,
// declarations, repeated attributes or '<' in attribute values, well-formed, within the limits
// below (PlainXml.h). Any other chunk goes to expat, after the part's rollback of what pugixml
// handed over. The whole part goes back to expat, after the part's rollback of every chunk,
// where it cannot be cut safely (ChunkCuts.h) or any chunk fails, for whatever reason.
// The limits are the whole part's (Limits.h), but for the stretch without events: two of them
// meet at a cut, so a chunk keeps a quarter of the whole's limit (kMaxEventGap), and pugixml,
// which sees where events start rather than end, half of that again.
// pugixml's allocator is installed at the start of each read (PageCache.h).

#include "platform/sheets/xlsx/ChunkCuts.h"
#include "platform/sheets/xlsx/Limits.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sheets::xlsx {

class XmlHandler;
class ZipPackage;
class ZipPart;

// The inflated bytes of a large part parsed at a time.
inline constexpr std::size_t kChunkBytes = std::size_t{128} << 10;

// Two stretches without events meet at a cut, each within a chunk: together they stay far
// enough below the limit the part as a whole is read with that no chunk passes what the whole
// would refuse.
inline constexpr std::uint64_t kMaxEventGap = limits::kMaxXmlTokenBytes / 4;

// The elements that stand around a chunk for those it lies within in the part.
struct ChunkWrapper {
    std::string_view open, close;
};
inline constexpr ChunkWrapper kWorksheetChunk{"<worksheet><sheetData>", "</sheetData></worksheet>"};
inline constexpr ChunkWrapper kSharedStringsChunk{"<sst>", "</sst>"};

// A piece of the part as cut; the first holds the part's start, the last its end.
struct Chunk {
    std::string_view xml;
    bool first = false;
    bool last = false;
};

enum class ChunkParser { Plain, Expat };

// Parses the chunk, wrapped where it lies within the part, into handler: with pugixml where the
// chunk is neither the first nor the last and pugixml answers for it; else with expat, after
// rollback() has undone what pugixml handed the handler. Returns which parser answered; passes
// on expat's failure and what the handler throws. scratch holds the text pugixml parses in place.
ChunkParser parseChunk(const Chunk& chunk, ChunkWrapper wrapper, const std::string& partName, XmlHandler& handler,
                       const std::function<void()>& rollback, std::string& scratch);

// How a part was read, for the tests that keep the fast path taken.
struct ChunkedReading {
    std::size_t chunks = 0;      // handed over by the cut, 0 where the part was not cut
    std::size_t plainChunks = 0; // of those, the ones pugixml answered for
    bool whole = false;          // read whole by expat, at once or after its chunks
};

// Reads a part in chunks where it is at least two chunks long and can be cut, else, or where a
// chunk fails, whole with expat. A part supplies its cut finder and wrapper, and the steps
// below: its handlers and its rollback.
class ChunkedPartReader {
public:
    ChunkedPartReader(FindCut findCut, ChunkWrapper wrapper) : m_findCut(findCut), m_wrapper(wrapper) {}
    virtual ~ChunkedPartReader() = default;
    ChunkedPartReader(const ChunkedPartReader&) = delete;
    ChunkedPartReader& operator=(const ChunkedPartReader&) = delete;

    ChunkedReading read(const ZipPackage& package, const std::string& partName, std::size_t chunkBytes);

protected:
    // The part being read.
    const std::string& partName() const { return m_partName; }
    std::uint64_t partSize() const { return m_partSize; }

    // parseChunk() with this part's wrapper, counted; from any thread.
    void parseChunk(const Chunk& chunk, XmlHandler& handler, const std::function<void()>& rollback,
                    std::string& scratch);

private:
    // Each chunk in the part's order, to be parsed with parseChunk() here or on another thread.
    // Throws for a chunk that fails.
    virtual void takeChunk(const Chunk& chunk) = 0;
    // Once every chunk is taken: waits for those parsed elsewhere. Throws for a chunk that failed.
    virtual void finishChunks() {}
    // The rollback of every chunk taken: forgets what they added. Stops what parses them.
    virtual void discardChunks() = 0;
    // The handler that reads the part whole.
    virtual XmlHandler& wholeHandler() = 0;

    bool readChunks(ZipPart& part, std::size_t chunkBytes, ChunkedReading& reading);

    FindCut m_findCut;
    ChunkWrapper m_wrapper;
    std::string m_partName;
    std::uint64_t m_partSize = 0;
    std::atomic<std::size_t> m_plainChunks = 0;
};

} // namespace sheets::xlsx
