// The equipment table: lookup and marking of unit rows.
#include "forms/Unit1.h"

#include "forms/EquipmentColumns.h"
#include "platform/vcl/Ansi.h"

using equipment::kHolderColumn;
using equipment::kStatusColumn;

void TForm1::IndexEquipmentIds()
{
    m_equipmentIds.Build(StringGrid1->Storage());
}

int TForm1::FindEquipmentRow(const std::string& id)
{
    // The index answers what a scan from row 1 in the current order would: the first
    // equal row, or RegisterRows when none below it matches.
    const int row = m_equipmentIds.FirstRowOf(id);
    return row >= 1 && row < RegisterRows ? row : RegisterRows;
}

bool TForm1::IsLent(int row) const
{
    return !vcl::toAnsi(StringGrid1->Cells(kStatusColumn, row)).empty();
}

std::string TForm1::HolderOf(int row) const
{
    return vcl::toAnsi(StringGrid1->Cells(kHolderColumn, row));
}

void TForm1::MarkLent(int row, const std::string& student)
{
    StringGrid1->SetCells(kStatusColumn, row, QStringLiteral("貸"));
    StringGrid1->SetCells(kHolderColumn, row, vcl::fromAnsi(student));
}

void TForm1::MarkReturned(int row)
{
    StringGrid1->SetCells(kStatusColumn, row, QString());
    StringGrid1->SetCells(kHolderColumn, row, QString());
}

bool TForm1::AnyUnitLent() const
{
    for (int row = 1; row < RegisterRows; ++row)
        if (IsLent(row))
            return true;
    return false;
}
