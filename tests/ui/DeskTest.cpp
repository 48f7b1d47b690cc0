/*
 * Drives the lending and return desks of the main form as a scanner would, by entering codes and
 * pressing Enter. Edit1 and Edit2 collect an equipment number and a student number, and the loan
 * is handled once both are there; Edit3 returns a unit on its own. Each test then compares the
 * places an outcome shows up: the register in StringGrid1, the history in StringGrid3, the log
 * hist.txt, the coloured panel with its label, and the recorded message boxes. The clock is
 * replaced by a fixed time, so logged lines can be compared whole.
 */
#include "tests/support/FormFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Unprivileged.h"

#include "platform/sysutils/DateTime.h"
#include "platform/text/Cp932.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <fstream>
#include <sstream>
#include <filesystem>

using testing_support::FormFixture;

using testing_support::readFile;

namespace {

// Gives the bytes a text has in the log, so that expected lines can be compared byte for byte.
std::string sjis(std::u16string_view text)
{
    return text::toAnsi(text);
}

class Desk : public FormFixture {
protected:
    Desk()
    {
        // The clock reads the member at each call, so a test moves time on just by changing now.
        sysutils::setClock([this] { return now; });
        // The numbers fill register rows 1 to 5 in this order; PC-03 is there twice on purpose, in
        // rows 3 and 4.
        loadIds({"PC-01", "PC-02", "PC-03", "PC-03", "CAM-1"});
    }
    // The installed clock holds this object's address and has to go before the object does.
    ~Desk() override { sysutils::setClock({}); }

    // As RGB under the offscreen platform's standard palette, where clBtnHighlight is white.
    QColor panelColor(TPanel* panel) const { return panel->palette().color(QPalette::Window); }
    std::string log() const { return readFile("hist.txt"); }
    // Counts the heading and the empty last row too: 2 means no transactions, and each transaction
    // adds one.
    int historyRows() const { return form->StringGrid3->RowCount(); }

    // Single-digit month, day, hour, minute and second, so missing zero padding would show in the
    // log.
    sysutils::DateTime now{2019, 4, 1, 9, 5, 7};
};

// Field contents before, the entry and where it is typed, and what follows.
TEST_F(Desk, RoutesEntriesByTheHyphen)
{
    struct Case {
        const char* name;
        QString edit1, edit2;
        bool intoEdit1;
        QString entry;
        QString edit1After, edit2After;
        int focus; // 1, 2: the field with the focus after
        bool transaction;
    };
    // A hyphen sends an entry to Edit1, its absence to Edit2, whichever field it was typed in.
    // PC-02 typed into Edit2 while Edit1 holds PC-01 therefore replaces PC-01 and still waits for
    // a student. Once both fields are filled the transaction runs, both are emptied and the focus
    // returns to Edit1. Only a truly empty Enter counts as no entry; a space is a student number.
    const Case cases[] = {
        {"equipment into Edit1, both empty", "", "", true, "PC-01", "PC-01", "", 2, false},
        {"student into Edit1, both empty", "", "", true, "S1", "", "S1", 1, false},
        {"student into Edit2, both empty", "", "", false, "S1", "", "S1", 1, false},
        {"equipment into Edit2, both empty", "", "", false, "PC-01", "PC-01", "", 2, false},
        {"equipment into Edit1, Edit2 filled", "", "S1", true, "PC-01", "", "", 1, true},
        {"student into Edit2, Edit1 filled", "PC-01", "", false, "S1", "", "", 1, true},
        {"equipment into Edit2, Edit1 filled", "PC-01", "", false, "PC-02", "PC-02", "", 2, false},
        {"student into Edit1, Edit2 filled", "", "S1", true, "S2", "", "S2", 1, false},
        {"empty Enter in Edit1 keeps the waiting student", "", "S1", true, "", "", "S1", 1, false},
        {"empty Enter in Edit1, both empty", "", "", true, "", "", "", 1, false},
        {"empty Enter in Edit2 with Edit1 empty", "", "", false, "", "", "", 1, false},
        {"empty Enter in Edit2 lends to nobody", "PC-02", "", false, "", "PC-02", "", 2, false},
        {"spaces in Edit1 are a student number", "", "S1", true, "  ", "", "  ", 1, false},
        {"spaces in Edit2 are a student number", "PC-02", "", false, " ", "", "", 1, true},
        {"full-width dash is no hyphen", "", "", true, "PC－01", "", "PC－01", 1, false},
        {"unhyphenated text in Edit1 is used as typed", "ABC", "", false, "S1", "", "", 1, true},
    };
    // The scanner's Enter, and the keypad's.
    for (const Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(enter == Qt::Key_Enter ? "keypad Enter" : "Enter");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int rowsBefore = historyRows();
            const std::size_t logBefore = log().size();
            dialogs.messages.clear();
            form->Edit1->setText(c.edit1);
            form->Edit2->setText(c.edit2);
            TEdit* field = c.intoEdit1 ? form->Edit1 : form->Edit2;
            field->setFocus();
            field->setText(QString());
            field->insert(c.entry);
            QTest::keyClick(field, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            EXPECT_EQ(form->Edit1->text(), c.edit1After);
            EXPECT_EQ(form->Edit2->text(), c.edit2After);
            EXPECT_EQ(QApplication::focusWidget(), c.focus == 1 ? form->Edit1 : form->Edit2);
            EXPECT_EQ(historyRows() - rowsBefore, c.transaction ? 1 : 0);
            EXPECT_EQ(log().size() > logBefore, c.transaction);
            // Boxes are checked only where no transaction ran, since one may rightly show a box:
            // ABC, for instance, is not in the register.
            if (!c.transaction) {
                EXPECT_TRUE(dialogs.messages.empty());
            }
            // Frees the units again, so that each case starts with nothing lent.
            for (int row = 1; row < form->StringGrid1->RowCount(); ++row)
                form->MarkReturned(row);
        }
    }
}

// The cases share one form and run in order, so a loan made by one is still there for the next.
TEST_F(Desk, LendOutcomes)
{
    struct Case {
        const char* name;
        QString equipment, student;
        QColor color;
        QString caption;
        QString box; // empty: no box
        int row;     // the unit's row, checked after
        QString status, holder;
    };
    // PC-02 is lent to S1 beforehand, which sets up both the repeated loan and the loan to another
    // student.
    form->MarkLent(2, "S1");
    // Red marks every refusal, but a box appears only when staff must act: a repeated loan to the
    // same student turns the panel red without one. The not-found case has no row of its own, so
    // it checks that row 1 still shows the loan to S7 from the first case.
    const Case cases[] = {
        {"lent", "PC-01", "S7", Qt::white, "\r\r貸出しました。\r\r貸出機器：PC-01\r貸出学生：S7", "", 1, "貸", "S7"},
        {"already lent to this student", "PC-02", "S1", Qt::red, "\r\r貸出処理済です。", "", 2, "貸", "S1"},
        {"lent to another", "PC-02", "S2", Qt::red, "\r\rPC-02 は S1 に貸出中の機器番号です。ご確認ください。",
         "PC-02 は S1 に貸出中の機器番号です。ご確認ください。", 2, "貸", "S1"},
        {"not found", "PC-99", "S2", Qt::red, "\r\rPC-99 は存在しない機器番号です。ご確認ください。",
         "PC-99 は存在しない機器番号です。ご確認ください。", 1, "貸", "S7"},
        {"duplicate: the first row", "PC-03", "S3", Qt::white,
         "\r\r貸出しました。\r\r貸出機器：PC-03\r貸出学生：S3", "", 3, "貸", "S3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        // The fields are emptied only after the box is closed.
        dialogs.whileOpen = [&](const vcl::MessageRequest&) { EXPECT_EQ(form->Edit1->text(), c.equipment); };
        // The first scan only fills Edit1; the second completes the pair and starts the loan.
        scan(form->Edit1, c.equipment);
        scan(form->Edit2, c.student);
        EXPECT_EQ(panelColor(form->Panel2), c.color);
        EXPECT_EQ(form->LabelMessage->Caption(), c.caption);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Confirm);
            EXPECT_EQ(dialogs.messages[0].caption, "確認");
            EXPECT_EQ(dialogs.messages[0].text, c.box);
        }
        // Column 0 of the register holds the status and column 2 the holder.
        EXPECT_EQ(cell(form->StringGrid1, 0, c.row), c.status);
        EXPECT_EQ(cell(form->StringGrid1, 2, c.row), c.holder);
        EXPECT_EQ(form->Edit1->text(), "");
        EXPECT_EQ(form->Edit2->text(), "");
        EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    }
    EXPECT_EQ(cell(form->StringGrid1, 0, 4), ""); // the second PC-03 stays available
}

TEST_F(Desk, ReturnOutcomes)
{
    form->MarkLent(1, "S1");
    // CAM-1 is lent with no holder, so the status alone has to tell that it is out.
    form->MarkLent(5, "");
    struct Case {
        const char* name;
        QString equipment;
        QColor color;
        QString caption;
        QString box;
    };
    // PC-01 comes twice: the first return frees it, so the second finds it not lent.
    const Case cases[] = {
        {"returned", "PC-01", Qt::white, "\r\r返却されました。\r\r返却機器：PC-01\r返却学生：S1", ""},
        {"not lent", "PC-01", Qt::red, "\r\rPC-01 は貸出処理が行われていない機器番号です。ご確認ください。",
         "PC-01 は貸出処理が行われていない機器番号です。ご確認ください。"},
        {"not found", "PC-99", Qt::red, "\r\rPC-99 は存在しない機器番号です。ご確認ください。",
         "PC-99 は存在しない機器番号です。ご確認ください。"},
        {"lent to nobody", "CAM-1", Qt::white, "\r\r返却されました。\r\r返却機器：CAM-1\r返却学生：", ""},
    };
    form->PageControl1->SetActivePageIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        dialogs.whileOpen = [&](const vcl::MessageRequest&) { EXPECT_EQ(form->Edit3->text(), c.equipment); };
        scan(form->Edit3, c.equipment);
        EXPECT_EQ(panelColor(form->Panel4), c.color);
        EXPECT_EQ(form->LabelMessage2->Caption(), c.caption);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].caption, "確認");
            EXPECT_EQ(dialogs.messages[0].text, c.box);
        }
        EXPECT_EQ(form->Edit3->text(), "");
        EXPECT_EQ(QApplication::focusWidget(), form->Edit3);
    }
    EXPECT_EQ(cell(form->StringGrid1, 0, 1), "");
    EXPECT_EQ(cell(form->StringGrid1, 2, 1), "");
    EXPECT_EQ(cell(form->StringGrid1, 0, 5), "");
    // The heading and the empty row, plus one line for each of the four cases: refused returns
    // enter the history too.
    EXPECT_EQ(historyRows(), 2 + 4);
}

// Entries that are no equipment number: a box, or for a stray Enter nothing at all.
TEST_F(Desk, ReturnRefusesEntriesWithoutAHyphen)
{
    struct Case {
        QString entry;
        bool box;
    };
    // A space is refused with a box like any other text without a hyphen, and so is the full-width
    // dash; only the empty entry passes silently.
    const Case cases[] = {{"S1234", true}, {"PC－01", true}, {" ", true}, {"", false}};
    form->PageControl1->SetActivePageIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        dialogs.messages.clear();
        scan(form->Edit3, c.entry);
        if (c.box) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, "機器番号をスキャンしてください。");
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
        EXPECT_EQ(form->Edit3->text(), "");
        EXPECT_EQ(QApplication::focusWidget(), form->Edit3);
    }
    EXPECT_EQ(historyRows(), 2);
    // Refused entries are no transactions, so the log is not even created.
    EXPECT_FALSE(QFile::exists("hist.txt"));
}

TEST_F(Desk, WithoutARegisterTheDesksRefuse)
{
    // With the count at zero both desks refuse before looking at the entry, although the grid
    // itself was filled by the fixture.
    form->RegisterRows = 0;
    form->Edit2->setText("S1");
    scan(form->Edit1, "PC-01");
    // The lending desk empties only the field just entered and keeps what waits in the other one.
    EXPECT_EQ(form->Edit1->text(), "");
    EXPECT_EQ(form->Edit2->text(), "S1");
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);

    form->Edit1->setText("PC-02");
    scan(form->Edit2, "S2");
    EXPECT_EQ(form->Edit1->text(), "PC-02");
    EXPECT_EQ(form->Edit2->text(), "");
    // The focus goes to Edit1 even though the refused entry was made in Edit2.
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);

    scan(form->Edit3, "PC-03");
    // Unlike the lending desk, the return desk leaves the refused number in its field.
    EXPECT_EQ(form->Edit3->text(), "PC-03");
    EXPECT_EQ(QApplication::focusWidget(), form->Edit3);

    // An empty Enter is refused the same way.
    form->Edit1->clear();
    // Edit3 still holds PC-03 from the refusal above; it has to be empty for the Enter to count as
    // an empty one.
    form->Edit3->clear();
    scan(form->Edit1, "");
    scan(form->Edit2, "");
    scan(form->Edit3, "");

    // One box for each of the six scans, in order: the third and the sixth come from the return
    // desk, which words its refusal differently.
    ASSERT_EQ(dialogs.messages.size(), 6u);
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(dialogs.messages[i].text, "名簿がありません。");
    EXPECT_EQ(dialogs.messages[2].text, "管理簿がありません。");
    EXPECT_EQ(dialogs.messages[5].text, "管理簿がありません。");
    for (const auto& message : dialogs.messages)
        EXPECT_EQ(message.caption, "確認");
    EXPECT_EQ(historyRows(), 2);
}

// By a click, or by Enter on the button reached with Tab from Edit1.
TEST_F(Desk, ClearEmptiesTheFieldsAndKeepsTheResult)
{
    form->PageControl1->SetActivePageIndex(0);
    // A loan that fails leaves a red panel and a text naming PC-99, the result that clearing must
    // not touch.
    scan(form->Edit1, "PC-99");
    scan(form->Edit2, "S1");
    const std::function<void()> presses[] = {
        [&] { QTest::mouseClick(form->Button1, Qt::LeftButton); },
        [&] {
            QTest::keyClick(form->Edit1, Qt::Key_Tab);
            // A failed ASSERT leaves only this lambda; the checks after press() still run.
            ASSERT_EQ(QApplication::focusWidget(), form->Button1);
            QTest::keyClick(form->Button1, Qt::Key_Return);
        },
        [&] {
            form->Button1->setFocus();
            QTest::keyClick(form->Button1, Qt::Key_Enter, Qt::KeypadModifier);
        },
    };
    for (const auto& press : presses) {
        form->Edit1->setText("PC-01");
        form->Edit2->setText("S2");
        form->Edit1->setFocus();
        press();
        EXPECT_EQ(form->Edit1->text(), "");
        EXPECT_EQ(form->Edit2->text(), "");
        EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
        EXPECT_EQ(panelColor(form->Panel2), QColor(Qt::red));
        EXPECT_TRUE(form->LabelMessage->Caption().contains("PC-99"));
    }
    // The two fixed rows and the one refused loan: pressing the button adds no history.
    EXPECT_EQ(historyRows(), 3);
}

TEST_F(Desk, LogsEveryTransactionInCp932WithCrLf)
{
    {
        // The inner block closes the stream, so the old line is on disk before the form appends to
        // the file.
        std::ofstream existing("hist.txt", std::ios::binary);
        existing << "old line\r\n";
    }
    scan(form->Edit1, "PC-01");
    scan(form->Edit2, "1234567");
    // Time moves on between transactions, which shows that each line takes the time of its own
    // transaction.
    now.minute = 15;
    now.second = 30;
    form->PageControl1->SetActivePageIndex(1);
    scan(form->Edit3, "PC-01");
    form->PageControl1->SetActivePageIndex(0);
    scan(form->Edit1, "PC-02");
    scan(form->Edit2, " ");
    // The student comes first this time: without a hyphen the text moves to Edit2 and waits there
    // for PC-99.
    scan(form->Edit1, "学生, 一");
    scan(form->Edit1, "PC-99");

    // Refused loans are logged like successful ones, a return has the word return in place of the
    // student, and a comma inside a student number is written as it is, without quoting.
    const std::string expected = "old line\r\n"
                                 "PC-01, 1234567, 2019/04/01, 09:05:07\r\n"
                                 "PC-01, return, 2019/04/01, 09:15:30\r\n"
                                 "PC-02,  , 2019/04/01, 09:15:30\r\n"
                                 "PC-99, " + sjis(u"学生, 一") + ", 2019/04/01, 09:15:30\r\n";
    EXPECT_EQ(log(), expected);

    // Newest first, the last row always empty.
    TStringGrid* history = form->StringGrid3;
    // The heading, four transactions and the empty row; the old line from the file is not loaded
    // into the grid.
    ASSERT_EQ(history->RowCount(), 6);
    const QStringList equipment{"PC-99", "PC-02", "PC-01", "PC-01"};
    const QStringList second{"学生, 一", " ", "return", "1234567"};
    for (int row = 1; row <= 4; ++row) {
        EXPECT_EQ(cell(history, 0, row), equipment[row - 1]);
        EXPECT_EQ(cell(history, 1, row), second[row - 1]);
    }
    // The grid separates date and time by a space, the file by a comma and a space.
    EXPECT_EQ(cell(history, 2, 1), "2019/04/01 09:15:30");
    EXPECT_EQ(cell(history, 2, 4), "2019/04/01 09:05:07");
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(cell(history, col, 5), "");
}

TEST_F(Desk, CreatesAMissingLog)
{
    scan(form->Edit1, "PC-01");
    scan(form->Edit2, "S1");
    // The whole content is compared, so a new log starts directly with the transaction, without a
    // heading line.
    EXPECT_EQ(log(), "PC-01, S1, 2019/04/01, 09:05:07\r\n");
}

TEST_F(Desk, BurstOfScansLosesNothing)
{
    std::vector<QString> ids;
    // Pads the number to three digits, giving B-000 to B-099 in register rows 1 to 100.
    for (int i = 0; i < 100; ++i)
        ids.push_back(QString("B-%1").arg(i, 3, 10, QChar('0')));
    loadIds(ids);
    form->Edit1->setFocus();
    // Keys back to back, as a scanner sends them, with no pause for the event loop.
    for (int i = 0; i < 100; ++i) {
        // The order alternates, so every other pair relies on the form moving a student number
        // typed into Edit1 over to Edit2.
        const bool equipmentFirst = i % 2 == 0;
        const QString equipment = ids[i], student = QString("S%1").arg(i);
        // Through the window, so that each key goes wherever the focus is when it arrives.
        for (const QString& code : equipmentFirst ? QStringList{equipment, student} : QStringList{student, equipment}) {
            for (const QChar c : code)
                QTest::keyClick(form->windowHandle(), c.toLatin1());
            QTest::keyClick(form->windowHandle(), Qt::Key_Return);
        }
    }
    EXPECT_TRUE(dialogs.messages.empty());
    std::istringstream lines(log());
    std::string line;
    int count = 0;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(cell(form->StringGrid1, 0, i + 1), "貸") << i;
        EXPECT_EQ(cell(form->StringGrid1, 2, i + 1), QString("S%1").arg(i));
        // Newest first: the pair with i = 0 has sunk to row 100 and the one with i = 99 is in row
        // 1.
        EXPECT_EQ(cell(form->StringGrid3, 0, 100 - i), ids[i]);
        ASSERT_TRUE(std::getline(lines, line));
        // getline removes only the line feed, so the carriage return is still part of the line.
        EXPECT_EQ(line, ids[i].toStdString() + ", S" + std::to_string(i) + ", 2019/04/01, 09:05:07\r");
        ++count;
    }
    EXPECT_EQ(count, 100);
}

// The box for a history line that could not be written: the fixed text, then the reason.
void expectLogFailureBox(const vcl::MessageRequest& box)
{
    const QString fixed = QStringLiteral("履歴ファイル hist.txt に書き込めませんでした。\n");
    EXPECT_EQ(box.kind, vcl::MessageKind::Confirm);
    EXPECT_EQ(box.caption, "確認");
    EXPECT_TRUE(box.text.startsWith(fixed)) << box.text.toStdString();
    // The reason depends on what went wrong, so only its presence is checked.
    EXPECT_GT(box.text.size(), fixed.size()) << "no reason given";
}

// What keeps the line out of the log.
struct LogBreakage {
    const char* name;
    // A plain function pointer, so the lambdas given for it cannot capture anything.
    void (*make)();
};

// Adds the kind of breakage to the Desk fixture, so the test below runs once per kind, each time
// on a new form.
class UnwritableLog : public Desk, public testing::WithParamInterface<LogBreakage> {};

// Whatever keeps the line out of the log, the transaction is done and the box follows its
// outcome, once for a streak of failures.
TEST_P(UnwritableLog, IsShownOncePerStreak)
{
    GetParam().make();

    // The outcome's own box first, then the log's.
    scan(form->Edit1, "PC-99");
    scan(form->Edit2, "S1");
    // Two boxes, as the refused loan has one of its own; the history grid gets its row although
    // the file did not.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].text, "PC-99 は存在しない機器番号です。ご確認ください。");
    expectLogFailureBox(dialogs.messages[1]);
    EXPECT_EQ(cell(form->StringGrid3, 0, 1), "PC-99");

    // Still failing: no second box.
    dialogs.messages.clear();
    scan(form->Edit1, "PC-01");
    scan(form->Edit2, "S1");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(cell(form->StringGrid1, 0, 1), "貸");
    EXPECT_EQ(cell(form->StringGrid3, 0, 1), "PC-01");

    // A line written ends the streak; the next failure is shown again, after a return too.
    std::filesystem::remove_all("hist.txt");
    scan(form->Edit1, "PC-02");
    scan(form->Edit2, "S2");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(log(), "PC-02, S2, 2019/04/01, 09:05:07\r\n");
    // The good file has to go first: neither the folder nor the link can be created while
    // something holds that name.
    std::filesystem::remove_all("hist.txt");
    GetParam().make();
    form->PageControl1->SetActivePageIndex(1);
    scan(form->Edit3, "PC-01");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    expectLogFailureBox(dialogs.messages[0]);
    // The unit is free again although its line could not be logged: a failing log does not undo
    // the transaction.
    EXPECT_EQ(cell(form->StringGrid1, 0, 1), "");
    EXPECT_EQ(form->LabelMessage2->Caption(), "\r\r返却されました。\r\r返却機器：PC-01\r返却学生：S1");
    EXPECT_EQ(cell(form->StringGrid3, 1, 1), "return");
}

// Each kind puts something other than a regular file at the log's name. Removing the link later
// deletes the link and not the device it points to. The last argument names each run after its
// breakage.
INSTANTIATE_TEST_SUITE_P(Desk, UnwritableLog,
                         testing::Values(LogBreakage{"Folder", [] { std::filesystem::create_directory("hist.txt"); }},
                                         LogBreakage{"FullDisk",
                                                     [] { std::filesystem::create_symlink("/dev/full", "hist.txt"); }}),
                         [](const testing::TestParamInfo<LogBreakage>& info) { return std::string(info.param.name); });

// A file that takes part of the line and then no more (the file size limit): the part is cut
// off again, so the log holds whole lines only.
TEST_F(Desk, APartlyWrittenLineIsCutOff)
{
    // The old line takes 10 bytes and the limit below is 20, so only 10 of the new line's 33 bytes
    // fit before the file may grow no further.
    testing_support::writeFile("hist.txt", "old line\r\n");
    // The signal's default action would end the test process; ignored, it lets the write fail with
    // an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered: without privileges a lowered hard limit could not be raised
    // again.
    const rlimit limit{20, saved.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    scan(form->Edit1, "PC-01");
    scan(form->Edit2, "S1");
    // Put back right after the scans, as the limit applies to every file the process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(log(), "old line\r\n");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    expectLogFailureBox(dialogs.messages[0]);
    EXPECT_EQ(cell(form->StringGrid1, 0, 1), "貸");
}

// A log the user may not write (a write bit for the group only, so for no user of this test).
TEST_F(Desk, ALogTheUserMayNotWriteIsShown)
{
    testing_support::writeFile("hist.txt", "old line\r\n");
    std::filesystem::permissions("hist.txt", std::filesystem::perms(0464));
    // Lets an account other than the owner enter the folder, so that the log can be reached and
    // read but not written.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    // Root is not bound by the write bits, so the scans have to run without its rights for the
    // append to be refused.
    testing_support::runUnprivileged([&] {
        scan(form->Edit1, "PC-01");
        scan(form->Edit2, "S1");
        EXPECT_EQ(log(), "old line\r\n");
        ASSERT_EQ(dialogs.messages.size(), 1u);
        expectLogFailureBox(dialogs.messages[0]);
        EXPECT_EQ(cell(form->StringGrid1, 0, 1), "貸");
    });
}

} // namespace
