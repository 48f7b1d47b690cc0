/*
 * Drives a form that shows an equipment register and checks what the user is left with when a load
 * succeeds, is refused or breaks off. The fixture writes workbooks into a folder, and the tests
 * hand them to the form by a direct call, a simulated drop, the open dialog or the command line,
 * then read the table back. Message boxes and file dialogs end up in a recorder, which keeps the
 * requests and can run a callback while a box is open. One way of counting runs through the
 * expectations: the heading in row 0 counts as a row, so three units make RegisterRows 4.
 */
#include "tests/support/FormFixture.h"
#include "tests/support/RegisterWorkbook.h"

#include "app/CommandLine.h"
#include "app/Startup.h"
#include "platform/shell/ShellApi.h"
#include "tests/excel/FakeExcel.h"
#include "tests/support/Files.h"
#include "tests/support/xls/BiffStream.h"
#include "tests/support/xls/CompoundFileWriter.h"
#include "tests/support/xls/XlsBook.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <unistd.h>

#include <fstream>
#include <functional>

using namespace testing_support;

namespace {

class RegisterLoad : public FormFixture {
protected:
    // The values go down the sheet from its first row, so the first one becomes the table heading
    // and the rest become units.
    std::string makeRegister(const std::string& name, const std::vector<RegisterValue>& values)
    {
        const std::string path = folder.file(name).string();
        writeRegister(path, values);
        return path;
    }
    void load(const std::string& path) { form->LoadRegister(QString::fromStdString(path).toStdU16String()); }
    // Starts at row 1 to leave out the heading. Blank cells stay in the list as empty strings, so
    // its length is the number of rows below the heading.
    QStringList ids() const
    {
        QStringList texts;
        for (int row = 1; row < form->StringGrid1->RowCount(); ++row)
            texts << cell(form->StringGrid1, 1, row);
        return texts;
    }
    // A unit counts as available when both its state (column 0) and its borrower (column 2) are
    // blank. A table with no rows below the heading gives true, so callers check the row count as
    // well.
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
        // The enter event goes first because its answer decides whether a drop follows. A refused
        // drag ends here, and the target never sees a drop event.
        QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        dragAccepted = enter.isAccepted();
        if (!dragAccepted)
            return;
        QDropEvent dropEvent(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropEvent);
        QCoreApplication::processEvents(); // the drop arrives as a posted message
    }

    // Holds the answer to the latest enter event only. It says that the widget took the drag, not
    // that a register was loaded.
    bool dragAccepted = false;
};

// Case matters and so does a trailing space. In "a.xlsx.d/register" the extension sits in the
// folder name, which does not count.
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
        // Needed for "a.xlsx.d/register", whose folder does not exist yet. For the other names the
        // parent is the test folder itself.
        std::filesystem::create_directories(folder.file(c.name).parent_path());
        // Every file is a real workbook: only the name decides.
        const std::string path = makeRegister(c.name, numberedRegister(3));
        // Back to zero, so that the 4 rows of an earlier accepted case cannot pass for the result
        // of this one. The page is reset for the same reason, since an accepted load switches to
        // page 2.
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
            // Fatal on purpose: the lines below index the first message, which must exist.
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
    // The number 12.0 appears as "12" without decimals, full-width characters are not converted,
    // and the repeated PC-01 keeps a row of its own.
    EXPECT_EQ(ids(), (QStringList{"PC-01", "12", "ＰＣ－０３", "PC-01"}));
    EXPECT_TRUE(allAvailable());
    EXPECT_FALSE(form->Label1->isVisible());
    EXPECT_TRUE(dialogs.messages.empty());

    // A sheet with a heading alone is a valid register without units. The second load must also
    // shrink the table from five rows to one.
    load(makeRegister("single.xlsx", {std::string("ID")}));
    EXPECT_EQ(form->RegisterRows, 1);
    EXPECT_EQ(form->StringGrid1->RowCount(), 1);
    EXPECT_EQ(cell(form->StringGrid1, 1, 0), "ID");
}

TEST_F(RegisterLoad, WarnsFromTwelveHundredRowsAndLoadsThemAll)
{
    // 1198 units and the heading make 1199 rows, the largest register that loads without a
    // message.
    load(makeRegister("1199.xlsx", numberedRegister(1198)));
    EXPECT_EQ(form->RegisterRows, 1199);
    EXPECT_TRUE(dialogs.messages.empty());

    bool busyShown = false;
    // The label can only be sampled from inside the box, while the load is still waiting for the
    // answer.
    dialogs.whileOpen = [&](const vcl::MessageRequest&) { busyShown = form->Label1->isVisible(); };
    load(makeRegister("1200.xlsx", numberedRegister(1199)));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Confirm);
    EXPECT_EQ(dialogs.messages[0].caption, "確認");
    EXPECT_EQ(dialogs.messages[0].text, "1200台までしか対応していません。");
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(form->RegisterRows, 1200);
    // Row 1199 is the last of the 1200 rows, which shows that the message does not cut the
    // register short.
    EXPECT_EQ(cell(form->StringGrid1, 1, 1199), "PC-1199");
}

TEST_F(RegisterLoad, AReloadMakesEveryUnitAvailableBeyondRow1200Too)
{
    const std::string path = makeRegister("big.xlsx", numberedRegister(1500));
    load(path);
    // The marks lie on both sides of row 1200 and on the last row, so a reload that clears only
    // part of the table leaves at least one of them standing.
    for (int row : {1, 1199, 1200, 1400, 1500})
        form->MarkLent(row, "S" + std::to_string(row));
    load(path);
    EXPECT_EQ(form->RegisterRows, 1501);
    EXPECT_TRUE(allAvailable());
    EXPECT_EQ(cell(form->StringGrid1, 1, 1500), "PC-1500");
}

// The text of the box a failed open shows.
QString openFailure(const QString& fileName, const QString& reason)
{
    return QStringLiteral("機器情報を読み込めませんでした。\n") + fileName + QLatin1Char('\n') + reason;
}

// A .xls saved with a password: RC4 encryption whose verifier no default password matches.
std::vector<std::uint8_t> passwordProtectedXls()
{
    using namespace testing_support::xls;
    Bytes filePass;
    filePass.u16(1).u16(1).u16(1); // RC4, version 1.1
    // The cast keeps the low byte: i = 7 gives 270, stored as 14. The pattern is fixed, so each
    // run builds the same file.
    for (int i = 0; i < 48; ++i)   // salt, verifier and its hash
        filePass.u8(static_cast<std::uint8_t>(i * 37 + 11));
    BiffStream stream;
    stream.add(0x0809, Bytes().u16(0x0600).u16(0x0005).u32(0).u32(0).u32(6));
    stream.add(0x002F, filePass);
    stream.add(0x000A);
    return compoundFile({{"Workbook", stream.bytes()}});
}

TEST_F(RegisterLoad, AFailedOpenSaysWhyAndChangesNothing)
{
    using namespace testing_support::xls;
    // Builds the state that each failed open below must leave alone: 4 rows, unit 2 lent to S2 and
    // a red panel. Page 1 is chosen so that a move to page 2 can be noticed.
    load(makeRegister("good.xlsx", numberedRegister(3)));
    form->MarkLent(2, "S2");
    form->PageControl1->SetActivePageIndex(1);
    form->Panel4->SetColor(clRed);
    // Read before the cases run, because "cut.xlsx" is made from the first half of these bytes. A
    // zip archive keeps its directory at the end, so that half has lost it.
    const std::string whole = readFile(folder.file("good.xlsx"));

    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make; // none: the file is missing
        QString reason;                                         // empty: the reader's own text
    };
    const Case cases[] = {
        {"missing.xls", nullptr, "ファイルが見つかりません。"},
        {"notes.xlsx", [](const auto& path) { writeFile(path, "not a workbook"); }, "Excel のブックではありません。"},
        {"empty.xls", [](const auto& path) { writeFile(path, ""); }, "Excel のブックではありません。"},
        {"folder.xlsx", [](const auto& path) { std::filesystem::create_directory(path); },
         "Excel のブックではありません。"},
        {"cut.xlsx", [&](const auto& path) { writeFile(path, whole.substr(0, whole.size() / 2)); },
         "ファイルが壊れています。"},
        {"cut.xls",
         [](const auto& path) {
             XlsBook book;
             book.addSheet(u"Register").set(1, 1, u"ID");
             std::vector<std::uint8_t> bytes = book.fileBytes();
             // A compound file starts with a 512-byte header, so 700 bytes keep the header and 188
             // bytes of what follows. It can still be recognised as a workbook, hence a different
             // reason from that of "notes.xlsx".
             bytes.resize(700);
             xls::writeFile(path, bytes);
         },
         "ファイルが壊れています。"},
        {"locked.xls", [](const auto& path) { xls::writeFile(path, passwordProtectedXls()); },
         "パスワードで保護されています。"},
        {"chart.xls",
         [](const auto& path) {
             XlsBook book;
             book.addSheet(u"Data").set(1, 1, u"ID");
             book.addChart(u"Chart");
             // Makes the chart the active tab. The Data sheet has a usable column A, but the load
             // goes by the active tab and must not fall back on another sheet.
             book.setActiveTab(1);
             book.save(path);
         },
         {}},
    };
    bool changeHandlerRan = false;
    // Takes the place of any handler the form had, and stays for all the cases.
    form->PageControl1->OnChange = [&](QObject*) { changeHandlerRan = true; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder.file(c.name);
        if (c.make)
            c.make(path);
        dialogs.messages.clear();
        // Starts as true, so the check below passes only if the box really opened with the label
        // already hidden.
        bool busyShownWithBox = true;
        // Set anew in each round because it refers to a variable that lives only for that round.
        dialogs.whileOpen = [&](const vcl::MessageRequest&) { busyShownWithBox = form->Label1->isVisible(); };
        load(path.string());

        ASSERT_EQ(dialogs.messages.size(), 1u);
        const vcl::MessageRequest& box = dialogs.messages[0];
        EXPECT_EQ(box.kind, vcl::MessageKind::Confirm);
        EXPECT_EQ(box.caption, "確認");
        if (c.reason.isEmpty()) {
            EXPECT_TRUE(box.text.startsWith(openFailure(c.name, {}))) << box.text.toStdString();
            EXPECT_TRUE(box.text.endsWith("is not a worksheet.")) << box.text.toStdString();
        } else {
            EXPECT_EQ(box.text, openFailure(c.name, c.reason));
        }
        EXPECT_FALSE(busyShownWithBox);
        EXPECT_EQ(form->RegisterRows, 4);
        EXPECT_EQ(ids(), (QStringList{"PC-1", "PC-2", "PC-3"}));
        EXPECT_EQ(cell(form->StringGrid1, 0, 2), "貸");
        EXPECT_EQ(cell(form->StringGrid1, 2, 2), "S2");
        // The page is the one thing that does move: from 1 to 2 in the first case, even though the
        // open fails. The move must not run OnChange, which is checked after the loop.
        EXPECT_EQ(form->PageControl1->ActivePageIndex(), 2);
        EXPECT_FALSE(form->Label1->isVisible());
    }
    EXPECT_FALSE(changeHandlerRan);
    EXPECT_EQ(form->Panel4->Color(), clRed);
}

TEST_F(RegisterLoad, AFileThisUserMayNotReadSaysSo)
{
    if (::geteuid() == 0) {
        // Root reads every file: only an unprivileged user meets the refusal, so this test
        // runs again as nobody.
        const QString runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
        if (runuser.isEmpty())
            GTEST_SKIP() << "runs as root, and without runuser it cannot drop to an unprivileged user";
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR")); // root's, which nobody may not use
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test program with a filter for this one test. The child is not root, so
        // it passes over this branch and does the real check below.
        child.start(runuser, {"-u", "nobody", "--", QCoreApplication::applicationFilePath(),
                              "--gtest_filter=RegisterLoad.AFileThisUserMayNotReadSaysSo"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // The exit code is not enough: a run that skips the test or matches none also ends with 0.
        // Only this line proves that the test ran and passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    const std::string path = makeRegister("register.xlsx", numberedRegister(2));
    // Takes the read right from the owner too. The file stays in place, so the message must name
    // the permission and not a missing file.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    load(path);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, openFailure("register.xlsx", "このユーザーにはファイルを読む権限がありません。"));
    EXPECT_EQ(form->RegisterRows, 0);
}

// A load that an exception breaks off (out of memory, say) reaches the standard error box and
// leaves no half-read register behind: the desks then refuse to work until the next load.
TEST_F(RegisterLoad, ALoadBrokenOffByAnExceptionLeavesAConsistentState)
{
    load(makeRegister("good.xlsx", numberedRegister(3)));
    form->MarkLent(2, "S2");
    // Created after the good register is loaded, so that one comes from a real workbook. From here
    // on the fake answers with 50 rows that all read PC-X.
    fake_excel::Server server;
    server.rowsCount = std::int32_t{50};
    server.cellValue = std::u16string(u"PC-X");
    // No file is written under this name. The fake stands in for the reader, and the form needs
    // only an accepted extension.
    const std::string path = folder.file("any.xlsx").string();

    // Before the old table was touched: it stands.
    server.outOfMemory = fake_excel::OutOfMemory{"books", u"Open"};
    // Called directly, so the exception comes out of the load itself. The failure hits the opening
    // of the workbook, before any row is replaced.
    EXPECT_THROW(load(path), std::bad_alloc);
    EXPECT_EQ(form->RegisterRows, 4);
    EXPECT_EQ(ids(), (QStringList{"PC-1", "PC-2", "PC-3"}));
    EXPECT_EQ(cell(form->StringGrid1, 0, 2), "貸");
    EXPECT_FALSE(form->Label1->isVisible());
    // The objects handed out by the fake must be released on the way out of the exception too.
    EXPECT_EQ(server.liveObjects, 0);

    // Half way through the fill, dropped as an operator does: the loop reports it.
    server.outOfMemory = fake_excel::OutOfMemory{"cell", u"Value", 10};
    // Restarts the count of calls, so that those made before the first failure do not shift the
    // point of the second. The limit of 10 lies well below the 50 rows, so the table is partly
    // filled by then.
    server.outOfMemoryCalls = 0;
    form->PageControl1->SetActivePageIndex(2);
    drop(form->StringGrid1->viewport(), {QUrl::fromLocalFile(QString::fromStdString(path))});
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Error);
    // Unlike the first failure, the old register is gone by now. Zero rows and a table cut down to
    // its heading row keep the two counts from suggesting units that were never fully read.
    EXPECT_EQ(form->RegisterRows, 0);
    EXPECT_EQ(form->StringGrid1->RowCount(), 1);
    EXPECT_FALSE(form->Label1->isVisible());
    EXPECT_EQ(form->PageControl1->ActivePageIndex(), 2);
    EXPECT_EQ(server.liveObjects, 0);
}

TEST_F(RegisterLoad, OpensThroughTheOpenDialog)
{
    const std::string path = makeRegister("dialog.xlsx", numberedRegister(2));
    // No answer is queued yet, and the dialog then behaves as if cancelled. The request is still
    // recorded, which is why two are expected below.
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
    // Only the first file counts. The third does not exist, so trying to open it would bring up a
    // message, and none is expected.
    drop(form->StringGrid1->viewport(), {QUrl::fromLocalFile(QString::fromStdString(first)),
                                         QUrl::fromLocalFile(QString::fromStdString(second)),
                                         QUrl::fromLocalFile("/tmp/third.xlsx")});
    ASSERT_TRUE(dragAccepted);
    EXPECT_EQ(form->RegisterRows, 3);
    EXPECT_EQ(ids(), (QStringList{"A-1", "A-2"}));
    EXPECT_EQ(form->DropPath, QString::fromStdString(first).toStdU16String());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(RegisterLoad, IgnoresDropsElsewhereAndOfRemoteFiles)
{
    const std::string path = makeRegister("r.xlsx", numberedRegister(2));
    EXPECT_FALSE(form->Client()->acceptDrops());
    EXPECT_FALSE(form->StringGrid3->viewport()->acceptDrops());
    // Refused at the enter event already, so no drop is sent. The local file below gets further
    // and must be ignored at the drop itself.
    drop(form->StringGrid1->viewport(), {QUrl("https://example.org/r.xlsx")});
    EXPECT_FALSE(dragAccepted);

    // A real drop on another window that takes files reaches the filter, which leaves it alone.
    QWidget elsewhere;
    DragAcceptFiles(&elsewhere, TRUE);
    drop(&elsewhere, {QUrl::fromLocalFile(QString::fromStdString(path))});
    ASSERT_TRUE(dragAccepted);
    EXPECT_EQ(form->RegisterRows, 0);
    // The table of a form that has loaded nothing: four blank rows under its initial heading. A
    // load would have replaced both.
    EXPECT_EQ(ids(), (QStringList{"", "", "", ""}));
    EXPECT_EQ(cell(form->StringGrid1, 1, 0), "機器ID");
    EXPECT_TRUE(dialogs.messages.empty());
}

// Folder names a desktop commonly has, and a path longer than the original platform's limit:
// each reaches the reader in full by the menu, a drop and the command line.
TEST_F(RegisterLoad, LoadsAnyPathByMenuDropAndCommandLine)
{
    std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
    // Fills the path up to exactly 300 characters. The two long folders with their slashes take
    // 242, the slash before them 1 and "/register.xlsx" 14, so a test folder of 20 characters gets
    // 43 - 20 = 23 times 'f'. The test folder's path must stay shorter than 43 characters, as the
    // subtraction is unsigned. Splitting the length over several folders keeps each name within
    // the 255 bytes that common file systems allow.
    deep += std::string(300 - (folder.path().string() + "/" + deep + "/register.xlsx").size(), 'f') + "/register.xlsx";
    const std::string relativePaths[] = {"Café 한국어/機器 😀.xlsx", deep};

    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> routes = {
        {"menu",
         [&](const QString& path) {
             dialogs.fileAnswers.push_back(path);
             form->Open->trigger();
         }},
        {"drop", [&](const QString& path) { drop(form->StringGrid1->viewport(), {QUrl::fromLocalFile(path)}); }},
        {"command line",
         [&](const QString& path) {
             // As the program is started in the working folder with the path as given.
             startup::OpenHandedFile(
                 startup::ParseCommandLine({"orvane", QDir(QString::fromStdString(folder.path().string())).relativeFilePath(path)})
                     ->file);
         }},
    };
    for (const std::string& relative : relativePaths) {
        std::filesystem::create_directories(folder.file(relative).parent_path());
        const std::string path = makeRegister(relative, numberedRegister(3));
        if (relative == deep) {
            ASSERT_EQ(path.size(), 300u);
        }
        for (const auto& [route, open] : routes) {
            // The brackets make the right-hand side a std::string first; two plain character
            // pointers cannot be added.
            SCOPED_TRACE(route + (": " + path));
            // The routes load the same file, so the table already holds the expected units from
            // the second route on. The cleared count is what shows that this route loaded it
            // again.
            form->RegisterRows = 0;
            form->PageControl1->SetActivePageIndex(2);
            open(QString::fromStdString(path));
            EXPECT_EQ(form->RegisterRows, 4);
            EXPECT_EQ(ids(), (QStringList{"PC-1", "PC-2", "PC-3"}));
            EXPECT_TRUE(dialogs.messages.empty()) << (dialogs.messages.empty() ? "" : dialogs.messages[0].text.toStdString());
            if (std::string(route) != "menu") {
                // The command line is given a relative path, yet the full one is expected here, so
                // that route has to resolve it on the way.
                EXPECT_EQ(form->DropPath, QString::fromStdString(path).toStdU16String());
            }
        }
    }
}

} // namespace
