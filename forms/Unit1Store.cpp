// The lending desk's state on the window: who decides the scans, the store's holdings and the
// other desks' changes on the equipment table, the store being away, and what a late send met.
#include "forms/Unit1.h"

#include "forms/InMemoryDesk.h"
#include "forms/StoreDesk.h"
#include "store/LendingStore.h"

#include <QFileInfo>
#include <QListWidget>

TForm1::~TForm1() = default;

void TForm1::UseStore(std::unique_ptr<store::LendingStore> lendingStore)
{
    if (lendingStore) {
        AttachDesk(std::make_unique<desk::StoreDesk>(std::move(lendingStore)));
        return;
    }
    AttachDesk(std::make_unique<desk::InMemoryDesk>([this](const std::string& equipment) -> desk::Holder {
        const int row = FindEquipmentRow(equipment);
        if (row == RegisterRows || !IsLent(row))
            return std::nullopt;
        return HolderOf(row);
    }));
}

void TForm1::AttachDesk(std::unique_ptr<desk::LendingDesk> lendingDesk)
{
    m_desk.reset(); // an SQLite file is let go before another desk may open it
    m_desk = std::move(lendingDesk);
    desk::LendingDesk* attached = m_desk.get();
    QObject::connect(attached, &desk::LendingDesk::decided, this, [this](const desk::Outcome& outcome) {
        ShowOutcome(outcome);
    });
    QObject::connect(attached, &desk::LendingDesk::unitChanged, this,
                     [this](const std::string& equipment, const desk::Holder& holder) {
                         ShowOtherDesksChange(equipment, holder);
                     });
    QObject::connect(attached, &desk::LendingDesk::holdingsReplaced, this, [this] { ShowEveryHolding(); });
    QObject::connect(attached, &desk::LendingDesk::stateChanged, this, [this] { ShowDeskState(); });
    QObject::connect(attached, &desk::LendingDesk::conflictsFound, this,
                     [this](const QStringList& conflicts) { ShowConflicts(conflicts); });
    QObject::connect(attached, &desk::LendingDesk::storeFailed, this,
                     [](const QString& why) { Application->MessageBox(why, QStringLiteral("確認")); });
    ShowDeskState();
}

void TForm1::MarkHoldings(const std::vector<desk::HeldUnit>& holdings)
{
    // Units the register does not list stay in the store, and off the table.
    for (const desk::HeldUnit& holding : holdings)
        if (const int row = FindEquipmentRow(holding.equipment); row != RegisterRows)
            MarkLent(row, holding.holder);
}

void TForm1::ShowEveryHolding()
{
    for (int row = 1; row < RegisterRows; ++row)
        if (IsLent(row))
            MarkReturned(row);
    MarkHoldings(m_desk->holdings());
}

void TForm1::ShowOtherDesksChange(const std::string& equipment, const desk::Holder& holder)
{
    const int row = FindEquipmentRow(equipment);
    if (row == RegisterRows)
        return;
    if (holder)
        MarkLent(row, *holder);
    else
        MarkReturned(row);
}

void TForm1::ShowDeskState()
{
    const bool away = !m_desk->following() || m_desk->unsent() > 0;
    const QString state = QStringLiteral("Orvane — オフライン（未送信 %1 件）").arg(m_desk->unsent());
    setWindowTitle(away ? state : QStringLiteral("Orvane"));
    offlineLine->SetCaption(state);
    if (offlineLine->isHidden() == away) {
        offlineLine->setVisible(away);
        vcl::setAlign(offlineLine, TAlign::alTop); // the tabs take the room it takes or leaves
    }
}

void TForm1::ShowConflicts(const QStringList& conflicts)
{
    conflictList->addItems(conflicts);
    conflictList->show();
    Application->MessageBox(QStringLiteral("送信待ちだった取引のうち %1 件が、ほかの窓口の処理と食い違っていました。"
                                           "履歴タブの一覧をご確認ください。")
                                .arg(conflicts.size()),
                            QStringLiteral("確認"));
}

void TForm1::FormCloseQuery(QObject*, bool& CanClose)
{
    const int unsent = m_desk->unsent();
    if (unsent == 0)
        return;
    CanClose = Application->MessageBox(
                   QStringLiteral("未送信の取引が %1 件あります。次に起動したときに送信します。終了しますか？").arg(unsent),
                   QStringLiteral("確認"), MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

bool TForm1::MayLoadOverLendingState(const QString& path)
{
    if (m_desk->keepsLendingState() || !AnyUnitLent())
        return true;
    return Application->MessageBox(QStringLiteral("貸出中の機器があります。\n") + QFileInfo(path).fileName() +
                                       QStringLiteral(" を読み込むと、すべての機器が貸出可能に戻ります。読み込みますか？"),
                                   QStringLiteral("確認"), MB_YESNO | MB_DEFBUTTON2) == IDYES;
}
