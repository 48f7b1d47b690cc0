// The lending store: who decides a lend and a return, the store's holdings on the equipment
// table, the other desks' changes, and what the operator sees when the store fails.
#include "forms/Unit1.h"

#include "forms/LoanHistoryDialog.h"
#include "forms/StoreThread.h"
#include "platform/vcl/Ansi.h"
#include "store/LendingStore.h"
#include "store/StoreError.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

namespace {

// The store keeps UTF-8, the desks and the table work in CP932.
std::string utf8Of(const std::string& ansi)
{
    return vcl::fromAnsi(ansi).toStdString();
}

std::string ansiOf(const std::string& utf8)
{
    return vcl::toAnsi(QString::fromStdString(utf8));
}

} // namespace

TForm1::~TForm1() = default;

void TForm1::UseStore(std::unique_ptr<store::LendingStore> lendingStore)
{
    m_storeThread.reset();
    m_store = std::move(lendingStore);
    if (!m_store) {
        WatchOtherDesks();
        return;
    }
    // Connected now, so a store that cannot be used is told at the start; every scan tries again.
    QString failure;
    try {
        m_store->open();
    } catch (const store::StoreError& error) {
        failure = StoreFailureText(error);
    }
    m_storeThread = std::make_unique<StoreThread>(*m_store);
    WatchOtherDesks();
    if (!failure.isEmpty())
        Application->MessageBox(failure, QStringLiteral("確認"));
}

RunOnStore TForm1::StoreWorkRunner()
{
    if (!m_storeThread)
        return {};
    // Looked up at each call: a store chosen again brings a thread of its own.
    return [this](StoreWork work, std::function<void()> done) {
        if (m_storeThread)
            m_storeThread->run(std::move(work), std::move(done));
    };
}

std::unique_lock<std::recursive_mutex> TForm1::HoldStore()
{
    return m_storeThread ? m_storeThread->hold() : std::unique_lock<std::recursive_mutex>();
}

void TForm1::LoanHistoryClick(QObject*)
{
    // One at a time, while it is open.
    if (m_loanHistory && m_loanHistory->isVisible())
        return;
    m_loanHistory = new TLoanHistoryDialog(Application, StoreWorkRunner(),
                                           [this](const std::exception& error) { return StoreFailureText(error); });
    m_loanHistory->Open();
}

QString TForm1::StoreFailureText(const std::exception& failure) const
{
    const auto* storeError = dynamic_cast<const store::StoreError*>(&failure);
    if (!storeError)
        return QStringLiteral("貸出状態の保存先を使えませんでした。\n") + QString::fromStdString(failure.what());
    const store::StoreError& error = *storeError;
    QString what;
    switch (error.kind()) {
    case store::StoreError::Kind::Unreachable: what = QStringLiteral("貸出状態の保存先に接続できません。"); break;
    case store::StoreError::Kind::Refused: what = QStringLiteral("貸出状態の保存先が処理を受け付けませんでした。"); break;
    case store::StoreError::Kind::NewerSchema:
        what = QStringLiteral("貸出状態の保存先は新しい版の Orvane のものです。この Orvane では使えません。");
        break;
    case store::StoreError::Kind::InUse:
        what = QStringLiteral("貸出状態のファイルは別の Orvane が使っています。1 つのファイルを使えるのは 1 台の窓口だけです。");
        break;
    }
    const QString location = QString::fromStdString(m_store->shownLocation());
    const QString reason = QString::fromStdString(error.what());
    return what + QLatin1Char('\n') + location + (reason == location ? QString() : QLatin1Char('\n') + reason);
}

void TForm1::ShowStoreFailure(TPanel* panel, TLabel* label, const store::StoreError& error)
{
    const QString notDone = QStringLiteral("貸出・返却は行われていません。");
    panel->SetColor(clRed);
    label->SetCaption(QStringLiteral("\r\r") + notDone + QLatin1Char('\r') + StoreFailureText(error).section(QLatin1Char('\n'), 0, 0));
    Application->MessageBox(StoreFailureText(error) + QLatin1Char('\n') + notDone +
                                QStringLiteral("もう一度スキャンしてください。"),
                            QStringLiteral("確認"));
}

TForm1::LendTry TForm1::TryLend(int row, const std::string& equipment, const std::string& student, std::string& holder)
{
    if (!m_store) {
        if (!IsLent(row)) {
            MarkLent(row, student);
            holder = student;
            return LendTry::Lent;
        }
        holder = HolderOf(row);
        return LendTry::Held;
    }
    const auto inUse = HoldStore();
    try {
        const store::LendResult result = m_store->lend(utf8Of(equipment), utf8Of(student));
        holder = ansiOf(result.holder);
        MarkLent(row, holder); // as the store holds it, whatever the table showed
        FollowOtherDesks();
        return result.outcome == store::LendOutcome::Lent ? LendTry::Lent : LendTry::Held;
    } catch (const store::StoreError& error) {
        FollowOtherDesks();
        ShowStoreFailure(Panel2, LabelMessage, error);
        return LendTry::Failed;
    }
}

TForm1::ReturnTry TForm1::TryReturn(int row, const std::string& equipment, std::string& holder)
{
    if (!m_store) {
        if (!IsLent(row))
            return ReturnTry::NotLent;
        holder = HolderOf(row);
        MarkReturned(row);
        return ReturnTry::Returned;
    }
    const auto inUse = HoldStore();
    try {
        const store::ReturnResult result = m_store->giveBack(utf8Of(equipment));
        holder = ansiOf(result.holder);
        MarkReturned(row); // not lent in the store, whatever the table showed
        FollowOtherDesks();
        return result.returned ? ReturnTry::Returned : ReturnTry::NotLent;
    } catch (const store::StoreError& error) {
        FollowOtherDesks();
        ShowStoreFailure(Panel4, LabelMessage2, error);
        return ReturnTry::Failed;
    }
}

bool TForm1::RecordNotFound(const std::string& equipment, const std::optional<std::string>& student, TPanel* panel,
                            TLabel* label)
{
    if (!m_store)
        return true;
    const auto inUse = HoldStore();
    try {
        m_store->recordNotFound(utf8Of(equipment), student ? std::optional(utf8Of(*student)) : std::nullopt);
        FollowOtherDesks();
        return true;
    } catch (const store::StoreError& error) {
        FollowOtherDesks();
        ShowStoreFailure(panel, label, error);
        return false;
    }
}

void TForm1::MarkHoldings(const std::vector<store::Holding>& holdings)
{
    // Units the register does not list stay in the store, and off the table.
    for (const store::Holding& holding : holdings)
        if (const int row = FindEquipmentRow(ansiOf(holding.equipment)); row != RegisterRows)
            MarkLent(row, ansiOf(holding.student));
}

void TForm1::ShowEveryHolding()
{
    const std::vector<store::Holding> holdings = m_store->holdings();
    for (int row = 1; row < RegisterRows; ++row)
        if (IsLent(row))
            MarkReturned(row);
    MarkHoldings(holdings);
    m_rereadStore = false;
}

void TForm1::FollowOtherDesks()
{
    if (!m_store)
        return;
    // Not while store work runs off this thread: the window keeps answering, and looks again soon.
    const auto inUse = m_storeThread ? m_storeThread->holdIfFree() : std::unique_lock<std::recursive_mutex>();
    if (m_storeThread && !inUse.owns_lock()) {
        if (m_otherDesks)
            m_otherDesks->setEnabled(false);
        QTimer::singleShot(100, this, [this] {
            if (m_otherDesks)
                m_otherDesks->setEnabled(true);
            FollowOtherDesks();
        });
        return;
    }
    try {
        const store::Changes changes = m_store->takeChanges();
        m_rereadStore = m_rereadStore || changes.everyUnit;
        // Without a register there is nothing to show; the next load reads every holding.
        if (RegisterRows > 0) {
            if (m_rereadStore)
                ShowEveryHolding();
            for (const store::UnitChange& unit : changes.units) {
                const int row = FindEquipmentRow(ansiOf(unit.equipment));
                if (row == RegisterRows)
                    continue;
                if (unit.holder)
                    MarkLent(row, ansiOf(*unit.holder));
                else
                    MarkReturned(row);
            }
        }
    } catch (const store::StoreError&) {
        // Nobody is at work here to be told; the next scan meets the failure and shows it.
    }
    WatchOtherDesks();
}

void TForm1::WatchOtherDesks()
{
    const int socket = m_store ? m_store->changeSocket() : -1;
    if (m_otherDesks && m_otherDesks->socket() == socket)
        return;
    // It may be the very notifier whose signal runs this.
    if (m_otherDesks) {
        m_otherDesks->setEnabled(false);
        m_otherDesks->deleteLater();
    }
    m_otherDesks = nullptr;
    if (socket < 0)
        return;
    m_otherDesks = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    QObject::connect(m_otherDesks, &QSocketNotifier::activated, this, [this] { FollowOtherDesks(); });
}

bool TForm1::MayLoadOverLendingState(const QString& path)
{
    if (m_store || !AnyUnitLent())
        return true;
    return Application->MessageBox(QStringLiteral("貸出中の機器があります。\n") + QFileInfo(path).fileName() +
                                       QStringLiteral(" を読み込むと、すべての機器が貸出可能に戻ります。読み込みますか？"),
                                   QStringLiteral("確認"), MB_YESNO | MB_DEFBUTTON2) == IDYES;
}
