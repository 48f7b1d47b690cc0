/*
 * Turns an xlsx package into a Workbook holding the sheet names, the date system and the cells of
 * the active sheet. The public functions wrap the opening of the package in a lambda, and read()
 * runs it so that running out of memory ends in a ReadError. readPackage() then follows
 * relationships from the package to the workbook part and from there to the sheet, styles and
 * shared strings. Styles and shared strings have to be set up before the cells, as the worksheet
 * reader gets both in its context.
 */
#include "platform/sheets/xlsx/XlsxReader.h"

#include "platform/sheets/ReadError.h"
#include "platform/sheets/xlsx/Failure.h"
#include "platform/sheets/xlsx/Limits.h"
#include "platform/sheets/xlsx/PageCache.h"
#include "platform/sheets/xlsx/Relationships.h"
#include "platform/sheets/xlsx/SharedStringsPart.h"
#include "platform/sheets/xlsx/StylesPart.h"
#include "platform/sheets/xlsx/WorkbookPart.h"
#include "platform/sheets/xlsx/WorksheetPart.h"
#include "platform/sheets/xlsx/ZipPackage.h"
#include "platform/text/Utf.h"

#include <new>
#include <stdexcept>

namespace sheets {

namespace {

using namespace xlsx;

// The part a relationship of the workbook names, or "" when there is none or the part is absent.
std::string optionalPart(const ZipPackage& package, const std::vector<Relationship>& relationships,
                         std::string_view type)
{
    const Relationship* relationship = findByType(relationships, type);
    // A relationship whose part is absent from the archive counts as no relationship, so a
    // dangling link to an optional part does not fail the read.
    return relationship && package.contains(relationship->partName) ? relationship->partName : std::string();
}

Workbook readPackage(const ZipPackage& package, std::size_t chunkBytes)
{
    const std::vector<Relationship> packageRelationships = readRelationships(package, "");
    const Relationship* document = findByType(packageRelationships, "officeDocument");
    if (!document || !package.contains(document->partName))
        fail(ReadFailure::NotWorkbook, "The file is a zip archive but not an Office Open XML workbook: it names no main document.");
    const std::string& workbookPart = document->partName;
    WorkbookInfo info = readWorkbookPart(package, workbookPart);

    const std::vector<Relationship> relationships = readRelationships(package, workbookPart);
    // The index is used as it comes, so readWorkbookPart() has to deliver one that lies within
    // sheets. The reference stays good until the names are moved out at the end.
    const SheetEntry& active = info.sheets[info.activeSheet];
    const Relationship* sheetRelationship = findById(relationships, active.relationshipId);
    if (!sheetRelationship || sheetRelationship->partName.empty())
        fail("The workbook does not say where the part of its sheet \"" + text::toUtf8(active.name) + "\" is.");
    // A chart has no cells and so no used range; dialog and macro sheets have cells as worksheets do.
    if (sheetRelationship->type == "chartsheet")
        throw ReadError(u"The active sheet \"" + active.name + u"\" is not a worksheet.");

    Workbook workbook;
    workbook.date1904 = info.date1904;
    workbook.activeSheet = info.activeSheet;

    const std::string stylesPart = optionalPart(package, relationships, "styles");
    const DateStyles dateStyles = stylesPart.empty() ? DateStyles() : readStyles(package, stylesPart);
    const std::string& sheetPart = sheetRelationship->partName;
    // inflatedSize() fails for a sheet part that is absent or over the limit, and as an argument
    // it runs before any shared strings are set up. The texts go to workbook.strings.
    SharedStrings sharedStrings(package, optionalPart(package, relationships, "sharedStrings"),
                                package.inflatedSize(sheetPart, limits::kMaxBigPartBytes), workbook.strings,
                                chunkBytes);
    // The context holds references to dateStyles and sharedStrings, so both must outlive the
    // readWorksheet() call.
    const WorksheetContext context{dateStyles, info.date1904, sharedStrings};
    readWorksheet(package, sheetPart, context, workbook.active, chunkBytes);
    workbook.active.finish();

    workbook.sheetNames.reserve(info.sheets.size());
    // Moving the names empties those in info, so this comes after the last use of active.name.
    for (SheetEntry& sheet : info.sheets)
        workbook.sheetNames.push_back(std::move(sheet.name));
    return workbook;
}

// Memory running out on a large file is a failure to read it like any other.
template<class Open>
Workbook read(Open&& open, std::size_t chunkBytes = kChunkBytes)
{
    installPugixmlPageCache();
    try {
        // The package is a temporary that lives until readPackage() returns. Opening it inside the
        // try covers its allocations too.
        return readPackage(open(), chunkBytes);
    } catch (const std::bad_alloc&) {
        throw ReadError(u"There is not enough memory to read the workbook.");
    } catch (const std::length_error&) {
        throw ReadError(u"There is not enough memory to read the workbook.");
    }
}

} // namespace

Workbook readXlsx(const std::string& utf8Path)
{
    return read([&] { return ZipPackage::openFile(utf8Path); });
}

Workbook readXlsxBuffer(const void* data, std::size_t size)
{
    return read([&] { return ZipPackage::openBuffer(data, size); });
}

Workbook readXlsxBuffer(const void* data, std::size_t size, std::size_t chunkBytes)
{
    return read([&] { return ZipPackage::openBuffer(data, size); }, chunkBytes);
}

} // namespace sheets
