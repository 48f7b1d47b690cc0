// The main window itself: creation, showing, tab changes, layout, Exit and About.
#include "forms/Unit1.h"

#include "forms/ABOUT.h"
#include "platform/shell/ShellApi.h"
#include "forms/StoreThread.h"   // complete, for a constructor that fails half-way
#include "store/LendingStore.h" // likewise

TForm1* Form1 = nullptr;

TForm1::TForm1(TApplication* owner) : TForm(owner)
{
    // Must come first: the next line needs StringGrid1 to exist before it can accept dropped
    // files.
    CreateComponents();
    DragAcceptFiles(StringGrid1, TRUE);
    Application->OnMessage = [this](MSG& msg, bool& handled) { AppMessage(msg, handled); };
}

void TForm1::FormCreate(QObject*)
{
    const QStringList equipmentHeader{QStringLiteral("状況"), QStringLiteral("機器ID"), QStringLiteral("学籍番号")};
    const QStringList historyHeader{QStringLiteral("機器ID"), QStringLiteral("学籍番号／返却"), QStringLiteral("日時")};
    for (int col = 0; col < 3; ++col) {
        StringGrid1->SetCells(col, 0, equipmentHeader[col]);
        StringGrid3->SetCells(col, 0, historyHeader[col]);
    }
}

void TForm1::FormShow(QObject*)
{
    // Indexes count from 0 in tab order, so 2 is the equipment tab.
    PageControl1->SetActivePageIndex(2);
}

void TForm1::FormResize(QObject*)
{
    LayoutGrids();
}

void TForm1::PageControl1Change(QObject*)
{
    // Entering a desk tab puts the focus in its equipment field, ready for a scan, and wipes the
    // previous outcome's colour and text. The other tabs have nothing to reset.
    switch (PageControl1->ActivePageIndex()) {
    case 0:
        Edit1->setFocus(Qt::OtherFocusReason);
        Panel2->SetColor(clBtnHighlight);
        LabelMessage->SetCaption(QString());
        break;
    case 1:
        Edit3->setFocus(Qt::OtherFocusReason);
        Panel4->SetColor(clBtnHighlight);
        LabelMessage2->SetCaption(QString());
        break;
    default:
        break;
    }
}

// Fits both grids to the form. Each resize changes one dimension and passes the current value of
// the other, so height and width can be set separately.
void TForm1::LayoutGrids()
{
    const int H = Height();
    const int W = Width();
    StringGrid1->resize(StringGrid1->width(), H - 150);
    StringGrid3->resize(StringGrid3->width(), H - 150);
    StringGrid1->resize(W - 40, StringGrid1->height());
    // Read after the resize above, so the new width counts. Column 0 stays at 50 and the others
    // share the rest equally: with a form 840 wide and three columns, the grid is 800 and each
    // gets (800 - 80) / 2 = 360, leaving 30 spare. The grid must have at least two columns, or the
    // divisor is zero.
    const int w1 = (StringGrid1->width() - 80) / (StringGrid1->ColCount() - 1);
    StringGrid1->SetColWidths(0, 50);
    for (int c = 1; c < StringGrid1->ColCount(); ++c)
        StringGrid1->SetColWidths(c, w1);
    StringGrid3->resize(W - 40, StringGrid3->height());
    const int w3 = (StringGrid3->width() - 80) / (StringGrid3->ColCount() - 1);
    StringGrid3->SetColWidths(0, 50);
    for (int c = 1; c < StringGrid3->ColCount(); ++c)
        StringGrid3->SetColWidths(c, w3);
}

void TForm1::ExitClick(QObject*)
{
    close();
}

void TForm1::AboutClick(QObject*)
{
    AboutBox->ShowModal();
}
