#pragma once

#include <optional>
#include <vector>

class TStringGrid;

// A release of a mouse button over a header cell sorts the grid's rows below the header into
// ascending order of that column's texts: ordinal by UTF-16 code units, equal texts keeping their
// order, no direction and no indicator. Returns the order applied (row 1 + i took the row at
// 1 + order[i]) for the caller's own data beside the rows; none when the point is on no header cell.
std::optional<std::vector<int>> sortByHeaderCell(TStringGrid& grid, int x, int y);
