#include "forms/EquipmentCells.h"

#include "platform/vcl/Ansi.h"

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

void EquipmentCells::rebuildIndex()
{
    m_firstRow.clear();
    m_firstRow.reserve(m_keys.size());
    for (int row = 1; row < static_cast<int>(m_keys.size()); ++row)
        m_firstRow.try_emplace(m_keys[row], row); // a later duplicate leaves the first in place
    m_indexValid = true;
}

int EquipmentCells::FirstRowOf(const std::string& key)
{
    if (!m_indexValid)
        rebuildIndex();
    const auto it = m_firstRow.find(key);
    return it == m_firstRow.end() ? -1 : it->second;
}
