#pragma once

#include "platform/vcl/StringGrid.h"

#include <cstdint>
#include <string>
#include <vector>

// The cells of the equipment grid, keeping each row's equipment ID in its CP932 form and an
// index from that key to the first row holding it, so a lookup does not scan the table.
class EquipmentCells : public TGridCells {
public:
    static constexpr int kIdColumn = 1;

    void SetCell(int col, int row, const QString& text) override;
    void SetRowCount(int rows) override;
    void SetColCount(int cols) override;
    void InsertRow(int row) override;
    void PermuteRows(int first, const std::vector<int>& order) override;

    // The first row from 1 on whose ID equals the key byte for byte; -1 when none does.
    int FirstRowOf(const std::string& key);

private:
    void rebuildIndex();
    std::size_t slotOf(const std::string& key) const; // where the key is, or the empty slot it would take

    std::vector<std::string> m_keys; // per row
    // Open addressing over row numbers, no copies of the keys: a rebuild after a load or a
    // sort of a million rows costs a few tens of milliseconds.
    std::vector<std::int32_t> m_slots;
    bool m_indexValid = false;
};
