#pragma once

#include "forms/EquipmentIndex.h"
#include "forms/LendingDesk.h"
#include "forms/StoreWork.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StringGrid.h"
#include "platform/vcl/Windows.h"

#include <QPointer>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QListWidget;
class TLoanHistoryDialog;
struct TWMDropFiles;
namespace store {
class LendingStore;
} // namespace store

// The main window: the lend and return desks, the equipment table and the history table.
class TForm1 : public TForm {
public:
    explicit TForm1(TApplication* owner);
    ~TForm1() override;

    // The designer's names, by tab in the order the tabs are shown.
    TPageControl* PageControl1; // the four tabs below

    // Lend tab
    TTabSheet* TabSheet1;      // the lend desk
    TPanel* Panel1;            // the entry fields, on the lend tab's green
    TLabel* Label3;            // "機器番号", beside Edit1
    TEdit* Edit1;              // the equipment ID to lend
    TButton* Button1;          // "Clear": empties both fields
    TLabel* Label2;            // "学籍番号", beside Edit2
    TEdit* Edit2;              // the student number to lend to
    TPanel* Panel2;            // the lend's outcome: its colour
    TLabel* LabelMessage;      // the lend's outcome: its text

    // Return tab
    TTabSheet* TabSheet4;      // the return desk
    TPanel* Panel3;            // the entry field, on the return tab's yellow
    TLabel* Label5;            // "機器番号", beside Edit3
    TEdit* Edit3;              // the equipment ID to return
    TPanel* Panel4;            // the return's outcome: its colour
    TLabel* LabelMessage2;     // the return's outcome: its text

    // Equipment tab
    TTabSheet* TabSheet2;      // the register
    TLabel* Label1;            // the busy notice, shown while a load runs
    TStringGrid* StringGrid1;  // the equipment table (columns in forms/EquipmentColumns.h)

    // History tab
    TTabSheet* TabSheet3;      // the transactions of this session
    TStringGrid* StringGrid3;  // the history table, newest first

    // Added to the design: the store's state, and what it could not take as scanned.
    TLabel* offlineLine;        // on every tab, above them: shown while the store is away or unsent wait
    QListWidget* conflictList;  // on the history tab: transactions sent late that met another desk's

    // Menu and dialogs
    TMainMenu* MainMenu1;      // the menu bar
    TMenuItem* F1;             // File
    TMenuItem* Open;           // File > open a register
    TMenuItem* Save;           // File > save the status list
    TMenuItem* LoanHistory;    // File > the lending history dialog (Ctrl+H)
    TMenuItem* Exit;           // File > end the program
    TMenuItem* H1;             // Help
    TMenuItem* About;          // Help > the About box
    TOpenDialog* OpenDialog1;  // asks for the register to load
    TSaveDialog* SaveDialog1;  // asks where to save the status list

    // The row count of the loaded register, header row included; 0 until a register is loaded.
    std::int32_t RegisterRows = 0;
    // The path of the first file dropped on the equipment grid, in full.
    std::u16string DropPath;

    // Main window
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormResize(QObject* Sender);
    void PageControl1Change(QObject* Sender);
    void ExitClick(QObject* Sender);
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void AboutClick(QObject* Sender);
    // Register loading
    void OpenClick(QObject* Sender);
    // Lending desk
    void Edit1KeyPress(QObject* Sender, char16_t& Key);
    void Edit2KeyPress(QObject* Sender, char16_t& Key);
    void Button1Click(QObject* Sender);
    void Edit3KeyPress(QObject* Sender, char16_t& Key);
    // Table views and export
    void StringGrid1DrawCell(QObject* Sender, int ACol, int ARow, const QRect& Rect, TGridDrawState State);
    void StringGrid3DrawCell(QObject* Sender, int ACol, int ARow, const QRect& Rect, TGridDrawState State);
    void StringGrid1MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void SaveClick(QObject* Sender);
    // The lending history
    void LoanHistoryClick(QObject* Sender);

    void LayoutGrids();
    void LoadRegister(const std::u16string& path);
    void AppMessage(MSG& Msg, bool& Handled);
    void WMDropFiles(TWMDropFiles& Message);
    void InsertHistoryRow();
    void RecordHistory(const std::string& equipment, const std::string& second);
    // Shows, after a transaction's own outcome, that its history line could not be written.
    void reportHistoryLogFailure();
    void LendEquipment();
    void ReturnEquipment();
    void SortByColumn(TMouseButton Button, TShiftState Shift, int X, int Y);

    // The equipment table
    // Once a load has filled the table: lets FindEquipmentRow find its rows without a scan.
    void IndexEquipmentIds();
    int FindEquipmentRow(const std::string& id);
    // Whether the row's unit is lent: its status cell holds any text.
    bool IsLent(int row) const;
    // The student number a lent unit's row holds, as the desks compare and show it.
    std::string HolderOf(int row) const;
    void MarkLent(int row, const std::string& student);
    void MarkReturned(int row);
    bool AnyUnitLent() const;

    // The lending store, when one is chosen: the one record of who holds what, shared with
    // the other desks, reached on a thread of its own. Without one (nullptr) the equipment table
    // alone holds the lending state.
    void UseStore(std::unique_ptr<store::LendingStore> lendingStore);
    // Who decides the scans: the store's desk or the table's.
    desk::LendingDesk& Desk() const { return *m_desk; }
    // Whether a load of the register may go ahead: always with a store, which keeps the lending
    // state; without one, while units are lent, only when the operator says so.
    bool MayLoadOverLendingState(const QString& path);
    // Runs store work off the window's thread, in order with the scans, and hands it back;
    // empty without a store.
    RunOnStore StoreWorkRunner();

private:
    void CreateComponents();
    void CreateLendTab();
    void CreateReturnTab();
    void CreateEquipmentTab();
    void CreateHistoryTab();
    void CreateMenu();

    void CreateOfflineLine();
    void CreateConflictList();

    void AttachDesk(std::unique_ptr<desk::LendingDesk> lendingDesk);
    // Outcomes are drawn one after the other, in the order they come, each box closed before
    // the next outcome is drawn.
    void ShowOutcome(const desk::Outcome& outcome);
    void DrawOutcome(const desk::Outcome& outcome);
    void MarkHoldings(const std::vector<desk::HeldUnit>& holdings);
    void ShowEveryHolding();
    void ShowOtherDesksChange(const std::string& equipment, const desk::Holder& holder);
    void ShowDeskState();
    void ShowConflicts(const QStringList& conflicts);

    EquipmentIndex m_equipmentIds;    // of the loaded table, in its current order
    bool m_historyLogFailing = false; // since the last line that was written
    int m_unshownHistoryLogError = 0; // the failure to show after the transaction, if any
    std::deque<desk::Outcome> m_outcomesToShow;
    bool m_showingOutcomes = false;
    QPointer<TLoanHistoryDialog> m_loanHistory; // while it is open; it deletes itself when closed
    std::unique_ptr<desk::LendingDesk> m_desk; // last: gone before the widgets it draws on
};

extern TForm1* Form1;
