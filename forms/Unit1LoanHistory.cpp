// The lending history: the dialog over the window, its searches run by the desk's store thread.
#include "forms/Unit1.h"

#include "forms/LoanHistoryDialog.h"
#include "forms/StoreDesk.h"
#include "store/StoreError.h"

RunOnStore TForm1::StoreWorkRunner()
{
    if (!qobject_cast<desk::StoreDesk*>(m_desk.get()))
        return {};
    // Looked up at each call: a store chosen again brings a desk of its own.
    return [this](StoreWork work, std::function<void()> done) {
        auto* storeDesk = qobject_cast<desk::StoreDesk*>(m_desk.get());
        if (!storeDesk)
            return;
        storeDesk->runOnStore(
            [work = std::move(work), done](store::LendingStore& lendingStore, const std::vector<store::Loan>& unsent) {
                work(lendingStore, unsent);
                return done;
            },
            [done](const store::StoreError&) { done(); });
    };
}

void TForm1::LoanHistoryClick(QObject*)
{
    // One at a time, while it is open.
    if (m_loanHistory && m_loanHistory->isVisible())
        return;
    m_loanHistory = new TLoanHistoryDialog(Application, StoreWorkRunner());
    m_loanHistory->Open();
}
