#include "platform/sheets/xlsx/SharedStringsPart.h"

#include "platform/sheets/xlsx/CellText.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/NumberParsing.h"
#include "platform/sheets/xlsx/XmlPart.h"

#include <algorithm>
#include <system_error>

namespace sheets::xlsx {

namespace {

class SharedStringsHandler : public XmlHandler {
public:
    SharedStringsHandler(StringPool& pool, std::uint64_t partSize) : m_pool(pool), m_partSize(partSize) {}

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        if (name == "sst") {
            reserve(attributes.find("uniqueCount"));
        } else if (name == "si") {
            m_inItem = true;
            m_text.clear();
            m_tracker.reset();
        } else if (m_inItem) {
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
            addCellText(m_pool, m_text, m_scratch);
        } else if (m_inItem) {
            m_tracker.end(name);
            if (!m_tracker.inText())
                stopText();
        }
    }

private:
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
    RichTextTracker m_tracker;
    bool m_inItem = false;
    std::string m_text;
    std::u16string m_scratch;
};

void readSharedStrings(const ZipPackage& package, const std::string& partName, StringPool& pool)
{
    ZipPart part = package.open(partName, limits::kMaxBigPartBytes);
    SharedStringsHandler handler(pool, part.declaredSize());
    parseXmlPart(part, handler);
}

// Below this a thread of its own costs more than it saves.
constexpr std::uint64_t kThreadedPartBytes = std::uint64_t{1} << 20;

bool worthAThread(const ZipPackage& package, const std::string& partName)
{
    return package.open(partName, limits::kMaxBigPartBytes).declaredSize() >= kThreadedPartBytes;
}

} // namespace

SharedStrings::SharedStrings(const ZipPackage& package, const std::string& partName, StringPool& pool)
    : m_pool(pool)
{
    if (partName.empty())
        return;
    if (worthAThread(package, partName)) {
        try {
            // A zip handle serves one thread at a time: the thread opens its own.
            m_thread = std::thread([this, second = package.reopen(), partName]() mutable {
                try {
                    readSharedStrings(second, partName, m_pool);
                } catch (...) {
                    m_error = std::current_exception();
                }
            });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: read them here.
        }
    }
    readSharedStrings(package, partName, m_pool);
    m_count = m_pool.size();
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
    m_count = m_pool.size();
}

StringPool& SharedStrings::completePool()
{
    wait();
    return m_pool;
}

std::uint32_t SharedStrings::count()
{
    wait();
    return m_count;
}

} // namespace sheets::xlsx
