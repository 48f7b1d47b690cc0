#include "platform/sheets/xlsx/SharedStringsPart.h"

#include "platform/sheets/xlsx/CellText.h"
#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/NumberParsing.h"
#include "platform/sheets/xlsx/PartChunks.h"
#include "platform/sheets/xlsx/PlainXml.h"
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

// Reads a large table in chunks cut between its strings, each parsed by the faster parser where
// it can answer for it, else by expat. Returns the number of strings, or nothing where the table
// cannot be read so, having added to the pool what it read until then.
std::optional<std::uint32_t> readInChunks(ZipPart& part, StringPool& pool, const std::vector<std::uint64_t>* used,
                                          std::size_t chunkBytes)
{
    constexpr std::string_view kPrefix = "<sst>";
    constexpr std::string_view kSuffix = "</sst>";
    // As far below the limit on the part as a whole as the sheet's chunks keep.
    constexpr std::uint64_t kMaxEventGap = limits::kMaxXmlTokenBytes / 4;
    try {
        SharedStringsHandler handler(pool, part.declaredSize(), used);
        std::string scratch;
        const bool cut = cutIntoChunks(part, chunkBytes, findItemCut,
                                       [&](std::string_view xml, bool first, bool last) {
                                           if (!first && !last) {
                                               const SharedStringsHandler::Mark mark = handler.mark();
                                               if (parsePlainXmlPiece(kPrefix, xml, kSuffix, kMaxEventGap, handler, scratch))
                                                   return;
                                               handler.rewind(mark);
                                           }
                                           parseXmlText(part.name(), {first ? std::string_view() : kPrefix, xml,
                                                                      last ? std::string_view() : kSuffix},
                                                        kMaxEventGap, handler);
                                       });
        if (cut)
            return handler.count();
    } catch (...) {
        // Left to the parse of the part as a whole to meet again and report as it would.
    }
    return std::nullopt;
}

// Returns the number of strings in the table.
std::uint32_t readSharedStrings(const ZipPackage& package, const std::string& partName, StringPool& pool,
                                std::size_t chunkBytes, const std::vector<std::uint64_t>* used = nullptr)
{
    ZipPart part = package.open(partName, limits::kMaxBigPartBytes);
    if (part.declaredSize() >= 2 * chunkBytes) {
        const std::uint32_t poolSize = pool.size();
        if (const auto count = readInChunks(part, pool, used, chunkBytes))
            return *count;
        pool.truncate(poolSize);
        part = package.open(partName, limits::kMaxBigPartBytes);
    }
    SharedStringsHandler handler(pool, part.declaredSize(), used);
    parseXmlPart(part, handler);
    return handler.count();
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
    const std::uint64_t size = package.open(partName, limits::kMaxBigPartBytes).declaredSize();
    if (size > sheetPartSize) {
        m_afterSheet = true;
        return;
    }
    if (size >= kThreadedPartBytes) {
        try {
            // A zip handle serves one thread at a time: the thread opens its own.
            m_thread = std::thread([this, second = package.reopen(), partName]() mutable {
                try {
                    m_count = readSharedStrings(second, partName, m_pool, m_chunkBytes);
                } catch (...) {
                    m_error = std::current_exception();
                }
            });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: read them here.
        }
    }
    m_count = readSharedStrings(package, partName, m_pool, m_chunkBytes);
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
    m_count = readSharedStrings(m_package, m_partName, m_pool, m_chunkBytes, &m_used);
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
