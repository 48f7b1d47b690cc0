/*
 * Puts the program's real forms under test, with scripted answers in place of its dialogs. The
 * fixture's members are built first, so the working folder is switched and the dialogs are
 * intercepted before the constructor body creates and shows the forms. The helpers then fill the
 * table or send mouse and key events through Qt, while the dialog recorder collects what the
 * program asks.
 */
#include "tests/support/FormFixture.h"

#include "app/Startup.h"

#include <QTabBar>
#include <QTest>

namespace testing_support {

DialogRecorder::DialogRecorder()
{
    // These lambdas capture this, so the recorder must stay at its address until the destructor
    // empties the seam.
    vcl::setDialogSeam({
        [this](const vcl::MessageRequest& request) {
            // Recorded before the callback runs, so whileOpen already finds this request at the
            // end of messages.
            messages.push_back(request);
            if (whileOpen)
                whileOpen(request);
        },
        [this](const vcl::FileRequest& request) -> std::optional<QString> {
            fileRequests.push_back(request);
            const QString answer = fileAnswers.empty() ? QString() : fileAnswers.front();
            if (!fileAnswers.empty())
                fileAnswers.pop_front();
            if (answer.isEmpty())
                return std::nullopt;
            return answer;
        },
        [this](const vcl::MessageRequest&) -> std::optional<bool> {
            if (answers.empty())
                return std::nullopt;
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        }
    });
}

DialogRecorder::~DialogRecorder()
{
    vcl::setDialogSeam({});
}

FormFixture::FormFixture()
{
    startup::CreateForms();
    form = Form1;
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
}

FormFixture::~FormFixture()
{
    // This body runs before the members are destroyed, so dialogs and the working folder still
    // serve the forms while they are deleted.
    delete AboutBox;
    delete Form1;
    AboutBox = nullptr;
    Form1 = nullptr;
}

void FormFixture::loadIds(const std::vector<QString>& ids, const QString& heading)
{
    TStringGrid* grid = form->StringGrid1;
    // One row more than the IDs, for the header: three IDs give four rows, with the IDs in rows 1
    // to 3.
    grid->SetRowCount(static_cast<int>(ids.size()) + 1);
    for (int row = 0; row < grid->RowCount(); ++row)
        for (int col = 0; col < 3; ++col)
            grid->SetCells(col, row, QString());
    grid->SetCells(0, 0, QStringLiteral("状態"));
    grid->SetCells(1, 0, heading);
    grid->SetCells(2, 0, QStringLiteral("学籍番号"));
    for (std::size_t i = 0; i < ids.size(); ++i)
        grid->SetCells(1, static_cast<int>(i) + 1, ids[i]);
    form->RegisterRows = grid->RowCount();
    form->IndexEquipmentIds();
}

void FormFixture::selectTabAsOperator(int index)
{
    QTabBar* bar = form->PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void FormFixture::scan(TEdit* field, const QString& text, bool keypadEnter)
{
    field->setFocus();
    // The focused widget is looked up for each key, so the remaining keys follow the focus if it
    // moves.
    for (const QChar c : text) {
        // QTest maps only ASCII to keys; other characters arrive as text, as an input method sends them.
        if (c.unicode() < 0x80)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(QApplication::focusWidget(), keypadEnter ? Qt::Key_Enter : Qt::Key_Return,
                    keypadEnter ? Qt::KeypadModifier : Qt::NoModifier);
}

} // namespace testing_support
