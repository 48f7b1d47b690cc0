/*
 * Drives a live main window and its About box and checks what an operator would see: captions,
 * layout, start state, tab selection, focus and the lookup of equipment rows. A modal window
 * blocks the call that opens it, so such a test first queues its action with whenModal, then opens
 * the window, and judges the outcome once the call has returned. Focus moves when the window
 * system gets to it, so focusReturnsTo polls for it instead of reading it once. Tab changes come
 * in two kinds, by code and by the operator, and only the second may reset a desk.
 */
#include "tests/support/FormFixture.h"

#include "platform/text/Cp932.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

using testing_support::FormFixture;

namespace {

class MainWindow : public FormFixture {};

// As RGB under the offscreen platform's standard palette, where clBtnHighlight is white.
QColor panelColor(TPanel* panel)
{
    // Reads the palette and not a painted pixel, so the answer doesn't depend on the panel being
    // on the visible tab.
    return panel->palette().color(QPalette::Window);
}

// The window system activates a window in its own time: waits for the widget's window to be
// active with the focus on the widget.
bool focusReturnsTo(QWidget* widget)
{
    // Events are processed while waiting, and the wait ends as soon as both conditions hold, or
    // with false after two seconds. The window is checked as well as the widget because activation
    // can arrive later than the call that closed the box.
    return QTest::qWaitFor([widget] {
        return QApplication::activeWindow() == widget->window() && QApplication::focusWidget() == widget;
    }, 2000);
}

// Acts on the next modal window as soon as it is up; the caller then opens it.
void whenModal(const std::function<void(QWidget*)>& act)
{
    // The zero timer fires on a later turn of the event loop, usually that of the modal window
    // itself. If no modal window is up yet, the action queues itself again, without a limit, so a
    // caller has to open one. The action is copied into the timer, but what it captures by
    // reference must still be alive when it runs.
    QTimer::singleShot(0, [act] {
        if (QWidget* modal = QApplication::activeModalWidget())
            act(modal);
        else
            whenModal(act);
    });
}

TEST_F(MainWindow, HasTheDesignedControlsAndCaptions)
{
    EXPECT_EQ(form->windowTitle(), "Orvane");
    // U+3000 is the full-width space. The captions are padded with it on both sides, three for the
    // short ones and two for 機器情報, so a trimmed caption would fail here.
    const QString s3(3, QChar(0x3000)), s2(2, QChar(0x3000));
    const QStringList tabs{s3 + "貸 出" + s3, s3 + "返 却" + s3, s2 + "機器情報" + s2, s3 + "履 歴" + s3};
    ASSERT_EQ(form->PageControl1->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->PageControl1->tabText(i), tabs[i]);
    // The pages don't follow the numbers in their names: TabSheet4 is second. Tests that select a
    // tab by index rely on this order: 0 lend, 1 return, 2 equipment, 3 history.
    EXPECT_EQ(form->PageControl1->widget(0), form->TabSheet1);
    EXPECT_EQ(form->PageControl1->widget(1), form->TabSheet4);
    EXPECT_EQ(form->PageControl1->widget(2), form->TabSheet2);
    EXPECT_EQ(form->PageControl1->widget(3), form->TabSheet3);

    // findChild goes by the Qt object name, so this checks that names are set at run time and that
    // the objects hang below the form, which the C++ members alone would not show.
    const QStringList names{"PageControl1", "TabSheet1", "TabSheet2", "Panel1", "Panel2", "Edit1", "StringGrid1",
                            "LabelMessage", "MainMenu1", "F1", "H1", "Open", "Save", "Exit", "About",
                            "SaveDialog1", "OpenDialog1", "Label1", "TabSheet3", "Label2", "Label3", "Button1",
                            "Edit2", "TabSheet4", "StringGrid3", "Panel3", "Label5", "Edit3", "Panel4",
                            "LabelMessage2"};
    for (const QString& name : names)
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name.toStdString();

    EXPECT_EQ(form->F1->text(), "ファイル(&F)");
    EXPECT_EQ(form->Open->text(), "機器情報を開く(&O)");
    EXPECT_EQ(form->Save->text(), "保存(&S)");
    EXPECT_EQ(form->Exit->text(), "終了(&X)");
    EXPECT_EQ(form->H1->text(), "ヘルプ(&H)");
    EXPECT_EQ(form->About->text(), "About(&A)");
    EXPECT_EQ(form->Label3->Caption(), "機器番号");
    EXPECT_EQ(form->Label2->Caption(), "学籍番号");
    EXPECT_EQ(form->Label5->Caption(), "機器番号");
    EXPECT_EQ(form->Button1->text(), "Clear");
    EXPECT_EQ(form->Label1->Caption(), "処理中です。しばらくお待ちください。");
    EXPECT_EQ(form->OpenDialog1->Filter, "Excel|*.xlsx; *.xls");
    EXPECT_EQ(form->SaveDialog1->Filter, "csv|*.csv");
    EXPECT_EQ(form->SaveDialog1->DefaultExt, "csv");
    EXPECT_EQ(form->Client()->size(), QSize(560, 370));
    EXPECT_EQ(form->PageControl1->geometry(), form->Client()->rect());
    const QRect page = form->TabSheet1->rect();
    EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, page.width(), 129));
    // Panel2 starts where the 129 pixels of Panel1 end and takes the rest of the page, so the two
    // neither overlap nor leave a gap.
    EXPECT_EQ(form->Panel2->geometry(), QRect(0, 129, page.width(), page.height() - 129));
    EXPECT_EQ(form->LabelMessage->geometry(), form->Panel2->contentsRect());
    EXPECT_EQ(form->Panel4->geometry().top(), 145);
}

TEST_F(MainWindow, OpensOnTheEquipmentTabWithItsStartState)
{
    // The design already selects the equipment tab: showing must select it whatever was selected.
    form->hide();
    form->PageControl1->SetActivePageIndex(0);
    form->show();
    EXPECT_EQ(form->PageControl1->ActivePageIndex(), 2);
    // No register is loaded yet, although the grid already has five rows: RegisterRows is not the
    // grid's row count.
    EXPECT_EQ(form->RegisterRows, 0);
    EXPECT_FALSE(form->Label1->isVisible());
    EXPECT_EQ(form->LabelMessage->Caption(), "メッセージ");
    EXPECT_EQ(form->LabelMessage2->Caption(), "メッセージ");
    EXPECT_EQ(panelColor(form->Panel2), QColor(Qt::white));
    EXPECT_EQ(panelColor(form->Panel1), QColor(128, 255, 128));
    EXPECT_EQ(panelColor(form->Panel3), QColor(255, 255, 128));

    const QStringList equipmentHeader{"状況", "機器ID", "学籍番号"};
    EXPECT_EQ(form->StringGrid1->RowCount(), 5);
    EXPECT_EQ(form->StringGrid1->ColCount(), 3);
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(cell(form->StringGrid1, col, 0), equipmentHeader[col]);
    EXPECT_EQ(form->StringGrid3->RowCount(), 2);
    // For this grid the test asks just that the header has some text in the three columns and that
    // the row under it is blank.
    for (int col = 0; col < 3; ++col) {
        EXPECT_FALSE(cell(form->StringGrid3, col, 0).isEmpty());
        EXPECT_TRUE(cell(form->StringGrid3, col, 1).isEmpty());
    }
}

TEST_F(MainWindow, LaysTheGridsOutFromTheOuterWindowSize)
{
    // Both grids are 40 narrower and 150 lower than the outer window. The two wide columns share
    // what is left after 80 of the grid's width, halved and rounded down: 536 gives 456 / 2 = 228,
    // 537 gives 457 / 2 = 228 as well, and 760 gives 340. The 577 case is there for the rounding.
    struct Case {
        QSize outer;
        QSize grid;
        int column;
    };
    const Case cases[] = {{{576, 428}, {536, 278}, 228}, {{577, 428}, {537, 278}, 228}, {{800, 600}, {760, 450}, 340}};
    for (const Case& c : cases) {
        // resize takes the size without the frame, while the cases give the size with it, so the
        // frame's share is subtracted first. The assertion below confirms the outer size before
        // the grids are judged by it.
        form->resize(c.outer - (form->frameGeometry().size() - form->size()));
        QCoreApplication::processEvents();
        ASSERT_EQ(form->frameGeometry().size(), c.outer);
        for (TStringGrid* grid : {form->StringGrid1, form->StringGrid3}) {
            EXPECT_EQ(grid->size(), c.grid);
            EXPECT_EQ(grid->pos(), QPoint(3, 48));
            EXPECT_EQ(grid->ColWidths(0), 50);
            EXPECT_EQ(grid->ColWidths(1), c.column);
            EXPECT_EQ(grid->ColWidths(2), c.column);
        }
    }
}

TEST_F(MainWindow, OperatorTabSelectionResetsTheDeskButCodeSelectionDoesNot)
{
    // Both desks are put into a failed state first, since a reset would not show on a desk that is
    // already white and blank.
    form->Panel2->SetColor(clRed);
    form->LabelMessage->SetCaption("\r\rfailure");
    form->Edit1->setText("A-1");
    form->Edit2->setText("S1");
    form->Panel4->SetColor(clRed);
    form->LabelMessage2->SetCaption("\r\rfailure");

    form->PageControl1->SetActivePageIndex(0);
    EXPECT_EQ(panelColor(form->Panel2), QColor(Qt::red));
    EXPECT_EQ(form->LabelMessage->Caption(), "\r\rfailure");

    // The history tab belongs to neither desk, so even an operator's selection leaves both
    // messages standing.
    selectTabAsOperator(3);
    EXPECT_EQ(form->LabelMessage->Caption(), "\r\rfailure");
    EXPECT_EQ(form->LabelMessage2->Caption(), "\r\rfailure");

    // Selecting the lend desk resets its colour and message and moves the focus to its first
    // field. The typed texts stay, and so does the message of the return desk.
    selectTabAsOperator(0);
    EXPECT_EQ(form->PageControl1->ActivePageIndex(), 0);
    EXPECT_EQ(panelColor(form->Panel2), QColor(Qt::white));
    EXPECT_EQ(form->LabelMessage->Caption(), "");
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
    EXPECT_EQ(form->Edit1->text(), "A-1");
    EXPECT_EQ(form->Edit2->text(), "S1");
    EXPECT_EQ(form->LabelMessage2->Caption(), "\r\rfailure");

    // The keyboard selects tabs as the operator too.
    QTest::keyClick(form->PageControl1->tabBar(), Qt::Key_Right);
    EXPECT_EQ(form->PageControl1->ActivePageIndex(), 1);
    EXPECT_EQ(panelColor(form->Panel4), QColor(Qt::white));
    EXPECT_EQ(form->LabelMessage2->Caption(), "");
    EXPECT_EQ(QApplication::focusWidget(), form->Edit3);
}

TEST_F(MainWindow, AboutShowsTheSameModalBoxThatEnterCloses)
{
    int shown = 0;
    QWidget* seen[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Queued before AboutClick, which doesn't return until the Return key has closed the box.
        // The references to shown and seen therefore stay valid, and shown proves that the action
        // ran in both rounds.
        whenModal([&](QWidget* modal) {
            seen[shown++] = modal;
            EXPECT_TRUE(modal->isModal()); // the main window takes no input meanwhile
            QTest::keyClick(modal, Qt::Key_Return);
        });
        form->AboutClick(form->About);
        // The box is hidden, not destroyed, which is why the second round can meet the same
        // object.
        EXPECT_FALSE(AboutBox->isVisible());
    }
    ASSERT_EQ(shown, 2);
    EXPECT_EQ(seen[0], AboutBox);
    EXPECT_EQ(seen[1], AboutBox);
    EXPECT_EQ(AboutBox->windowTitle(), "バージョン情報");
    EXPECT_EQ(AboutBox->ProductName->Caption(), "Orvane");
    EXPECT_EQ(AboutBox->Version->Caption(), "Version 1.00");

    // The whole disclaimer shows in the designed 11-pixel font: wrapped into lines, none of them
    // cut off below, none running past the panel.
    const TLabel* comments = AboutBox->Comments;
    EXPECT_EQ(comments->Caption(), "本ソフトを使用することによりPCに生じる損害その他本ソフトに関して生じるあらゆる損害について一切責任を負いません。");
    EXPECT_EQ(QFontInfo(comments->font()).pixelSize(), 11);
    const QFontMetrics metrics(comments->font());
    const QRect area = comments->contentsRect();
    // The height of 1000 leaves the wrapped text room to take its natural height at the label's
    // width. That height can then be compared with the label: at least two lines proves wrapping,
    // and no more than the area proves nothing is cut off.
    const QRect text = metrics.boundingRect(QRect(area.topLeft(), QSize(area.width(), 1000)), Qt::TextWordWrap,
                                            comments->Caption());
    EXPECT_GE(text.height(), 2 * metrics.lineSpacing());
    EXPECT_LE(text.height(), area.height());
    const QRect panel = AboutBox->Panel1->contentsRect();
    EXPECT_LE(comments->geometry().right(), panel.right());
    EXPECT_LE(comments->geometry().bottom(), panel.bottom());
    EXPECT_LE(AboutBox->Copyright->geometry().right(), panel.right()); // one line, whole
}

// Escape does not close it; the focused OK button clicks on Enter; the focus comes back.
TEST_F(MainWindow, AboutBoxIsAFixedDialogOverTheMainWindow)
{
    const Qt::WindowFlags flags = AboutBox->windowFlags();
    // Window types share bits in Qt, so the masked value is compared whole; testing the Dialog
    // bits alone would accept other types too.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what keeps the box from being resized.
    EXPECT_EQ(AboutBox->minimumSize(), AboutBox->maximumSize());
    EXPECT_TRUE(AboutBox->OKButton->isDefault());

    selectTabAsOperator(0);
    form->Edit2->setFocus();
    bool openAfterEscape = false;
    QWindow* transientParent = nullptr;
    // The values are taken while the box is up and checked after ShowModal returns. Escape comes
    // first: had it closed the box, openAfterEscape would be false.
    whenModal([&](QWidget* box) {
        transientParent = box->windowHandle()->transientParent();
        QTest::keyClick(box, Qt::Key_Escape);
        openAfterEscape = box->isVisible();
        AboutBox->OKButton->setFocus();
        QTest::keyClick(AboutBox->OKButton, Qt::Key_Return);
    });
    EXPECT_EQ(AboutBox->ShowModal(), mrOk);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(transientParent, form->windowHandle());
    EXPECT_TRUE(focusReturnsTo(form->Edit2));
}

// The outer ring is lowered (dark at the left, light at the right), the inner one raised.
TEST_F(MainWindow, AboutPanelHasALoweredOuterAndARaisedInnerBevel)
{
    const QImage image = AboutBox->Panel1->grab().toImage();
    // Halfway down, the row crosses just the left and right edges. From the left, x = 0 is the
    // outer ring, x = 1 the inner one and x = 3 the plain face; the right side mirrors this with
    // right and right - 1.
    const int y = image.height() / 2, right = image.width() - 1;
    const auto lightness = [&](int x) { return QColor(image.pixel(x, y)).lightness(); };
    const int face = lightness(3);
    EXPECT_LT(lightness(0), face);
    EXPECT_GT(lightness(1), face);
    EXPECT_GT(lightness(right), face);
    EXPECT_LT(lightness(right - 1), face);
}

TEST_F(MainWindow, TheWheelOverTheTabsSelectsNothing)
{
    // Tab 1 has a neighbour on both sides, so a wheel step in either direction would have
    // somewhere to go. The caption would also be cleared if the wheel counted as an operator's
    // selection.
    selectTabAsOperator(1);
    form->LabelMessage2->SetCaption("\r\rresult");
    QTabBar* bar = form->PageControl1->tabBar();
    const QPointF at = bar->tabRect(1).center();
    for (int delta : {-120, 120}) {
        QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
        EXPECT_EQ(form->PageControl1->ActivePageIndex(), 1);
    }
    EXPECT_EQ(form->LabelMessage2->Caption(), "\r\rresult");
}

// The real box and dialogs, closed by Enter or cancelled: the widget that had the focus has it again.
TEST_F(MainWindow, FocusComesBackAfterABoxOrAFileDialog)
{
    // An empty seam lets the real windows open; with the fixture's answers in place, no modal
    // window would come up for whenModal to find.
    vcl::setDialogSeam({});
    selectTabAsOperator(0);
    const std::function<void()> opens[] = {
        [] { Application->MessageBox("PC-99", "確認"); },
        [] { Application->ShowMessage("Excelファイルを指定してください。"); },
        [&] { form->OpenDialog1->Execute(); },
        [&] { form->SaveDialog1->Execute(); },
    };
    for (const auto& open : opens) {
        form->Edit2->setFocus();
        whenModal([](QWidget* modal) {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                dialog->reject();
            else
                QTest::keyClick(modal, Qt::Key_Return);
        });
        open();
        EXPECT_TRUE(focusReturnsTo(form->Edit2));
    }
}

// "Excel" and "csv", as designed, without Qt's list of patterns after them.
TEST_F(MainWindow, FileDialogsNameTheFileTypeByItsCaption)
{
    vcl::setDialogSeam({});
    QStringList shown;
    const std::function<void()> opens[] = {[&] { form->OpenDialog1->Execute(); }, [&] { form->SaveDialog1->Execute(); }};
    for (const auto& open : opens) {
        whenModal([&](QWidget* modal) {
            // This is the object name of the type list inside Qt's own file dialog. If it isn't
            // found, an empty string is recorded and the comparison at the end fails instead of
            // the test crashing.
            auto* types = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            shown << (types ? types->currentText() : QString());
            static_cast<QDialog*>(modal)->reject();
        });
        open();
    }
    EXPECT_EQ(shown, QStringList({"Excel", "csv"}));
}

TEST_F(MainWindow, ExitClosesTheWindowAtOnce)
{
    form->Exit->trigger();
    EXPECT_FALSE(form->isVisible());
    // No message was asked for on the way out, so closing needs no confirmation.
    EXPECT_TRUE(dialogs.messages.empty());
}

// The lookup of the equipment table: exact bytes of the CP932 forms, first row in order.
TEST_F(MainWindow, FindsEquipmentByExactIdFirstRowFirst)
{
    // The IDs land in rows 1 to 7, below the header. The first four differ just in case, a
    // trailing space or full-width letters, so any folding or trimming would return the wrong row.
    loadIds({"ABC-1", "abc-1", "ABC-1 ", "ＡＢＣ－１", "D-1", "D-1", "12"});
    struct Case {
        std::string id;
        int row;
    };
    // A miss is reported as RegisterRows, one past the last equipment row, and not as -1. Callers
    // have to compare against it before using the row.
    const int missing = form->RegisterRows;
    const Case cases[] = {
        {"ABC-1", 1}, {"abc-1", 2}, {"ABC-1 ", 3}, {text::toAnsi(u"ＡＢＣ－１"), 4},
        {"D-1", 5},   {"12", 7},   {"ABC-", missing}, {"", missing}, {" ABC-1", missing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(form->FindEquipmentRow(c.id), c.row) << c.id;

    // Marking goes by row and not by ID, so it can reach the second D-1 in row 6, which the lookup
    // passes over.
    form->MarkLent(6, "S9");
    EXPECT_EQ(cell(form->StringGrid1, 0, 6), "貸");
    EXPECT_EQ(cell(form->StringGrid1, 2, 6), "S9");
    EXPECT_EQ(form->FindEquipmentRow("D-1"), 5); // the duplicate below is never found
    form->MarkReturned(6);
    EXPECT_EQ(cell(form->StringGrid1, 0, 6), "");
    EXPECT_EQ(cell(form->StringGrid1, 2, 6), "");
}

TEST_F(MainWindow, FindsNothingInAHeaderOnlyRegister)
{
    loadIds({});
    // The header counts as a row, so an empty register has one. The 1 returned by both searches
    // below is therefore the value for a miss, not a hit in row 1.
    ASSERT_EQ(form->RegisterRows, 1);
    EXPECT_EQ(form->FindEquipmentRow(text::toAnsi(u"機器番号")), 1);
    EXPECT_EQ(form->FindEquipmentRow(""), 1);
}

} // namespace
