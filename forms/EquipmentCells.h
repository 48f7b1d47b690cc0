#pragma once

#include "platform/vcl/StringGrid.h"

#include <string>
#include <string_view>
#include <unordered_map>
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

    std::vector<std::string> m_keys; // per row
    std::unordered_map<std::string_view, int> m_firstRow; // views into m_keys
    bool m_indexValid = false;
};
