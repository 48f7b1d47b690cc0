#pragma once

#include <QRect>
#include <QString>

class TStringGrid;

// The grids' one plain look: the cell filled with the canvas brush, its text in 10 points,
// vertically centred, centred in the header row and column 0 and flush left elsewhere.
void drawGridCell(TStringGrid& grid, int col, int row, const QRect& rect);

// Writes every row of the grid, the header row first, as a CSV file (code page 932, CR LF): each
// line its row's comma text. The file takes the old one's place only once it is written whole;
// sysutils::EFCreateError or EWriteError when it cannot be.
void saveGridAsCsv(const TStringGrid& grid, const QString& path);
