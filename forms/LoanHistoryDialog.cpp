/*
 * Searches the store's lending history and shows the result in a sortable grid that can be saved
 * as CSV. Search turns the fields into a query and hands it to m_runOnStore with two functions:
 * gather, which fills a shared answer on the store's thread, and a second that passes this answer
 * to ShowRows. Grid row r takes its colour from m_kinds[r - 1], so whatever fills or reorders the
 * rows must do the same to m_kinds. A search counter lets a late answer be recognised and dropped.
 * Without m_runOnStore the dialog still opens, but its fields are disabled and Search does
 * nothing.
 */
#include "forms/LoanHistoryDialog.h"

#include "forms/ColumnSort.h"
#include "forms/GridViews.h"
#include "forms/StoreFailure.h"
#include "platform/sysutils/Exception.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Colors.h"
#include "store/LendingStore.h"
#include "store/StoreError.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// More rows than anyone reads at a desk; the list says when there were more.
constexpr std::size_t kMostRows = 50000;

constexpr int kColumnWidths[loans::kColumns] = {100, 100, 150, 120, 150, 120, 90};

QColor colourOf(loans::RowKind kind)
{
    // A plain loan leaves the switch and gets the grid's ordinary window colour, the same one
    // DrawCell uses for the header.
    switch (kind) {
    case loans::RowKind::Conflict: return QColor(255, 200, 200);
    case loans::RowKind::Pending: return QColor(255, 255, 170);
    case loans::RowKind::Loan: break;
    }
    return vcl::toQColor(clWindow);
}

QLineEdit* makeDateEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(QStringLiteral("年/月/日"));
    // Ten characters hold a full date such as 2026/12/08.
    edit->setMaxLength(10);
    edit->setFixedWidth(110);
    return edit;
}

// What a search found, carried from the store's thread to the window's.
struct Answer {
    std::vector<std::pair<store::Loan, loans::RowKind>> rows;
    std::optional<QString> failure; // as the desks show a store failure
};

// The store's loans and conflicts and the desk's unsent transactions, in the store's order; the
// unsent ones also while the store cannot be reached.
void gather(Answer& answer, const store::LoanQuery& query, store::LendingStore& store,
            const std::vector<store::Loan>& unsent)
{
    // Unsent transactions are taken before the store is touched, so they are in the answer even if
    // the first store call throws. The store did not filter them, so each is tested against the
    // query here.
    for (const store::Loan& pending : unsent)
        if (store::asks(query, pending))
            answer.rows.emplace_back(pending, loans::RowKind::Pending);
    try {
        for (store::Loan& loan : store.searchLoans(query))
            answer.rows.emplace_back(std::move(loan), loans::RowKind::Loan);
        // If this second query throws, the loans already added stay in the answer and are shown
        // along with the failure text.
        for (store::Loan& conflict : store.searchConflicts(query))
            answer.rows.emplace_back(std::move(conflict), loans::RowKind::Conflict);
    } catch (const store::StoreError& error) {
        answer.failure = desk::storeFailureText(error, store.shownLocation());
    } catch (const std::exception& error) {
        answer.failure = QString::fromStdString(error.what());
    }
    const bool ascending = store::longestOutFirst(query);
    // The three sources were appended one after another, so they are merged by time here: earliest
    // first when the query wants the longest out first, otherwise latest first. The sort is
    // stable, so at equal times an unsent row stays ahead of a loan, and a loan ahead of a
    // conflict.
    std::stable_sort(answer.rows.begin(), answer.rows.end(), [ascending](const auto& a, const auto& b) {
        return ascending ? store::timeOf(a.first) < store::timeOf(b.first) : store::timeOf(b.first) < store::timeOf(a.first);
    });
}

} // namespace

TLoanHistoryDialog::TLoanHistoryDialog(TApplication* owner, RunOnStore runOnStore)
    : TModalForm(owner), m_runOnStore(std::move(runOnStore))
{
    setObjectName(QStringLiteral("loanHistoryDialog"));
    setWindowTitle(QStringLiteral("貸出履歴"));
    // Clearing the fixed-size hint lets the operator enlarge the window, and the list with it,
    // since the layout gives the list the spare height.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);

    searchEdit = new TEdit(this, QStringLiteral("searchEdit"));
    searchEdit->setPlaceholderText(QStringLiteral("機器ID または 学籍番号"));
    openOnlyCheckBox = new QCheckBox(QStringLiteral("貸出中のみ(&O)"), this);
    openOnlyCheckBox->setObjectName(QStringLiteral("openOnlyCheckBox"));
    fromDateEdit = makeDateEdit(this, QStringLiteral("fromDateEdit"));
    toDateEdit = makeDateEdit(this, QStringLiteral("toDateEdit"));
    auto* fromLabel = new TLabel(this, QStringLiteral("fromDateLabel"));
    fromLabel->SetCaption(QStringLiteral("貸出日(&F)"));
    fromLabel->setBuddy(fromDateEdit);
    auto* toLabel = new TLabel(this, QStringLiteral("toDateLabel"));
    toLabel->SetCaption(QStringLiteral("～(&T)"));
    toLabel->setBuddy(toDateEdit);

    loanList = new TStringGrid(this, QStringLiteral("loanList"));
    loanList->SetColCount(loans::kColumns);
    loanList->SetRowCount(1);
    loanList->SetDefaultRowHeight(24);
    const QStringList header = loans::header();
    for (int col = 0; col < loans::kColumns; ++col) {
        loanList->SetCells(col, 0, header[col]);
        loanList->SetColWidths(col, kColumnWidths[col]);
    }
    loanList->OnDrawCell = [this](QObject*, int col, int row, const QRect& rect, TGridDrawState) {
        DrawCell(col, row, rect);
    };
    loanList->OnMouseUp = [this](QObject*, TMouseButton, TShiftState, int x, int y) {
        // The grid moves only its own cells, so the colours must follow by the same order. Entry i
        // names the old place of the row now at i, counted from 0 below the header: with order {2,
        // 0, 1} the first row takes the kind that was third. No order means that nothing was
        // sorted, and the kinds stay.
        if (const std::optional<std::vector<int>> order = sortByHeaderCell(*loanList, x, y)) {
            std::vector<loans::RowKind> kinds(m_kinds.size());
            for (std::size_t i = 0; i < order->size(); ++i)
                kinds[i] = m_kinds[static_cast<std::size_t>((*order)[i])];
            m_kinds = std::move(kinds);
        }
    };
    statusLabel = new TLabel(this, QStringLiteral("statusLabel"));

    saveDialog = new TSaveDialog(this, QStringLiteral("saveDialog"));
    saveDialog->Filter = QStringLiteral("csv|*.csv");
    saveDialog->DefaultExt = QStringLiteral("csv");

    auto* fields = new QHBoxLayout;
    fields->addWidget(searchEdit, 1);
    fields->addWidget(openOnlyCheckBox);
    fields->addSpacing(12);
    fields->addWidget(fromLabel);
    fields->addWidget(fromDateEdit);
    fields->addWidget(toLabel);
    fields->addWidget(toDateEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(statusLabel);
    layout->addWidget(loanList, 1);
    resize(880, 460);

    QWidget::setTabOrder(searchEdit, openOnlyCheckBox);
    QWidget::setTabOrder(openOnlyCheckBox, fromDateEdit);
    QWidget::setTabOrder(fromDateEdit, toDateEdit);
    QWidget::setTabOrder(toDateEdit, loanList);

    // A scanner's keys that land on the list or the box still make a search.
    loanList->installEventFilter(this);
    openOnlyCheckBox->installEventFilter(this);

    connect(openOnlyCheckBox, &QCheckBox::toggled, this, [this] { Search(); });
    // A date searches again once it is a whole date, or is cleared.
    for (QLineEdit* date : {fromDateEdit, toDateEdit})
        connect(date, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (text.trimmed().isEmpty() || loans::typedDate(text))
                Search();
        });
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // With this context the shortcut works whichever of the dialog's widgets has the focus.
    save->setContext(Qt::WidgetWithChildrenShortcut);
    connect(save, &QShortcut::activated, this, [this] { vcl::dispatchEvent(TNotifyEvent([this](QObject*) { SaveRows(); }), this); });
    // The dialog deletes itself once closed, so it has to be created with new, and its opener must
    // not use the pointer afterwards. Deletion is deferred because this runs inside the dialog's
    // own signal.
    connect(this, &QDialog::finished, this, [this] {
        m_focusReturn.reset();
        deleteLater();
    });

    if (!m_runOnStore) {
        for (QWidget* field : {static_cast<QWidget*>(searchEdit), static_cast<QWidget*>(openOnlyCheckBox),
                               static_cast<QWidget*>(fromDateEdit), static_cast<QWidget*>(toDateEdit)})
            field->setEnabled(false);
        ShowStatus(QStringLiteral("貸出履歴を見るには貸出状態の保存先が必要です（--store または orvane.conf で指定します）。"
                                  "\r設定のしかたは README の「Lending history」にあります。"));
    } else {
        ShowStatus(QStringLiteral("機器ID または学籍番号を入力して Enter を押してください。"));
    }
}

void TLoanHistoryDialog::Open()
{
    m_focusReturn = std::make_unique<vcl::FocusReturn>();
    // Modality has to be set before show, as Qt does not apply a change to a window that is
    // already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    searchEdit->setFocus(Qt::OtherFocusReason);
}

void TLoanHistoryDialog::ShowStatus(const QString& text)
{
    statusLabel->SetCaption(text);
}

void TLoanHistoryDialog::Search()
{
    if (!m_runOnStore)
        return;
    store::LoanQuery query;
    const QString entry = searchEdit->text();
    // The desks' rule: a hyphen makes an equipment ID.
    (entry.contains(QLatin1Char('-')) ? query.equipment : query.student) = entry.toStdString();
    query.openOnly = openOnlyCheckBox->isChecked();
    const std::optional<QDate> from = loans::typedDate(fromDateEdit->text());
    const std::optional<QDate> to = loans::typedDate(toDateEdit->text());
    // typedDate gives nothing both for a blank field and for a malformed one, so the text tells
    // them apart: blank means no bound, anything else stops the search.
    if ((!from && !fromDateEdit->text().trimmed().isEmpty()) || (!to && !toDateEdit->text().trimmed().isEmpty())) {
        ShowStatus(QStringLiteral("日付は 2026/12/08 のように入力してください。"));
        return;
    }
    if (from)
        query.from = loans::startOfLocalDay(*from);
    // The upper bound is the start of the following day, so the last day counts in full:
    // 2026/12/08 gives midnight at the start of 2026/12/09, local time.
    if (to)
        query.to = loans::startOfLocalDay(to->addDays(1));
    // With no condition at all the query would ask for the whole history, so the prompt is shown
    // instead and the list keeps its rows.
    if (entry.isEmpty() && !query.openOnly && !from && !to) {
        ShowStatus(QStringLiteral("機器ID または学籍番号を入力して Enter を押してください。"));
        return;
    }
    // One row more than is shown: a result of 50001 tells ShowRows that the list was cut.
    query.limit = kMostRows + 1;

    // Raising the counter makes the answers to all earlier searches stale.
    const int search = ++m_lastSearch;
    ShowStatus(QStringLiteral("検索中…"));
    // Both functions share ownership of the answer, and the one run on the store holds copies only
    // and never touches the dialog, which may be closed meanwhile.
    auto answer = std::make_shared<Answer>();
    m_runOnStore(
        [query, answer](store::LendingStore& store, const std::vector<store::Loan>& unsent) {
            gather(*answer, query, store, unsent);
        },
        [dialog = QPointer<TLoanHistoryDialog>(this), search, answer] {
            // An answer to an earlier search, or to a dialog closed since, is not shown.
            if (!dialog || search != dialog->m_lastSearch)
                return;
            std::vector<store::Loan> found;
            std::vector<loans::RowKind> kinds;
            for (auto& [row, kind] : answer->rows) {
                found.push_back(std::move(row));
                kinds.push_back(kind);
            }
            // ShowRows writes a status of its own, so the failure text has to come after it to
            // remain visible.
            dialog->ShowRows(found, kinds);
            if (answer->failure)
                dialog->ShowStatus(*answer->failure);
        });
}

// Expects one kind for each row found, in the same order. Rows beyond kMostRows are dropped from
// the end, after gather has sorted them.
void TLoanHistoryDialog::ShowRows(const std::vector<store::Loan>& found, const std::vector<loans::RowKind>& kinds)
{
    const std::size_t shown = std::min(found.size(), kMostRows);
    loanList->SetRowCount(static_cast<int>(shown) + 1);
    // Read once, so that all rows are worked out against the same moment.
    const sysutils::DateTime now = sysutils::Now();
    for (std::size_t i = 0; i < shown; ++i) {
        const QStringList texts = loans::cells(found[i], kinds[i], now);
        for (int col = 0; col < loans::kColumns; ++col)
            loanList->SetCells(col, static_cast<int>(i) + 1, texts[col]);
    }
    m_kinds.assign(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(shown));
    if (found.empty())
        ShowStatus(QStringLiteral("見つかりませんでした。"));
    else if (found.size() > kMostRows)
        ShowStatus(QStringLiteral("%1 件を超えました。はじめの %1 件です。").arg(kMostRows));
    else
        ShowStatus(QStringLiteral("%1 件").arg(found.size()));
}

void TLoanHistoryDialog::DrawCell(int col, int row, const QRect& rect)
{
    // The brush is set first because drawGridCell fills the cell with it. The bounds check keeps
    // the header, and any row that has no kind yet while ShowRows is filling the grid, in the
    // plain colour.
    loanList->Canvas()->BrushColor =
        colourOf(row > 0 && static_cast<std::size_t>(row) <= m_kinds.size() ? m_kinds[static_cast<std::size_t>(row) - 1]
                                                                            : loans::RowKind::Loan);
    drawGridCell(*loanList, col, row, rect);
}

// Writes the grid as it stands, in its current sort order and with no more rows than ShowRows
// kept. Cancelling the file dialog writes nothing; an exception from the save passes to the
// caller.
void TLoanHistoryDialog::SaveRows()
{
    if (saveDialog->Execute())
        saveGridAsCsv(*loanList, saveDialog->FileName);
}

void TLoanHistoryDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        reject();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is handled here and not passed on, so it starts a search from whichever field let
        // the key through.
        event->accept();
        Search();
        return;
    default:
        TModalForm::keyPressEvent(event);
    }
}

bool TLoanHistoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && searchEdit->isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Space is left out so that it still toggles the check box, and Ctrl or Alt combinations
        // so that shortcuts still work. Enter is not printable and passes through as well.
        const bool typed = !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (typed) {
            // The focus moves with the first character, so the rest of a scan goes straight to the
            // field. That first key is delivered by hand, and returning true keeps the list or box
            // from acting on it too.
            searchEdit->setFocus(Qt::OtherFocusReason);
            QCoreApplication::sendEvent(searchEdit, event);
            return true;
        }
    }
    return TModalForm::eventFilter(watched, event);
}
