/*
 * Lays out the About box entirely in its constructor, with fixed pixel positions inside a fixed
 * client area. The picture and labels sit on the panel, the button on the form itself, and a click
 * on it ends the modal run with mrOk.
 */
#include "forms/ABOUT.h"

#include "forms/ProgramIcon.h"

// The constructor does not set this pointer; whoever creates the box must.
TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(TApplication* owner) : TModalForm(owner)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowIcon(programIcon());
    setFont(vcl::fontOfHeight(QStringLiteral("MS Sans Serif"), -11));
    SetClientSize(298, 213);

    Panel1 = new TPanel(this, QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 281, 161);
    Panel1->SetBevels(TBevelCut::bvRaised, TBevelCut::bvLowered);
    ProgramIcon = new TImage(Panel1, QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(16, 17, 57, 57);
    ProgramIcon->SetPicture(programPicture());
    ProductName = new TLabel(Panel1, QStringLiteral("ProductName"), QStringLiteral("Orvane"), 71, 17);
    Version = new TLabel(Panel1, QStringLiteral("Version"), QStringLiteral("Version 1.00"), 71, 41);
    Copyright = new TLabel(Panel1, QStringLiteral("Copyright"),
                          QStringLiteral("© 2026 Orvane developers, GPL-3.0-or-later"), 8, 80);
    Comments = new TLabel(Panel1, QStringLiteral("Comments"));
    Comments->setWordWrap(true);
    Comments->setGeometry(8, 104, 260, 26);
    // Turned off before the caption is set, so that the long text does not resize the label.
    Comments->AutoSize = false;
    Comments->SetCaption(QStringLiteral("本ソフトを使用することによりPCに生じる損害その他本ソフトに関して生じるあらゆる損害について一切責任を負いません。"));
    // Replaces the provisional height of 26 with what the wrapped text needs at this width.
    Comments->resize(260, Comments->heightForWidth(260));

    OKButton = new TButton(this, QStringLiteral("OKButton"));
    OKButton->setText(QStringLiteral("OK"));
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    OKButton->OnClick = [this](QObject*) { done(mrOk); };
}
