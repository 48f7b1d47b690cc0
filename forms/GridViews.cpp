#include "forms/GridViews.h"

#include "platform/sysutils/FileReplace.h"
#include "platform/vcl/Ansi.h"
#include "platform/vcl/DrawText.h"
#include "platform/vcl/StringGrid.h"
#include "platform/vcl/StringList.h"

#include <QFile>

#include <string>
#include <vector>

void drawGridCell(TStringGrid& grid, int col, int row, const QRect& rect)
{
    const unsigned format =
        DT_SINGLELINE | DT_VCENTER | (row == 0 || col == 0 ? DT_CENTER : 0u) | DT_NOPREFIX;
    const std::string text = vcl::toAnsi(grid.Cells(col, row));
    TCanvas& canvas = *grid.Canvas();
    canvas.FillRect(rect);
    // 10 points at the display's density, as the platform rounds it (13 pixels at 96 dpi).
    canvas.Font.setPixelSize((10 * grid.logicalDpiY() + 36) / 72);
    DrawTextA(canvas, text, rect, format);
}

void saveGridAsCsv(const TStringGrid& grid, const QString& path)
{
    // Row by row into the file, which holds the list whole only where it rewrites in place.
    sysutils::FileReplacement file(QFile::encodeName(path).toStdString());
    std::vector<QString> cells(static_cast<std::size_t>(grid.ColCount()));
    std::string line;
    for (int row = 0; row < grid.RowCount(); ++row) {
        for (std::size_t col = 0; col < cells.size(); ++col)
            cells[col] = grid.Cells(static_cast<int>(col), row);
        line.clear();
        vcl::AppendCommaText(line, cells);
        line += "\r\n";
        file.write(line);
    }
    file.commit();
}
