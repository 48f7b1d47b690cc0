#include "forms/EquipmentCells.h"

#include "platform/vcl/Ansi.h"

#include <bit>
#include <functional>
#include <string_view>

namespace {

constexpr std::int32_t kEmptySlot = -1;

} // namespace

void EquipmentCells::SetCell(int col, int row, const QString& text)
{
    TGridCells::SetCell(col, row, text);
    if (col == kIdColumn) {
        m_keys[row] = vcl::toAnsi(text);
        m_indexValid = false;
    }
}

void EquipmentCells::SetRowCount(int rows)
{
    TGridCells::SetRowCount(rows);
    m_keys.resize(static_cast<std::size_t>(RowCount()));
    m_indexValid = false;
}

void EquipmentCells::SetColCount(int cols)
{
    TGridCells::SetColCount(cols);
    m_keys.assign(m_keys.size(), std::string());
    if (ColCount() > kIdColumn)
        for (int row = 0; row < RowCount(); ++row)
            m_keys[row] = vcl::toAnsi(Cell(kIdColumn, row));
    m_indexValid = false;
}

void EquipmentCells::InsertRow(int row)
{
    TGridCells::InsertRow(row);
    m_keys.insert(m_keys.begin() + row, std::string());
    m_indexValid = false;
}

void EquipmentCells::PermuteRows(int first, const std::vector<int>& order)
{
    TGridCells::PermuteRows(first, order);
    std::vector<std::string> moved(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        moved[i] = std::move(m_keys[first + order[i]]);
    std::move(moved.begin(), moved.end(), m_keys.begin() + first);
    m_indexValid = false;
}

std::size_t EquipmentCells::slotOf(const std::string& key) const
{
    const std::size_t mask = m_slots.size() - 1;
    std::size_t slot = std::hash<std::string_view>{}(key) & mask;
    while (m_slots[slot] != kEmptySlot && m_keys[m_slots[slot]] != key)
        slot = (slot + 1) & mask;
    return slot;
}

void EquipmentCells::rebuildIndex()
{
    // At most half full, so probes stay short.
    m_slots.assign(std::bit_ceil(2 * m_keys.size() + 2), kEmptySlot);
    for (std::size_t row = 1; row < m_keys.size(); ++row) {
        const std::size_t slot = slotOf(m_keys[row]);
        if (m_slots[slot] == kEmptySlot) // a later duplicate leaves the first in place
            m_slots[slot] = static_cast<std::int32_t>(row);
    }
    m_indexValid = true;
}

int EquipmentCells::FirstRowOf(const std::string& key)
{
    if (!m_indexValid)
        rebuildIndex();
    return m_slots[slotOf(key)];
}
