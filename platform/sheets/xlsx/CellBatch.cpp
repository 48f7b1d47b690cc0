/*
 * Records calls made on a cell sink as a list of entries and plays them back later, in the same
 * order, into another sink. Each entry's operation decides which union member is written when it
 * is recorded, and replay must read that same member. Text bytes are gathered in one shared string
 * and entries refer to them by offset, so that string may move as it grows.
 */
#include "platform/sheets/xlsx/CellBatch.h"

namespace sheets::xlsx {

void CellBatch::replay(CellSink& sink) const
{
    for (const Entry& entry : m_entries) {
        switch (entry.op) {
        case Op::Reserve: sink.reserve(entry.count); break;
        case Op::RowFormatted: sink.markRowFormatted(entry.cell.row); break;
        case Op::Used: sink.markUsed(entry.cell); break;
        case Op::Number:
            sink.checkRoom();
            sink.setNumber(entry.cell, entry.number, entry.small != 0);
            break;
        case Op::SharedString:
            sink.checkRoom();
            sink.setSharedString(entry.cell, entry.index);
            break;
        case Op::Text:
            sink.checkRoom();
            // This view points into m_texts and holds only until the batch is cleared or takes
            // another text.
            sink.setCellText(entry.cell, std::string_view(m_texts).substr(entry.text.offset, entry.text.size));
            break;
        case Op::Bool:
            sink.checkRoom();
            sink.setBool(entry.cell, entry.small != 0);
            break;
        case Op::Error:
            sink.checkRoom();
            sink.setError(entry.cell, entry.small);
            break;
        }
    }
}

void CellBatch::clear()
{
    m_entries.clear();
    m_texts.clear();
}

void CellBatch::reserve(std::size_t cells)
{
    add(Op::Reserve, {}).count = cells;
}

void CellBatch::markRowFormatted(std::uint32_t row)
{
    add(Op::RowFormatted, {row, 0});
}

void CellBatch::markUsed(CellPosition cell)
{
    add(Op::Used, cell);
}

void CellBatch::setNumber(CellPosition cell, double value, bool isDate)
{
    add(Op::Number, cell, isDate).number = value;
}

void CellBatch::setSharedString(CellPosition cell, std::uint32_t index)
{
    add(Op::SharedString, cell).index = index;
}

void CellBatch::setCellText(CellPosition cell, std::string_view utf8)
{
    // The offset is read before the append, so it marks where this text will start: after "ab" and
    // "cde", "f" gets offset 5, size 1.
    add(Op::Text, cell).text = {static_cast<std::uint32_t>(m_texts.size()), static_cast<std::uint32_t>(utf8.size())};
    m_texts.append(utf8);
}

void CellBatch::setBool(CellPosition cell, bool value)
{
    add(Op::Bool, cell, value);
}

void CellBatch::setError(CellPosition cell, std::uint8_t code)
{
    add(Op::Error, cell, code);
}

CellBatch::Entry& CellBatch::add(Op op, CellPosition cell, std::uint8_t small)
{
    // The next entry added may move the vector, so the reference returned must be used at once.
    Entry& entry = m_entries.emplace_back();
    entry.cell = cell;
    entry.op = op;
    entry.small = small;
    return entry;
}

} // namespace sheets::xlsx
