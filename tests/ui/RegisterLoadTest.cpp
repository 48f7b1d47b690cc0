#include "tests/support/FormFixture.h"
#include "tests/support/RegisterWorkbook.h"

#include "platform/shell/ShellApi.h"
#include "platform/text/Cp932.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <fstream>

using namespace testing_support;

namespace {

class RegisterLoad : public FormFixture {
protected:
    std::string makeRegister(const std::string& name, const std::vector<RegisterValue>& values)
    {
        const std::string path = folder.file(name).string();
        writeRegister(path, values);
        return path;
    }
    void load(const std::string& path) { form->LoadRegister(text::toAnsi(QString::fromStdString(path).toStdU16String())); }
    QStringList ids() const
    {
        QStringList texts;
        for (int row = 1; row < form->StringGrid1->RowCount(); ++row)
            texts << cell(form->StringGrid1, 1, row);
        return texts;
    }
    bool allAvailable() const
    {
        for (int row = 1; row < form->StringGrid1->RowCount(); ++row)
            if (!cell(form->StringGrid1, 0, row).isEmpty() || !cell(form->StringGrid1, 2, row).isEmpty())
                return false;
        return true;
    }
    // Drops files on a widget as a file manager does: a URI list of file URLs.
    void drop(QWidget* target, const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint point = target->rect().center();
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        dragAccepted = enter.isAccepted();
        if (!dragAccepted)
            return;
        QDropEvent dropEvent(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropEvent);
        QCoreApplication::processEvents(); // the drop arrives as a posted message
    }

    bool dragAccepted = false;
};

TEST_F(RegisterLoad, AcceptsOnlyTheTwoExtensionsExactly)
{
    struct Case {
        const char* name;
        bool loads;
    };
    const Case cases[] = {
        {"register.xlsx", true}, {"register.xls", true}, {"register.XLSX", false}, {"register.Xls", false},
        {"register.xlsm", false}, {"register.csv", false}, {"register", false}, {"a.xlsx.d/register", false},
        {"register.xlsx ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(folder.file(c.name).parent_path());
        // Every file is a real workbook: only the name decides.
        const std::string path = makeRegister(c.name, numberedRegister(3));
        form->RegisterRows = 0;
        form->PageControl1->SetActivePageIndex(0);
        dialogs.messages.clear();
        load(path);
        if (c.loads) {
            EXPECT_EQ(form->RegisterRows, 4);
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(form->PageControl1->ActivePageIndex(), 2);
        } else {
            EXPECT_EQ(form->RegisterRows, 0);
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Notice);
            EXPECT_EQ(dialogs.messages[0].caption, "Orvane");
            EXPECT_EQ(dialogs.messages[0].text, "Excelファイルを指定してください。");
            EXPECT_EQ(form->PageControl1->ActivePageIndex(), 0);
        }
    }
}

TEST_F(RegisterLoad, FillsTheTableFromColumnA)
{
    load(makeRegister("five.xlsx", {std::string("機器番号"), std::string("PC-01"), 12.0, std::string("ＰＣ－０３"),
                                    std::string("PC-01")}));
    EXPECT_EQ(form->RegisterRows, 5);
    EXPECT_EQ(form->StringGrid1->RowCount(), 5);
    EXPECT_EQ(cell(form->StringGrid1, 0, 0), "状態");
    EXPECT_EQ(cell(form->StringGrid1, 1, 0), "機器番号");
    EXPECT_EQ(cell(form->StringGrid1, 2, 0), "学籍番号");
    EXPECT_EQ(ids(), (QStringList{"PC-01", "12", "ＰＣ－０３", "PC-01"}));
    EXPECT_TRUE(allAvailable());
    EXPECT_FALSE(form->Label1->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());

    load(makeRegister("single.xlsx", {std::string("ID")}));
    EXPECT_EQ(form->RegisterRows, 1);
    EXPECT_EQ(form->StringGrid1->RowCount(), 1);
    EXPECT_EQ(cell(form->StringGrid1, 1, 0), "ID");
}

TEST_F(RegisterLoad, WarnsFromTwelveHundredRowsAndLoadsThemAll)
{
    load(makeRegister("1199.xlsx", numberedRegister(1198)));
    EXPECT_EQ(form->RegisterRows, 1199);
    EXPECT_TRUE(dialogs.messages.empty());

    bool busyShown = false;
    dialogs.whileOpen = [&](const vcl::MessageRequest&) { busyShown = form->Label1->isVisible(); };
    load(makeRegister("1200.xlsx", numberedRegister(1199)));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Confirm);
    EXPECT_EQ(dialogs.messages[0].caption, "確認");
    EXPECT_EQ(dialogs.messages[0].text, "1200台までしか対応していません。");
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(form->RegisterRows, 1200);
    EXPECT_EQ(cell(form->StringGrid1, 1, 1199), "PC-1199");
}

TEST_F(RegisterLoad, AReloadMakesEveryUnitAvailableBeyondRow1200Too)
{
    const std::string path = makeRegister("big.xlsx", numberedRegister(1500));
    load(path);
    for (int row : {1, 1199, 1200, 1400, 1500})
        form->MarkLent(row, "S" + std::to_string(row));
    load(path);
    EXPECT_EQ(form->RegisterRows, 1501);
    EXPECT_TRUE(allAvailable());
    EXPECT_EQ(cell(form->StringGrid1, 1, 1500), "PC-1500");
}

TEST_F(RegisterLoad, AFailedOpenChangesNothing)
{
    load(makeRegister("good.xlsx", numberedRegister(3)));
    form->MarkLent(2, "S2");
    form->PageControl1->SetActivePageIndex(1);
    form->Panel4->SetColor(clRed);

    const std::string corrupt = folder.file("corrupt.xlsx").string();
    std::ofstream(corrupt) << "not a workbook";
    bool changeHandlerRan = false;
    form->PageControl1->OnChange = [&](QObject*) { changeHandlerRan = true; };
    for (const std::string& path : {corrupt, folder.file("missing.xls").string()}) {
        load(path);
        EXPECT_EQ(form->RegisterRows, 4);
        EXPECT_EQ(ids(), (QStringList{"PC-1", "PC-2", "PC-3"}));
        EXPECT_EQ(cell(form->StringGrid1, 0, 2), "貸");
        EXPECT_EQ(cell(form->StringGrid1, 2, 2), "S2");
        EXPECT_EQ(form->PageControl1->ActivePageIndex(), 2);
        EXPECT_FALSE(form->Label1->isVisible());
    }
    EXPECT_FALSE(changeHandlerRan);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(form->Panel4->Color(), clRed);
}

TEST_F(RegisterLoad, OpensThroughTheOpenDialog)
{
    const std::string path = makeRegister("dialog.xlsx", numberedRegister(2));
    form->Open->trigger(); // cancelled
    EXPECT_EQ(form->RegisterRows, 0);
    dialogs.fileAnswers.push_back(QString::fromStdString(path));
    form->Open->trigger();
    EXPECT_EQ(form->RegisterRows, 3);
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[1].kind, vcl::FileDialogKind::Open);
    EXPECT_EQ(dialogs.fileRequests[1].filter, "Excel (*.xlsx *.xls)");
}

TEST_F(RegisterLoad, LoadsTheFirstFileDroppedOnTheEquipmentGrid)
{
    const std::string first = makeRegister("first.xlsx", numberedRegister(2, "A"));
    const std::string second = makeRegister("second.xlsx", numberedRegister(5, "B"));
    form->PageControl1->SetActivePageIndex(2);
    drop(form->StringGrid1->viewport(), {QUrl::fromLocalFile(QString::fromStdString(first)),
                                         QUrl::fromLocalFile(QString::fromStdString(second)),
                                         QUrl::fromLocalFile("/tmp/third.xlsx")});
    ASSERT_TRUE(dragAccepted);
    EXPECT_EQ(form->RegisterRows, 3);
    EXPECT_EQ(ids(), (QStringList{"A-1", "A-2"}));
    EXPECT_EQ(std::u16string(form->DropPath), QString::fromStdString(first).toStdU16String());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RegisterLoad, IgnoresDropsElsewhereAndOfRemoteFiles)
{
    const std::string path = makeRegister("r.xlsx", numberedRegister(2));
    EXPECT_FALSE(form->Client()->acceptDrops());
    EXPECT_FALSE(form->StringGrid3->viewport()->acceptDrops());
    drop(form->StringGrid1->viewport(), {QUrl("https://example.org/r.xlsx")});
    EXPECT_FALSE(dragAccepted);

    // A real drop on another window that takes files reaches the filter, which leaves it alone.
    QWidget elsewhere;
    DragAcceptFiles(&elsewhere, TRUE);
    drop(&elsewhere, {QUrl::fromLocalFile(QString::fromStdString(path))});
    ASSERT_TRUE(dragAccepted);
    EXPECT_EQ(form->RegisterRows, 0);
    EXPECT_EQ(ids(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(cell(form->StringGrid1, 1, 0), "機器ID");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RegisterLoad, CutsADroppedPathAt259Characters)
{
    const std::string folders = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(60, 'f');
    std::filesystem::create_directories(folder.file(folders));
    const std::string path = makeRegister(folders + "/register.xlsx", numberedRegister(1));
    ASSERT_GT(path.size(), 259u);
    drop(form->StringGrid1->viewport(), {QUrl::fromLocalFile(QString::fromStdString(path))});
    EXPECT_EQ(std::u16string(form->DropPath), QString::fromStdString(path).left(259).toStdU16String());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Excelファイルを指定してください。");
    EXPECT_EQ(form->RegisterRows, 0);
}

} // namespace
