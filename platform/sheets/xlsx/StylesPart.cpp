/*
 * Works out, for each cell format of the workbook, whether it shows a number as a date. While the
 * part is parsed, the handler gathers the date property of the file's own number formats and the
 * number format id of each cell format. Only result() joins the two, so the lookup does not depend
 * on which list comes first in the part. The outcome is a table indexed by the style number of a
 * cell.
 */
#include "platform/sheets/xlsx/StylesPart.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/NumberFormats.h"
#include "platform/text/Utf.h"
#include "platform/sheets/xlsx/NumberParsing.h"
#include "platform/sheets/xlsx/XmlPart.h"

#include <unordered_map>

namespace sheets::xlsx {

namespace {

class StylesHandler : public XmlHandler {
public:
    explicit StylesHandler(const std::string& partName) : m_partName(partName) {}

    DateStyles result() const
    {
        std::vector<bool> isDate;
        isDate.reserve(m_cellFormats.size());
        for (std::uint32_t formatId : m_cellFormats) {
            // A format the file defines itself wins over a built-in of the same id.
            const auto custom = m_customIsDate.find(formatId);
            isDate.push_back(custom != m_customIsDate.end() ? custom->second : isBuiltInDateFormat(formatId));
        }
        return DateStyles(std::move(isDate));
    }

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        if (name == "numFmts") {
            m_inNumberFormats = true;
        } else if (name == "cellXfs") {
            // xf elements also occur outside cellXfs, in cellStyleXfs; counting those would shift
            // the indices that cells refer to.
            m_inCellFormats = true;
        } else if (name == "numFmt" && m_inNumberFormats) {
            const char* id = attributes.find("numFmtId");
            const char* code = attributes.find("formatCode");
            const auto formatId = id ? parseUnsigned(id) : std::nullopt;
            // An entry without a readable id or without a code is passed over, leaving its id to
            // the built-in formats.
            if (formatId && code) {
                checkCount(m_customIsDate.size());
                // A later definition of the same id replaces the earlier one.
                m_customIsDate[*formatId] = isDateFormatCode(text::fromUtf8(code));
            }
        } else if (name == "xf" && m_inCellFormats) {
            checkCount(m_cellFormats.size());
            const char* id = attributes.find("numFmtId");
            // A missing or unreadable id counts as 0 instead of being skipped, since each xf must
            // take its place: dropping the second of three would make style 2 point past the
            // table.
            m_cellFormats.push_back(id ? parseUnsigned(id).value_or(0) : 0);
        }
    }

    void endElement(std::string_view name) override
    {
        if (name == "numFmts")
            m_inNumberFormats = false;
        else if (name == "cellXfs")
            m_inCellFormats = false;
    }

private:
    void checkCount(std::size_t count) const
    {
        if (count == limits::kMaxStyles)
            fail("The part " + m_partName + " defines more than " + std::to_string(limits::kMaxStyles) +
                 " formats.");
    }

    const std::string& m_partName;
    bool m_inNumberFormats = false;
    bool m_inCellFormats = false;
    std::unordered_map<std::uint32_t, bool> m_customIsDate;
    std::vector<std::uint32_t> m_cellFormats;
};

} // namespace

DateStyles readStyles(const ZipPackage& package, const std::string& partName)
{
    return readSmallPart<StylesHandler>(package, partName);
}

} // namespace sheets::xlsx
