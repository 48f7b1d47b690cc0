// The equipment table: lookup and marking of unit rows.
#include "forms/Unit1.h"

#include "forms/EquipmentCells.h"
#include "platform/vcl/Ansi.h"

int TForm1::FindEquipmentRow(const std::string& id)
{
    // The index answers what a scan from row 1 in the current order would: the first
    // equal row, or RegisterRows when none below it matches.
    const int row = m_equipment->FirstRowOf(id);
    return row >= 1 && row < RegisterRows ? row : RegisterRows;
}

void TForm1::MarkLent(int row, const std::string& student)
{
    StringGrid1->SetCells(0, row, QStringLiteral("貸"));
    StringGrid1->SetCells(2, row, vcl::fromAnsi(student));
}

void TForm1::MarkReturned(int row)
{
    StringGrid1->SetCells(0, row, QString());
    StringGrid1->SetCells(2, row, QString());
}

bool TForm1::AnyUnitLent() const
{
    for (int row = 1; row < RegisterRows; ++row)
        if (!StringGrid1->Cells(0, row).isEmpty())
            return true;
    return false;
}
