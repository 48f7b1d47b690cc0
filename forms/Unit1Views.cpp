// Table views and export: cell drawing, the column sort and the status list.
#include "forms/Unit1.h"

#include "platform/sysutils/FileReplace.h"
#include "platform/vcl/Ansi.h"
#include "platform/vcl/DrawText.h"
#include "platform/vcl/StringList.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Both grids: one plain look, the header row and column 0 centred, the rest flush left.
void drawGridCell(TStringGrid* grid, int col, int row, const QRect& rect)
{
    const unsigned format =
        DT_SINGLELINE | DT_VCENTER | (row == 0 || col == 0 ? DT_CENTER : 0u) | DT_NOPREFIX;
    const std::string text = vcl::toAnsi(grid->Cells(col, row));
    TCanvas& canvas = *grid->Canvas();
    canvas.FillRect(rect);
    // 10 points at the display's density, as the platform rounds it (13 pixels at 96 dpi).
    canvas.Font.setPixelSize((10 * grid->logicalDpiY() + 36) / 72);
    DrawTextA(canvas, text, rect, format);
}

} // namespace

void TForm1::StringGrid1DrawCell(QObject*, int ACol, int ARow, const QRect& Rect, TGridDrawState)
{
    drawGridCell(StringGrid1, ACol, ARow, Rect);
}

void TForm1::StringGrid3DrawCell(QObject*, int ACol, int ARow, const QRect& Rect, TGridDrawState)
{
    drawGridCell(StringGrid3, ACol, ARow, Rect);
}

void TForm1::StringGrid1MouseUp(QObject*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    SortByColumn(Button, Shift, X, Y);
}

void TForm1::SortByColumn(TMouseButton, TShiftState, int X, int Y)
{
    int col = -1;
    int row = -1;
    StringGrid1->MouseToCell(X, Y, col, row);
    if (row != 0)
        return;
    // Ascending by UTF-16 code units, equal texts keeping their order: the order a stable
    // exchange sort gives, in n log n. Each row's text is looked up once, beside its row.
    struct Keyed {
        const char16_t* text;
        std::uint32_t size;
        int row;
        std::u16string_view view() const { return {text, size}; }
    };
    const TGridCells& cells = StringGrid1->Storage();
    std::vector<Keyed> keyed(static_cast<std::size_t>(StringGrid1->RowCount() - 1));
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const std::u16string_view text = cells.Cell(col, static_cast<int>(i) + 1);
        keyed[i] = {text.data(), static_cast<std::uint32_t>(text.size()), static_cast<int>(i)};
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.view() < b.view(); });
    std::vector<int> order(keyed.size());
    std::transform(keyed.begin(), keyed.end(), order.begin(), [](const Keyed& k) { return k.row; });
    StringGrid1->PermuteRows(1, order);
    m_equipmentIds.Permute(1, order);
}

void TForm1::SaveClick(QObject*)
{
    if (!SaveDialog1->Execute())
        return;
    // Row by row into the file, which holds the list whole only where it rewrites in place.
    sysutils::FileReplacement file(QFile::encodeName(SaveDialog1->FileName).toStdString());
    std::vector<QString> cells(static_cast<std::size_t>(StringGrid1->ColCount()));
    std::string line;
    for (int row = 0; row < StringGrid1->RowCount(); ++row) {
        for (std::size_t col = 0; col < cells.size(); ++col)
            cells[col] = StringGrid1->Cells(static_cast<int>(col), row);
        line.clear();
        vcl::AppendCommaText(line, cells);
        line += "\r\n";
        file.write(line);
    }
    file.commit();
}
