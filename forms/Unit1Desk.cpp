// The lending desk: the history log and table, the lend desk and the return desk.
#include "forms/Unit1.h"

#include "forms/HistoryLine.h"
#include "platform/sysutils/DateTime.h"
#include "platform/sysutils/FileWrite.h"
#include "platform/sysutils/SysError.h"
#include "platform/text/FormatDateTime.h"
#include "platform/vcl/Ansi.h"

namespace {

// The program's message texts are CP932 narrow strings, like everything they are joined with.
std::string ansi(std::u16string_view text)
{
    return text::toAnsi(text);
}

bool hasHyphen(const std::string& text)
{
    return text.find('-') != std::string::npos;
}

void confirm(const std::string& message)
{
    Application->MessageBox(vcl::fromAnsi(message), QStringLiteral("確認"));
}

std::string notFoundMessage(const std::string& equipment)
{
    return equipment + ansi(u" は存在しない機器番号です。ご確認ください。");
}

} // namespace

void TForm1::RecordHistory(const std::string& equipment, const std::string& second)
{
    const std::string line =
        historyLine(equipment, second, text::FormatDateTime("yyyy/mm/dd, hh:nn:ss", sysutils::Now()));
    // A failing log is shown once, and again only after a line was written in between.
    if (const int error = sysutils::appendWhole("hist.txt", line); error == 0) {
        m_historyLogFailing = false;
    } else if (!m_historyLogFailing) {
        m_historyLogFailing = true;
        m_unshownHistoryLogError = error;
    }
    InsertHistoryRow();
    StringGrid3->SetCells(0, 1, vcl::fromAnsi(equipment));
    StringGrid3->SetCells(1, 1, vcl::fromAnsi(second));
    StringGrid3->SetCells(2, 1, vcl::fromAnsi(text::FormatDateTime("yyyy/mm/dd hh:nn:ss", sysutils::Now())));
}

void TForm1::reportHistoryLogFailure()
{
    if (m_unshownHistoryLogError == 0)
        return;
    const std::u16string reason = sysutils::SysErrorMessage(m_unshownHistoryLogError);
    m_unshownHistoryLogError = 0;
    Application->MessageBox(QStringLiteral("履歴ファイル hist.txt に書き込めませんでした。\n") +
                                vcl::fromUtf16(reason),
                            QStringLiteral("確認"));
}

void TForm1::InsertHistoryRow()
{
    // A new row 1 with the entries below it; the last row stays the empty one.
    StringGrid3->InsertRow(1);
}

void TForm1::Edit1KeyPress(QObject*, char16_t& Key)
{
    if (Key != 13)
        return;
    if (RegisterRows == 0) {
        confirm(ansi(u"名簿がありません。"));
        Edit1->clear();
        return;
    }
    const std::string entry = vcl::toAnsi(Edit1->text());
    // A stray Enter (a scanner's second one) must not erase a student number waiting in Edit2.
    if (entry.empty())
        return;
    if (hasHyphen(entry)) {
        if (Edit2->text().isEmpty())
            Edit2->setFocus(Qt::OtherFocusReason);
        else
            LendEquipment();
    } else {
        Edit2->setText(vcl::fromAnsi(entry));
        Edit1->clear();
    }
}

void TForm1::Edit2KeyPress(QObject*, char16_t& Key)
{
    if (Key != 13)
        return;
    if (RegisterRows == 0) {
        confirm(ansi(u"名簿がありません。"));
        Edit2->clear();
        Edit1->setFocus(Qt::OtherFocusReason);
        return;
    }
    const std::string entry = vcl::toAnsi(Edit2->text());
    if (!hasHyphen(entry)) {
        // A stray Enter with an equipment number waiting would lend the unit to nobody.
        if (Edit1->text().isEmpty())
            Edit1->setFocus(Qt::OtherFocusReason);
        else if (!entry.empty())
            LendEquipment();
    } else {
        Edit1->setText(vcl::fromAnsi(entry));
        Edit2->clear();
    }
}

void TForm1::Button1Click(QObject*)
{
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm1::LendEquipment()
{
    const std::string equipment = vcl::toAnsi(Edit1->text());
    const std::string student = vcl::toAnsi(Edit2->text());
    RecordHistory(equipment, student);
    m_desk->submit({desk::Scan::Kind::Lend, equipment, student, FindEquipmentRow(equipment) != RegisterRows});
    // Ready for the next scan, whether or not this one's outcome has come.
    Edit1->clear();
    Edit2->clear();
    Edit1->setFocus(Qt::OtherFocusReason);
    reportHistoryLogFailure();
}

void TForm1::Edit3KeyPress(QObject*, char16_t& Key)
{
    if (Key != 13)
        return;
    if (RegisterRows == 0) {
        confirm(ansi(u"管理簿がありません。"));
        return;
    }
    const std::string entry = vcl::toAnsi(Edit3->text());
    // A stray Enter after a scan raises no box, which the next scan's Enter would only close.
    if (entry.empty())
        return;
    if (!hasHyphen(entry)) {
        confirm(ansi(u"機器番号をスキャンしてください。"));
        Edit3->clear();
        return;
    }
    ReturnEquipment();
}

void TForm1::ReturnEquipment()
{
    const std::string equipment = vcl::toAnsi(Edit3->text());
    RecordHistory(equipment, "return");
    m_desk->submit({desk::Scan::Kind::Return, equipment, {}, FindEquipmentRow(equipment) != RegisterRows});
    Edit3->clear();
    reportHistoryLogFailure();
}

void TForm1::ShowOutcome(const desk::Outcome& outcome)
{
    m_outcomesToShow.push_back(outcome);
    if (m_showingOutcomes)
        return; // drawn by the loop below, once the box in front of it is closed
    m_showingOutcomes = true;
    while (!m_outcomesToShow.empty()) {
        const desk::Outcome next = std::move(m_outcomesToShow.front());
        m_outcomesToShow.pop_front();
        DrawOutcome(next);
        reportHistoryLogFailure();
    }
    m_showingOutcomes = false;
}

void TForm1::DrawOutcome(const desk::Outcome& outcome)
{
    using desk::Decision;
    const bool lend = outcome.scan.kind == desk::Scan::Kind::Lend;
    TPanel* panel = lend ? Panel2 : Panel4;
    TLabel* label = lend ? LabelMessage : LabelMessage2;
    const std::string& equipment = outcome.scan.equipment;
    const std::string& holder = outcome.holder;

    // The table as the decider holds the unit now, whatever it showed.
    if (const int row = FindEquipmentRow(equipment); row != RegisterRows) {
        switch (outcome.decision) {
        case Decision::Lent:
        case Decision::AlreadyLentToStudent:
        case Decision::LentToAnother: MarkLent(row, holder); break;
        case Decision::Returned:
        case Decision::NotLent: MarkReturned(row); break;
        case Decision::NotFound:
        case Decision::Failed: break;
        }
    }

    TColor color = clRed;
    std::string caption;
    std::string box; // empty: none
    switch (outcome.decision) {
    case Decision::Lent:
        color = clBtnHighlight;
        caption = ansi(u"\r\r貸出しました。\r\r貸出機器：") + equipment + ansi(u"\r貸出学生：") + outcome.scan.student;
        break;
    case Decision::AlreadyLentToStudent: caption = "\r\r" + ansi(u"貸出処理済です。"); break;
    case Decision::LentToAnother:
        box = equipment + ansi(u" は ") + holder + ansi(u" に貸出中の機器番号です。ご確認ください。");
        break;
    case Decision::NotFound: box = notFoundMessage(equipment); break;
    case Decision::Returned:
        color = clBtnHighlight;
        caption = ansi(u"\r\r返却されました。\r\r返却機器：") + equipment + ansi(u"\r返却学生：") + holder;
        break;
    case Decision::NotLent: box = equipment + ansi(u" は貸出処理が行われていない機器番号です。ご確認ください。"); break;
    case Decision::Failed: {
        const QString notDone = QStringLiteral("貸出・返却は行われていません。");
        panel->SetColor(clRed);
        label->SetCaption(QStringLiteral("\r\r") + notDone + QLatin1Char('\r') + outcome.failure.section(QLatin1Char('\n'), 0, 0));
        Application->MessageBox(outcome.failure + QLatin1Char('\n') + notDone + QStringLiteral("もう一度スキャンしてください。"),
                                QStringLiteral("確認"));
        return;
    }
    }
    if (!box.empty())
        caption = "\r\r" + box;
    // Decided here while the store was away, and sent later by itself: said on the first of
    // the caption's two empty lines, so the outcome stands where it always does.
    const QString unsentMark = outcome.unsent ? QStringLiteral("（未送信）") : QString();
    panel->SetColor(color);
    label->SetCaption(unsentMark + vcl::fromAnsi(caption));
    if (!box.empty())
        confirm(box);
}
