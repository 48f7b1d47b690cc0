#pragma once

#include "forms/LoanRows.h"
#include "forms/StoreWork.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/FileDialogs.h"
#include "platform/vcl/Form.h"
#include "platform/vcl/Focus.h"
#include "platform/vcl/StringGrid.h"

#include <QCheckBox>
#include <QLineEdit>

#include <memory>
#include <vector>

// 貸出履歴: who had a unit, what a student holds, what has been out longest. The searches run
// on the store's thread; the dialog stays responsive while the store answers, or does not.
class TLoanHistoryDialog : public TModalForm {
public:
    // runOnStore empty: no store was chosen.
    TLoanHistoryDialog(TApplication* owner, RunOnStore runOnStore);

    TEdit* searchEdit;               // an equipment ID (with a hyphen) or a student number, exact
    QCheckBox* openOnlyCheckBox;     // 貸出中のみ
    QLineEdit* fromDateEdit;         // lent on or after this day; empty: any
    QLineEdit* toDateEdit;           // lent on or before this day; empty: any
    TStringGrid* loanList;           // the header row, then one row per loan
    TLabel* statusLabel;             // how many, none, searching, or why not
    TSaveDialog* saveDialog;         // asks where to save the rows shown

    // Shows the dialog over the main window, modal, the search field in focus. Closing it
    // (Escape) deletes it.
    void Open();
    void Search();
    // Ctrl+S: the rows shown, header row first, as the status list is saved.
    void SaveRows();
    // The rows to show, each drawn as its kind.
    void ShowRows(const std::vector<store::Loan>& found, const std::vector<loans::RowKind>& kinds);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowStatus(const QString& text);
    void DrawCell(int col, int row, const QRect& rect);

    RunOnStore m_runOnStore;
    int m_lastSearch = 0;                // the number of the search whose answer counts
    std::vector<loans::RowKind> m_kinds; // beside the list's rows 1..
    std::unique_ptr<vcl::FocusReturn> m_focusReturn;
};
