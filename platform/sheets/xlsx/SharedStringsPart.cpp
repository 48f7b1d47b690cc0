#include "platform/sheets/xlsx/SharedStringsPart.h"

#include "platform/sheets/xlsx/CellText.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/XmlPart.h"

namespace sheets::xlsx {

namespace {

class SharedStringsHandler : public XmlHandler {
public:
    explicit SharedStringsHandler(StringPool& pool) : m_pool(pool) {}

    void startElement(std::string_view name, const XmlAttributes&) override
    {
        if (name == "si") {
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
    StringPool& m_pool;
    RichTextTracker m_tracker;
    bool m_inItem = false;
    std::string m_text;
    std::u16string m_scratch;
};

} // namespace

void readSharedStrings(const ZipPackage& package, const std::string& partName, StringPool& pool)
{
    ZipPart part = package.open(partName, limits::kMaxBigPartBytes);
    SharedStringsHandler handler(pool);
    parseXmlPart(part, handler);
}

} // namespace sheets::xlsx
