/*
 * Finds the header cell under the point, sorts row numbers by that column's texts and applies the
 * resulting order to the grid in one step.
 */
#include "forms/ColumnSort.h"

#include "platform/vcl/StringGrid.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

std::optional<std::vector<int>> sortByHeaderCell(TStringGrid& grid, int x, int y)
{
    int col = -1;
    int row = -1;
    grid.MouseToCell(x, y, col, row);
    // Points on data rows or outside the cells leave the grid untouched.
    if (row != 0)
        return std::nullopt;
    // The order a stable exchange sort gives, in n log n. Each row's text is looked up once,
    // beside its row.
    struct Keyed {
        const char16_t* text;
        std::uint32_t size;
        int row;
        std::u16string_view view() const { return {text, size}; }
    };
    const TGridCells& cells = grid.Storage();
    // Without the floor at 0, a grid with no rows would ask for a huge vector.
    std::vector<Keyed> keyed(static_cast<std::size_t>(std::max(grid.RowCount() - 1, 0)));
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const std::u16string_view text = cells.Cell(col, static_cast<int>(i) + 1);
        keyed[i] = {text.data(), static_cast<std::uint32_t>(text.size()), static_cast<int>(i)};
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.view() < b.view(); });
    std::vector<int> order(keyed.size());
    std::transform(keyed.begin(), keyed.end(), order.begin(), [](const Keyed& k) { return k.row; });
    // The keys point into the cells' own texts, so rows move only after sorting ends.
    grid.PermuteRows(1, order);
    return order;
}
