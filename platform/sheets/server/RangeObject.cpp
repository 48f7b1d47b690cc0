/*
 * Answers automation calls on a rectangle of cells. Columns and Rows give new objects over the
 * same area that differ only in what Count counts, and Item gives a one-cell range whose Value
 * reads the workbook's model. Each range holds a reference to the workbook object, not to the
 * range it came from, so it can outlive that range.
 */
#include "platform/sheets/server/RangeObject.h"

#include "platform/sheets/server/CellVariant.h"
#include "platform/sysutils/Exception.h"

#include <cstdint>
#include <limits>
#include <string>

namespace sheets::server {

using namespace ole;

namespace {

// Item and Value first: the reader looks them up for every cell it reads.
enum RangeMember : std::size_t { RangeItem, RangeValue, RangeColumns, RangeRows, RangeCount };
// In the order of the enum above, since a member's index here is what answer switches on.
constexpr Member kRangeMembers[] = {
    {u"Item", DISPATCH_PROPERTYGET, 2},
    {u"Value", DISPATCH_PROPERTYGET, 0},
    {u"Columns", DISPATCH_PROPERTYGET, 0},
    {u"Rows", DISPATCH_PROPERTYGET, 0},
    {u"Count", DISPATCH_PROPERTYGET, 0},
};

std::u16string decimal(std::int64_t value)
{
    // The digits and the minus sign are ASCII, so each char widens to the same UTF-16 unit.
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

RangeObject::RangeObject(Ref<WorkbookObject> book, const CellRange& area, RangeShape shape)
    : ServerObject(kRangeMembers), m_book(std::move(book)), m_area(area), m_shape(shape)
{
}

OleVariant RangeObject::answer(std::size_t member, std::uint16_t, const DispParams& params)
{
    switch (member) {
    case RangeItem: return item(intArgument(params, 0), intArgument(params, 1));
    case RangeValue: return value();
    case RangeColumns: return OleVariant::adopt(new RangeObject(m_book, m_area, RangeShape::Columns));
    case RangeRows: return OleVariant::adopt(new RangeObject(m_book, m_area, RangeShape::Rows));
    case RangeCount: return count();
    }
    throw InvokeFailure{DISP_E_MEMBERNOTFOUND};
}

OleVariant RangeObject::count() const
{
    // Counted in 64 bits so that the product cannot wrap before the range check. An area of 4 rows
    // and 3 columns counts 12 as cells, 3 as columns and 4 as rows.
    std::uint64_t count = 0;
    switch (m_shape) {
    case RangeShape::Cells: count = std::uint64_t{m_area.rowCount()} * m_area.columnCount(); break;
    case RangeShape::Columns: count = m_area.columnCount(); break;
    case RangeShape::Rows: count = m_area.rowCount(); break;
    }
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw InvokeFailure{DISP_E_OVERFLOW}; // the cells of a whole sheet
    return static_cast<std::int32_t>(count);
}

// Indexes start at 1: for a range beginning in row 3, row 1 is sheet row 3 and row 0 is sheet row
// 2, just above the range.
OleVariant RangeObject::item(std::int32_t row, std::int32_t column) const
{
    // Relative to the top-left cell, and free to reach beyond the range, but not the sheet.
    const std::int64_t sheetRow = std::int64_t{m_area.firstRow} + row - 1;
    // Widened first, because a client may pass any 32-bit index and the sum could overflow in 32
    // bits.
    const std::int64_t sheetColumn = std::int64_t{m_area.firstColumn} + column - 1;
    if (sheetRow < 1 || sheetRow > kMaxRows || sheetColumn < 1 || sheetColumn > kMaxColumns)
        throw Exception(u"Item(" + decimal(row) + u", " + decimal(column) + u") lies outside the sheet");
    const auto r = static_cast<std::uint32_t>(sheetRow);
    const auto c = static_cast<std::uint32_t>(sheetColumn);
    const CellRange cell{r, c, r, c};
    // Moving the object is allowed only while this range alone holds it; otherwise a cell the
    // client still keeps would change its place. Changing the area is enough, as the object was
    // made here with the same book and shape.
    if (m_lastItem.get() && m_lastItem->heldOnlyOnce())
        m_lastItem->m_area = cell;
    else
        m_lastItem = Ref<RangeObject>::adopt(new RangeObject(m_book, cell, RangeShape::Cells));
    return OleVariant(m_lastItem.get());
}

OleVariant RangeObject::value() const
{
    if (m_area.firstRow != m_area.lastRow || m_area.firstColumn != m_area.lastColumn)
        throw Exception(u"Value answers for a single cell only; read a larger range cell by cell through Item");
    // Fetched at each read rather than kept, because the application can close the book while a
    // client still holds this range.
    const Workbook& book = m_book->model();
    return cellVariant(book.cell(m_area.firstRow, m_area.firstColumn), book.date1904);
}

} // namespace sheets::server
