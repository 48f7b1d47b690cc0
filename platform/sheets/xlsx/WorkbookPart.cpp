/*
 * Reads the list of sheets, the active sheet and the date system from the workbook's main part.
 * The handler fills a WorkbookInfo as elements arrive, and result() checks it once parsing is
 * over, because the active sheet may be named before the number of sheets is known. A wrong root
 * element is reported as a file that is no workbook, apart from the failures of a damaged one.
 */
#include "platform/sheets/xlsx/WorkbookPart.h"

#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/NumberParsing.h"
#include "platform/sheets/xlsx/XmlPart.h"
#include "platform/text/Utf.h"

#include <cstring>

namespace sheets::xlsx {

namespace {

class WorkbookHandler : public XmlHandler {
public:
    explicit WorkbookHandler(const std::string& partName) : m_partName(partName) {}

    // Moves the gathered data out, so it is good for one call, after the parse.
    WorkbookInfo result()
    {
        if (!m_sawRoot)
            fail(ReadFailure::NotWorkbook, "The main part " + m_partName + " of the file is not a workbook.");
        if (m_info.sheets.empty())
            fail("The workbook has no sheets.");
        // Sheets count from 0: with three sheets an activeTab of 3 is out of range and falls back
        // to the first. The check above ensures that there is a first.
        if (m_info.activeSheet >= m_info.sheets.size())
            m_info.activeSheet = 0;
        return std::move(m_info);
    }

    void startElement(std::string_view name, const XmlAttributes& attributes) override
    {
        // The first element to arrive is the root; once it is accepted, later elements are told
        // apart by name alone.
        if (!m_sawRoot) {
            if (name != "workbook")
                fail(ReadFailure::NotWorkbook, "The main part " + m_partName + " of the file is not a workbook: its root element is <" +
                     std::string(name) + ">.");
            m_sawRoot = true;
        } else if (name == "workbookPr") {
            const char* date1904 = attributes.find("date1904");
            m_info.date1904 = date1904 && isXmlTrue(date1904);
        } else if (name == "workbookView") {
            // A workbook may have several views, one for each window; the first decides, even when
            // it names no active tab.
            if (!m_sawView) {
                const char* activeTab = attributes.find("activeTab");
                m_info.activeSheet = activeTab ? parseUnsigned(activeTab).value_or(0) : 0;
                m_sawView = true;
            }
        } else if (name == "sheets") {
            m_inSheets = true;
        } else if (name == "sheet" && m_inSheets) {
            addSheet(attributes);
        }
    }

    void endElement(std::string_view name) override
    {
        if (name == "sheets")
            m_inSheets = false;
    }

private:
    void addSheet(const XmlAttributes& attributes)
    {
        const char* name = attributes.find("name");
        const char* id = attributes.find("id"); // r:id
        if (!name || !id)
            fail("The workbook part " + m_partName + " lists a sheet without a name or relationship.");
        // Lengths are measured in UTF-8 bytes, before the name is converted.
        if (std::strlen(name) > limits::kMaxNameBytes || std::strlen(id) > limits::kMaxNameBytes)
            fail("The workbook part " + m_partName + " lists a sheet with an overlong name.");
        if (m_info.sheets.size() == limits::kMaxSheets)
            fail("The workbook has more than " + std::to_string(limits::kMaxSheets) + " sheets.");
        m_info.sheets.push_back({text::fromUtf8(name), id});
    }

    const std::string& m_partName;
    WorkbookInfo m_info;
    bool m_sawRoot = false;
    bool m_sawView = false;
    bool m_inSheets = false;
};

} // namespace

WorkbookInfo readWorkbookPart(const ZipPackage& package, const std::string& partName)
{
    return readSmallPart<WorkbookHandler>(package, partName);
}

} // namespace sheets::xlsx
