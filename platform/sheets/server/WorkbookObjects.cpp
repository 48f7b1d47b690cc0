/*
 * Answers a client's calls on an open workbook and its sheets. Each object hands its member table
 * to ServerObject, and answer() picks the result by member number. The sheet and range objects
 * share the workbook object by reference, and close() drops only the data inside it, so they can
 * outlive the data.
 */
#include "platform/sheets/server/WorkbookObjects.h"

#include "platform/sheets/server/RangeObject.h"
#include "platform/sysutils/Exception.h"

namespace sheets::server {

using namespace ole;

namespace {

// In the order of the rows of kBookMembers: each value is the index of its row, so both must
// change together.
enum BookMember : std::size_t { BookWorkSheets, BookActiveSheet, BookClose };
constexpr Member kBookMembers[] = {
    {u"WorkSheets", DISPATCH_PROPERTYGET, 0},
    {u"ActiveSheet", DISPATCH_PROPERTYGET, 0},
    {u"Close", DISPATCH_METHOD, 0},
};

enum SheetMember : std::size_t { SheetCells, SheetUsedRange }; // Cells first: asked for every cell read
constexpr Member kSheetMembers[] = {
    {u"Cells", DISPATCH_PROPERTYGET, 0},
    {u"UsedRange", DISPATCH_PROPERTYGET, 0},
};

} // namespace

WorkbookObject::WorkbookObject(Workbook model)
    : ServerObject(kBookMembers), m_model(std::make_unique<Workbook>(std::move(model)))
{
}

void WorkbookObject::ensureOpen() const
{
    // A null model is the mark of a closed workbook.
    if (!m_model)
        throw Exception(u"The workbook has been closed");
}

const Workbook& WorkbookObject::model() const
{
    ensureOpen();
    return *m_model;
}

OleVariant WorkbookObject::answer(std::size_t member, std::uint16_t, const DispParams&)
{
    switch (member) {
    case BookWorkSheets:
        ensureOpen();
        return OleVariant::adopt(new WorksheetsCollection);
    case BookActiveSheet:
        ensureOpen();
        return OleVariant::adopt(new WorksheetObject(Ref(this)));
    case BookClose:
        close();
        return {};
    }
    throw InvokeFailure{DISP_E_MEMBERNOTFOUND};
}

// The range takes m_book, not book, which has been moved from by then. This relies on m_book being
// declared before m_cells, since members are initialised in that order.
WorksheetObject::WorksheetObject(Ref<WorkbookObject> book)
    : ServerObject(kSheetMembers), m_book(std::move(book)),
      m_cells(OleVariant::adopt(new RangeObject(m_book, kWholeSheet, RangeShape::Cells)))
{
}

OleVariant WorksheetObject::answer(std::size_t member, std::uint16_t, const DispParams&)
{
    switch (member) {
    case SheetCells: return m_cells;
    case SheetUsedRange:
        // Made anew for each call from the model, so it throws once the workbook is closed.
        return OleVariant::adopt(new RangeObject(m_book, m_book->model().active.usedRange(), RangeShape::Cells));
    }
    throw InvokeFailure{DISP_E_MEMBERNOTFOUND};
}

} // namespace sheets::server
