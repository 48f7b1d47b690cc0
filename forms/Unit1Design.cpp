// The window's design: every control with its designer name, bounds, fonts, colours and
// event bindings.
#include "forms/Unit1.h"

#include "forms/ProgramIcon.h"

#include <QListWidget>

namespace {

// Puts the same number of full-width spaces (U+3000) on both sides, so the text stays centred in a
// wider tab. "機器情報" with 2 becomes eight characters: two spaces, four characters, two spaces.
QString paddedCaption(const QString& text, int spaces)
{
    const QString pad(spaces, QChar(0x3000));
    return pad + text + pad;
}

// The size is fixed here so that every input box matches; callers choose the position and bind the
// key handler themselves.
TEdit* makeEdit(QWidget* parent, const QString& name, int left, int top)
{
    auto* edit = new TEdit(parent, name);
    edit->setGeometry(left, top, 121, 31);
    return edit;
}

// The result label of a desk: fills its panel, centred at the top, transparent over it.
TLabel* makeResultLabel(TPanel* panel, const QString& name)
{
    auto* label = new TLabel(panel, name);
    label->AutoSize = false;
    label->setFont(vcl::fontOfHeight(QStringLiteral("Tahoma"), -21));
    label->SetFontColor(clWindowText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Outcome captions bring their own line breaks as "\r", so a long message stays on one line
    // instead of being wrapped.
    label->setWordWrap(false);
    // Placeholder text, replaced when DrawOutcome writes an outcome to this label.
    label->SetCaption(QStringLiteral("メッセージ"));
    vcl::setAlign(label, TAlign::alClient);
    return label;
}

// Takes its width from the parent as it is at this moment, so the page must be resized before its
// panels are made.
TPanel* makePanel(QWidget* parent, const QString& name, TAlign align, int height, TColor color)
{
    auto* panel = new TPanel(parent, name);
    panel->resize(parent->width(), height);
    panel->SetColor(color);
    vcl::setAlign(panel, align);
    return panel;
}

// Both tables share these bounds and the three columns; only the starting row count differs. The
// top at 48 leaves a strip above the grid for the busy label or the conflict list.
TStringGrid* makeGrid(QWidget* parent, const QString& name, int rows)
{
    auto* grid = new TStringGrid(parent, name);
    grid->setGeometry(3, 48, 537, 281);
    grid->setFont(vcl::fontOfHeight(QStringLiteral("Tahoma"), -13));
    grid->SetColCount(3);
    grid->SetRowCount(rows);
    grid->SetDefaultColWidth(64);
    grid->SetDefaultRowHeight(24);
    return grid;
}

} // namespace

void TForm1::CreateComponents()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orvane"));
    setWindowIcon(programIcon());
    SetColor(clBtnFace);
    setFont(vcl::fontOfHeight(QStringLiteral("Tahoma"), -11));

    CreateMenu();
    CreateOfflineLine(); // first, so that it lies above the tabs

    PageControl1 = new TPageControl(Client(), QStringLiteral("PageControl1"));
    PageControl1->setFont(vcl::fontOfHeight(QStringLiteral("Tahoma"), -19));
    PageControl1->resize(560, 370);
    vcl::setAlign(PageControl1, TAlign::alClient);
    // The order of these four calls sets the page indexes: lend 0, return 1, equipment 2, history
    // 3. LoadRegister also selects page 2 by number, so a tab added before the equipment tab means
    // changing both places.
    CreateLendTab();
    CreateReturnTab();
    CreateEquipmentTab();
    CreateHistoryTab();
    PageControl1->SetActivePageIndex(2);
    // Bound after the starting page is chosen, so that selection does not run PageControl1Change
    // while the window is still being built.
    PageControl1->OnChange = [this](QObject* sender) { PageControl1Change(sender); };

    SaveDialog1 = new TSaveDialog(this, QStringLiteral("SaveDialog1"));
    SaveDialog1->Filter = QStringLiteral("csv|*.csv");
    SaveDialog1->DefaultExt = QStringLiteral("csv");
    OpenDialog1 = new TOpenDialog(this, QStringLiteral("OpenDialog1"));
    // One filter entry with two patterns, separated by the semicolon. LoadRegister checks the
    // extension again, because a workbook dropped on the grid never passes through this dialog.
    OpenDialog1->Filter = QStringLiteral("Excel|*.xlsx; *.xls");

    SetClientSize(560, 370);
    OnCreate = [this](QObject* sender) { FormCreate(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    // Bound after SetClientSize, so setting the initial size does not call FormResize.
    OnResize = [this](QObject* sender) { FormResize(sender); };
    // canClose is passed by reference: the handler keeps the window open by setting it to false.
    OnCloseQuery = [this](QObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

void TForm1::CreateOfflineLine()
{
    offlineLine = new TLabel(Client(), QStringLiteral("offlineLine"));
    offlineLine->AutoSize = false;
    offlineLine->setFont(vcl::fontOfHeight(QStringLiteral("Tahoma"), -15));
    offlineLine->SetFontColor(clRed);
    offlineLine->setAlignment(Qt::AlignCenter);
    offlineLine->resize(560, 26);
    // Starts hidden and gets no caption here, so the code that shows it has to supply the text.
    offlineLine->hide();
    vcl::setAlign(offlineLine, TAlign::alTop);
}

// Needs TabSheet3 as its parent, so it can run only after CreateHistoryTab has added that page.
void TForm1::CreateConflictList()
{
    conflictList = new QListWidget(TabSheet3);
    conflictList->setObjectName(QStringLiteral("conflictList"));
    conflictList->setFont(vcl::fontOfHeight(QStringLiteral("Tahoma"), -13));
    // Ends at 2 + 44 = 46, just above the history grid, which starts at 48; a taller list would
    // cover the grid's first row.
    conflictList->setGeometry(3, 2, 537, 44);
    conflictList->hide();
}

void TForm1::CreateMenu()
{
    MainMenu1 = new TMainMenu(this, QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    F1 = MainMenu1->Add(QStringLiteral("ファイル(&F)"), QStringLiteral("F1"));
    Open = F1->Add(QStringLiteral("機器情報を開く(&O)"), QStringLiteral("Open"));
    Save = F1->Add(QStringLiteral("保存(&S)"), QStringLiteral("Save"));
    // The object name differs from the member name here, so a lookup by name has to use
    // "actionLoanHistory". Its H mnemonic does not clash with the help menu's, since one works
    // inside the open file menu and the other on the menu bar.
    LoanHistory = F1->Add(QStringLiteral("貸出履歴(&H)…"), QStringLiteral("actionLoanHistory"));
    LoanHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    Exit = F1->Add(QStringLiteral("終了(&X)"), QStringLiteral("Exit"));
    H1 = MainMenu1->Add(QStringLiteral("ヘルプ(&H)"), QStringLiteral("H1"));
    About = H1->Add(QStringLiteral("About(&A)"), QStringLiteral("About"));
    Open->OnClick = [this](QObject* sender) { OpenClick(sender); };
    Save->OnClick = [this](QObject* sender) { SaveClick(sender); };
    LoanHistory->OnClick = [this](QObject* sender) { LoanHistoryClick(sender); };
    Exit->OnClick = [this](QObject* sender) { ExitClick(sender); };
    About->OnClick = [this](QObject* sender) { AboutClick(sender); };
}

void TForm1::CreateLendTab()
{
    TabSheet1 = PageControl1->AddPage(paddedCaption(QStringLiteral("貸 出"), 3), QStringLiteral("TabSheet1"));
    TabSheet1->resize(552, 332);
    // The heights add up to the page: 129 here and 203 for Panel2 make 332. Outcomes recolour
    // Panel2 and leave this panel's colour alone.
    Panel1 = makePanel(TabSheet1, QStringLiteral("Panel1"), TAlign::alTop, 129, 8454016);
    Label3 = new TLabel(Panel1, QStringLiteral("Label3"), QStringLiteral("機器番号"), 134, 29);
    Edit1 = makeEdit(Panel1, QStringLiteral("Edit1"), 216, 26);
    Button1 = new TButton(Panel1, QStringLiteral("Button1"));
    Button1->setGeometry(360, 50, 75, 31);
    Button1->setText(QStringLiteral("Clear"));
    Label2 = new TLabel(Panel1, QStringLiteral("Label2"), QStringLiteral("学籍番号"), 134, 77);
    Edit2 = makeEdit(Panel1, QStringLiteral("Edit2"), 216, 74);
    // Tab order is chained pair by pair, giving Edit1, Button1, Edit2; the second call relies on
    // Button1 already following Edit1.
    QWidget::setTabOrder(Edit1, Button1);
    QWidget::setTabOrder(Button1, Edit2);
    Panel2 = makePanel(TabSheet1, QStringLiteral("Panel2"), TAlign::alClient, 203, clBtnHighlight);
    LabelMessage = makeResultLabel(Panel2, QStringLiteral("LabelMessage"));

    // Both handlers act on Enter only, and either box accepts either number: an entry without a
    // hyphen typed in Edit1 moves to Edit2, and one with a hyphen typed in Edit2 moves to Edit1.
    Edit1->OnKeyPress = [this](QObject* sender, char16_t& key) { Edit1KeyPress(sender, key); };
    Edit2->OnKeyPress = [this](QObject* sender, char16_t& key) { Edit2KeyPress(sender, key); };
    Button1->OnClick = [this](QObject* sender) { Button1Click(sender); };
}

void TForm1::CreateReturnTab()
{
    TabSheet4 = PageControl1->AddPage(paddedCaption(QStringLiteral("返 却"), 3), QStringLiteral("TabSheet4"));
    TabSheet4->resize(552, 332);
    // Split like the lend page: 145 here and 187 for Panel4 make 332.
    Panel3 = makePanel(TabSheet4, QStringLiteral("Panel3"), TAlign::alTop, 145, 8454143);
    Label5 = new TLabel(Panel3, QStringLiteral("Label5"), QStringLiteral("機器番号"), 134, 29);
    Edit3 = makeEdit(Panel3, QStringLiteral("Edit3"), 216, 26);
    Panel4 = makePanel(TabSheet4, QStringLiteral("Panel4"), TAlign::alClient, 187, clBtnHighlight);
    LabelMessage2 = makeResultLabel(Panel4, QStringLiteral("LabelMessage2"));

    // One box is enough for a return, as the holder comes back with the outcome. Enter on an entry
    // without a hyphen is refused with a message.
    Edit3->OnKeyPress = [this](QObject* sender, char16_t& key) { Edit3KeyPress(sender, key); };
}

void TForm1::CreateEquipmentTab()
{
    TabSheet2 = PageControl1->AddPage(paddedCaption(QStringLiteral("機器情報"), 2), QStringLiteral("TabSheet2"));
    TabSheet2->resize(552, 332);
    Label1 = new TLabel(TabSheet2, QStringLiteral("Label1"), QStringLiteral("処理中です。しばらくお待ちください。"), 159, 18);
    Label1->setFont(vcl::fontOfHeight(QStringLiteral("Tahoma"), -13));
    Label1->SetFontColor(clRed);
    // Fits the label to its text again, now that the font set above differs from the one it was
    // created with.
    Label1->adjustSize();
    // LoadRegister shows this label and repaints it at once, then hides it when the load ends,
    // whether it succeeded or not.
    Label1->hide();
    // Five rows are only a starting size; loading a register sets the count to the number of rows
    // in the workbook.
    StringGrid1 = makeGrid(TabSheet2, QStringLiteral("StringGrid1"), 5);

    StringGrid1->OnDrawCell = [this](QObject* sender, int col, int row, const QRect& rect, TGridDrawState state) {
        StringGrid1DrawCell(sender, col, row, rect, state);
    };
    StringGrid1->OnMouseUp = [this](QObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        StringGrid1MouseUp(sender, button, shift, x, y);
    };
}

void TForm1::CreateHistoryTab()
{
    TabSheet3 = PageControl1->AddPage(paddedCaption(QStringLiteral("履 歴"), 3), QStringLiteral("TabSheet3"));
    TabSheet3->resize(552, 332);
    // Row 0 is left for headings and row 1 starts empty. RecordHistory inserts each entry at row
    // 1, so the newest stands on top and the empty row stays last.
    StringGrid3 = makeGrid(TabSheet3, QStringLiteral("StringGrid3"), 2);
    CreateConflictList();

    StringGrid3->OnDrawCell = [this](QObject* sender, int col, int row, const QRect& rect, TGridDrawState state) {
        StringGrid3DrawCell(sender, col, row, rect, state);
    };
}
