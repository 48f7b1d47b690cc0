#include "platform/sheets/xlsx/SharedStringsPart.h"

#include "platform/sheets/xlsx/CellText.h"
#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/NumberParsing.h"
#include "platform/sheets/xlsx/PartChunks.h"
#include "platform/sheets/xlsx/XmlPart.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <system_error>

namespace sheets::xlsx {

namespace {

class SharedStringsHandler : public XmlHandler {
public:
    // used: the indices to keep, one bit each; null keeps every string.
    SharedStringsHandler(StringPool& pool, std::uint64_t partSize, const std::vector<std::uint64_t>* used)
        : m_pool(pool), m_partSize(partSize), m_used(used)
    {
    }

    std::uint32_t count() const { return m_count; }

    // Between two strings, what a rewind goes back to.
    struct Mark {
        std::uint32_t count;
        std::uint32_t poolSize;
    };
    Mark mark() const { return {m_count, m_pool.size()}; }
    void rewind(Mark mark)
    {
        m_count = mark.count;
        m_pool.truncate(mark.poolSize);
        m_inItem = false;
        stopText();
    }

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        if (name == "sst") {
            // The table's element stands around each chunk of it again.
            if (!m_used && !m_reserved)
                reserve(attributes.find("uniqueCount"));
            m_reserved = true;
        } else if (name == "si") {
            if (m_count == limits::kMaxStrings)
                fail("The workbook has more than " + std::to_string(limits::kMaxStrings) + " texts.");
            m_inItem = true;
            m_kept = !m_used || isUsed(m_count);
            ++m_count;
            m_text.clear();
            m_tracker.reset();
        } else if (m_inItem && m_kept) {
            m_tracker.start(name);
            if (m_tracker.inText())
                collectText(m_text);
        }
    }

    void endElement(std::string_view name) override
    {
        if (name == "si") {
            m_inItem = false;
            stopText();
            if (m_kept)
                addCellText(m_pool, m_text, m_scratch);
        } else if (m_inItem && m_kept) {
            m_tracker.end(name);
            if (!m_tracker.inText())
                stopText();
        }
    }

private:
    bool isUsed(std::uint32_t index) const
    {
        const std::size_t word = index / 64;
        return word < m_used->size() && ((*m_used)[word] >> (index % 64) & 1);
    }

    // Spares the pool growing step by step. The declared count is trusted no further than the
    // part's size allows: every <si><t></t></si> takes 16 bytes besides its text.
    void reserve(const char* uniqueCount)
    {
        constexpr std::uint64_t kItemMarkupBytes = 16;
        const std::uint64_t declared = uniqueCount ? parseUnsigned(uniqueCount).value_or(0) : 0;
        const std::uint64_t strings =
            std::min({declared, m_partSize / kItemMarkupBytes, std::uint64_t{limits::kMaxReservedStrings}});
        const std::uint64_t characters =
            std::min(m_partSize - strings * kItemMarkupBytes, std::uint64_t{limits::kMaxReservedCharacters});
        m_pool.reserve(m_pool.size() + strings, m_pool.characterCount() + characters);
    }

    StringPool& m_pool;
    std::uint64_t m_partSize;
    const std::vector<std::uint64_t>* m_used;
    RichTextTracker m_tracker;
    bool m_reserved = false;
    bool m_inItem = false;
    bool m_kept = false;
    std::uint32_t m_count = 0;
    std::string m_text;
    std::u16string m_scratch;
};

// The table, its chunks parsed here one after the other into one handler.
class SharedStringsReader final : public ChunkedPartReader {
public:
    SharedStringsReader(StringPool& pool, const std::vector<std::uint64_t>* used)
        : ChunkedPartReader(findItemCut, kSharedStringsChunk), m_pool(pool), m_poolSizeBefore(pool.size()), m_used(used)
    {
    }

    std::uint32_t count() const { return m_handler->count(); }

private:
    void takeChunk(const Chunk& chunk) override
    {
        if (chunk.first)
            m_handler.emplace(m_pool, partSize(), m_used);
        const SharedStringsHandler::Mark mark = m_handler->mark();
        parseChunk(chunk, *m_handler, [&] { m_handler->rewind(mark); }, m_scratch);
    }

    void discardChunks() override { m_pool.truncate(m_poolSizeBefore); }

    XmlHandler& wholeHandler() override { return m_handler.emplace(m_pool, partSize(), m_used); }

    StringPool& m_pool;
    std::uint32_t m_poolSizeBefore;
    const std::vector<std::uint64_t>* m_used;
    std::optional<SharedStringsHandler> m_handler;
    std::string m_scratch;
};

// Returns the number of strings in the table.
std::uint32_t readSharedStrings(const ZipPackage& package, const std::string& partName, StringPool& pool,
                                std::size_t chunkBytes, ChunkedReading& reading,
                                const std::vector<std::uint64_t>* used = nullptr)
{
    SharedStringsReader reader(pool, used);
    reading = reader.read(package, partName, chunkBytes);
    return reader.count();
}

// Below this a thread of its own costs more than it saves.
constexpr std::uint64_t kThreadedPartBytes = std::uint64_t{1} << 20;

// A used index marks its string in the table of a sheet read first; its cell keeps the index
// with this bit until the string has its place in the pool. No table holds as many strings.
constexpr std::uint32_t kTableIndexBit = std::uint32_t{1} << 31;
static_assert(limits::kMaxStrings < kTableIndexBit);

} // namespace

SharedStrings::SharedStrings(const ZipPackage& package, const std::string& partName, std::uint64_t sheetPartSize,
                             StringPool& pool, std::size_t chunkBytes)
    : m_package(package), m_partName(partName), m_pool(pool), m_chunkBytes(chunkBytes)
{
    if (partName.empty())
        return;
    const std::uint64_t size = package.inflatedSize(partName, limits::kMaxBigPartBytes);
    if (size > sheetPartSize) {
        m_afterSheet = true;
        return;
    }
    if (size >= kThreadedPartBytes) {
        try {
            // A zip handle serves one thread at a time: the thread opens its own.
            m_thread = std::thread([this, second = package.reopen(), partName]() mutable {
                try {
                    m_count = readSharedStrings(second, partName, m_pool, m_chunkBytes, m_reading);
                } catch (...) {
                    m_error = std::current_exception();
                }
            });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: read them here.
        }
    }
    m_count = readSharedStrings(package, partName, m_pool, m_chunkBytes, m_reading);
}

SharedStrings::~SharedStrings()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SharedStrings::wait()
{
    if (!m_thread.joinable())
        return;
    m_thread.join();
    if (m_error)
        std::rethrow_exception(m_error);
}

std::uint32_t SharedStrings::use(std::uint32_t index)
{
    if (!m_afterSheet)
        return index;
    // An index beyond any table stays unmarked and fails once the table is counted.
    if (index >= limits::kMaxStrings)
        return index;
    const std::size_t word = index / 64;
    if (word >= m_used.size())
        m_used.resize(word + 1);
    m_used[word] |= std::uint64_t{1} << (index % 64);
    return index | kTableIndexBit;
}

StringPool& SharedStrings::poolForCellTexts()
{
    wait();
    return m_pool;
}

void SharedStrings::resolve(Sheet& sheet)
{
    if (!m_afterSheet) {
        wait();
        return;
    }
    // The kept strings follow the sheet's own texts, in the table's order.
    const std::uint32_t first = m_pool.size();
    m_count = readSharedStrings(m_package, m_partName, m_pool, m_chunkBytes, m_reading, &m_used);
    std::vector<std::uint32_t> keptBefore(m_used.size());
    std::uint32_t kept = first;
    for (std::size_t word = 0; word < m_used.size(); ++word) {
        keptBefore[word] = kept;
        kept += static_cast<std::uint32_t>(std::popcount(m_used[word]));
    }
    sheet.renumberTexts([&](std::uint32_t index) {
        if (!(index & kTableIndexBit))
            return index;
        index &= ~kTableIndexBit;
        const std::uint64_t below = m_used[index / 64] & ((std::uint64_t{1} << (index % 64)) - 1);
        return keptBefore[index / 64] + static_cast<std::uint32_t>(std::popcount(below));
    });
}

} // namespace sheets::xlsx
