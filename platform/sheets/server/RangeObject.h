#pragma once

#include "platform/sheets/Workbook.h"
#include "platform/sheets/server/ServerObject.h"
#include "platform/sheets/server/WorkbookObjects.h"

// A rectangle of the active sheet, reached as its cells, its columns or its rows: the way it
// was reached decides what Count counts.
namespace sheets::server {

enum class RangeShape : std::uint8_t { Cells, Columns, Rows };

class RangeObject final : public ServerObject {
public:
    RangeObject(Ref<WorkbookObject> book, const CellRange& area, RangeShape shape);

private:
    ole::OleVariant answer(std::size_t member, std::uint16_t kind, const ole::DispParams& params) override;
    ole::OleVariant count() const;
    ole::OleVariant item(std::int32_t row, std::int32_t column) const;
    ole::OleVariant value() const;

    Ref<WorkbookObject> m_book;
    CellRange m_area;
    RangeShape m_shape;
    // The cell Item handed out last: the reader asks for one cell after another and lets each go
    // before the next, so the one object serves again once no one else holds it.
    mutable Ref<RangeObject> m_lastItem;
};

// Every cell of a sheet, A1 to the last row and column there can be.
inline constexpr CellRange kWholeSheet{1, 1, kMaxRows, kMaxColumns};

} // namespace sheets::server
