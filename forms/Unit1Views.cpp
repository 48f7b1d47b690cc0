// Table views and export: cell drawing, the column sort and the status list.
#include "forms/Unit1.h"

#include "forms/ColumnSort.h"
#include "forms/GridViews.h"

void TForm1::StringGrid1DrawCell(QObject*, int ACol, int ARow, const QRect& Rect, TGridDrawState)
{
    drawGridCell(*StringGrid1, ACol, ARow, Rect);
}

void TForm1::StringGrid3DrawCell(QObject*, int ACol, int ARow, const QRect& Rect, TGridDrawState)
{
    drawGridCell(*StringGrid3, ACol, ARow, Rect);
}

void TForm1::StringGrid1MouseUp(QObject*, TMouseButton Button, TShiftState Shift, int X, int Y)
{
    SortByColumn(Button, Shift, X, Y);
}

// The button and shift state go unused, so releasing any mouse button can sort; only the position
// is passed on.
void TForm1::SortByColumn(TMouseButton, TShiftState, int X, int Y)
{
    // Without a returned order the id index stays as it is. Otherwise it gets the same reordering
    // from row 1 on, so FindEquipmentRow keeps matching the sorted rows without a rebuild.
    if (const std::optional<std::vector<int>> order = sortByHeaderCell(*StringGrid1, X, Y))
        m_equipmentIds.Permute(1, *order);
}

void TForm1::SaveClick(QObject*)
{
    if (SaveDialog1->Execute())
        saveGridAsCsv(*StringGrid1, SaveDialog1->FileName);
}
