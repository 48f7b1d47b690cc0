/*
 * Drives the form's equipment grid, history grid and Save action with synthetic mouse events,
 * direct calls and prepared dialog answers, then checks pixels, cell texts and file bytes. A table
 * usually comes from loadIds and gets its holders from MarkLent; releasing the mouse over a header
 * cell sorts it, and the result is read back from the grid or from the saved file. A save takes
 * its path from dialogs.fileAnswers, so the answer has to be queued before the save starts; with
 * none queued the save counts as cancelled. Boxes and file requests collect in dialogs.messages
 * and dialogs.fileRequests.
 */
#include "tests/support/FormFixture.h"
#include "tests/support/Files.h"

#include "platform/sysutils/Exception.h"
#include "platform/vcl/Ansi.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using testing_support::FormFixture;

using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Takes ints because a braced list of chars would reject values above 0x7F, such as 0x8F, where
// char is signed. The cast keeps the bit pattern.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

class Views : public FormFixture {
protected:
    // A fixed size keeps the layout the pixel checks measure independent of the form's own default
    // size.
    Views() { form->resize(800, 600); }

    // Starts at row 1, since row 0 is the header; a table with only a header gives an empty list.
    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 1; row < form->StringGrid1->RowCount(); ++row)
            texts << cell(form->StringGrid1, col, row);
        return texts;
    }
    // Releases a mouse button over the point of the equipment grid's client area.
    void releaseAt(QPoint point, Qt::MouseButton button = Qt::LeftButton)
    {
        // Sends a release with no press before it, so a test using this alone shows what the
        // release does by itself.
        QTest::mouseRelease(form->StringGrid1->viewport(), button, {}, point);
    }
    QPoint headerOf(int col) const { return form->StringGrid1->CellRect(col, 0).center(); }
    void save() { form->SaveClick(form->Save); }

    // Brings the grid's page to the front before grabbing it: page 2 for the equipment grid, page
    // 3 for any other. The page stays in front afterwards.
    QImage grabGrid(TStringGrid* grid)
    {
        form->PageControl1->SetActivePageIndex(grid == form->StringGrid1 ? 2 : 3);
        return grid->viewport()->grab().toImage();
    }
};

// The columns of ink (pixels darker than the background) inside a rectangle.
std::pair<int, int> inkSpan(const QImage& image, const QRect& rect)
{
    // -1 stands for no ink, so a blank rectangle gives {-1, -1}. Callers that compute margins have
    // to rule that out first.
    int first = -1, last = -1;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 160) {
                // first is set once, while last moves on with each inked column. Ink at x = 12, 13
                // and 20 gives {12, 20}: gaps between letters do not matter. One dark pixel
                // settles a column, hence the break.
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

TEST_F(Views, DrawsEveryCellInOnePlainLook)
{
    // Each row has its own job: row 1 is lent, so its status cell has ink to measure; row 2 holds
    // the ampersand; row 3 overflows its column.
    loadIds({"PC-01", "A&B", "A very long equipment identifier that does not fit in its column at all, not even close"});
    form->MarkLent(1, "S1");
    TStringGrid* grid = form->StringGrid1;
    QImage image = grabGrid(grid);
    if (const char* shots = std::getenv("ORVANE_SCREENSHOTS"))
        image.save(QString(shots) + "/equipment-grid.png");
    // CellRect counts in logical pixels, the image in device pixels. At a ratio of 2 a cell
    // starting at x = 100 would start at pixel 200, and the samples below would hit the wrong
    // places.
    const qreal ratio = image.devicePixelRatio();
    ASSERT_EQ(ratio, 1.0);

    // Header and status column centred; IDs flush left against the cell edge.
    for (const auto& [col, row] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{0, 0}}) {
        const QRect rect = grid->CellRect(col, row);
        const auto [first, last] = inkSpan(image, rect);
        ASSERT_GE(first, 0);
        // Compares the left margin with the right one: 20 and 22 pixels pass as centred, 20 and 23
        // do not.
        EXPECT_LE(std::abs((first - rect.left()) - (rect.right() - last)), 2) << col << "," << row;
    }
    const QRect id = grid->CellRect(1, 1);
    EXPECT_LE(inkSpan(image, id).first - id.left(), 2);
    // A long ID is cut at its cell's edge.
    const QRect longId = grid->CellRect(1, 3);
    // The ink has to come within 3 pixels of the right edge, which proves the text really was too
    // long. The white sample in the next cell then shows that it did not spill over.
    EXPECT_GE(inkSpan(image, longId).second, longId.right() - 3);
    EXPECT_EQ(image.pixelColor(grid->CellRect(2, 3).topLeft() + QPoint(2, 2)), QColor(Qt::white));

    // The header row has the background of the rows below.
    EXPECT_EQ(image.pixelColor(grid->CellRect(2, 0).topLeft() + QPoint(1, 1)), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(grid->CellRect(2, 2).topLeft() + QPoint(1, 1)), QColor(Qt::white));

    // "&" is drawn as it is: the cell looks like the text drawn without accelerator handling, in
    // the default face at 10 points on this display.
    const QRect amp = grid->CellRect(1, 2);
    QImage expected(amp.size(), QImage::Format_ARGB32);
    // A new QImage has undefined contents, so the background must be filled before drawing.
    expected.fill(Qt::white);
    {
        QFont font;
        // Points to pixels: at 96 dpi, 10 * 96 / 72 = 13.33, rounded to 13.
        font.setPixelSize(qRound(10 * grid->logicalDpiY() / 72.0));
        // The inner block ends the painter before the image is compared.
        QPainter painter(&expected);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(0, 0), amp.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, "A&B");
    }
    // QImage compares images of different formats as unequal, so the grabbed part is converted
    // first.
    EXPECT_EQ(image.copy(amp).convertToFormat(QImage::Format_ARGB32), expected);

    // Selecting a cell changes nothing on screen.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, 1).center());
    // With the focus on the grid, a focus frame would show up in the second grab as well as a
    // selection colour. Row() confirms that the click did select the cell.
    grid->setFocus();
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(grabGrid(grid), image);
}

TEST_F(Views, DrawsTheHistoryGridAlike)
{
    loadIds({"PC-01"});
    form->RecordHistory("PC-01", "return");
    const QImage image = grabGrid(form->StringGrid3);
    // In this grid the centred column is 0, the equipment, and the flush-left one is 1.
    const QRect equipment = form->StringGrid3->CellRect(0, 1);
    const auto [first, last] = inkSpan(image, equipment);
    EXPECT_LE(std::abs((first - equipment.left()) - (equipment.right() - last)), 2);
    const QRect second = form->StringGrid3->CellRect(1, 1);
    EXPECT_LE(inkSpan(image, second).first - second.left(), 2);
}

TEST_F(Views, SortsByTheReleasedHeaderColumn)
{
    struct Case {
        const char* name;
        std::vector<QString> ids;
        std::vector<int> lent;   // rows lent before the sort, to S<row>
        std::vector<int> clicks; // header columns released over, in order
        QStringList idsAfter;
    };
    // In the status case D-4 and B-2 are lent; an empty status sorts before 貸, giving C-3, A-1,
    // then D-4, B-2. In the two-click case the ID sort gives A-1, B-1, C-1, D-1; the student sort
    // then puts the empty holders A-1 and D-1 first, followed by C-1 (S1) and B-1 (S3).
    const Case cases[] = {
        {"by ID, code units not numbers", {"A-2", "A-10", "A-1"}, {}, {1}, {"A-1", "A-10", "A-2"}},
        {"by status: available first, each group in order", {"D-4", "C-3", "B-2", "A-1"}, {1, 3}, {0},
         {"C-3", "A-1", "D-4", "B-2"}},
        {"by ID, then by student", {"C-1", "A-1", "B-1", "D-1"}, {1, 3}, {1, 2}, {"A-1", "D-1", "C-1", "B-1"}},
        {"kana before kanji, full-width last", {"漢-1", "カ-1", "か-1", "Ａ-1", "a-1", "A-1", " -1"}, {}, {1},
         {" -1", "A-1", "a-1", "か-1", "カ-1", "漢-1", "Ａ-1"}},
        {"twice changes nothing", {"B-1", "A-1"}, {}, {1, 1}, {"A-1", "B-1"}},
        {"one unit", {"A-1"}, {}, {1}, {"A-1"}},
        {"header only", {}, {}, {1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadIds(c.ids);
        for (int row : c.lent)
            form->MarkLent(row, "S" + std::to_string(row));
        for (int col : c.clicks)
            releaseAt(headerOf(col));
        EXPECT_EQ(column(1), c.idsAfter);
        // Every unit keeps its state and holder.
        for (int row = 1; row < form->StringGrid1->RowCount(); ++row) {
            // Finds the row the unit had before the sort, from its place in c.ids. The holder was
            // named after that row, so C-1 from index 0 must still show S1. This needs the IDs
            // within a case to be unique.
            const int original = static_cast<int>(std::find(c.ids.begin(), c.ids.end(), cell(form->StringGrid1, 1, row)) -
                                                  c.ids.begin()) + 1;
            const bool wasLent = std::find(c.lent.begin(), c.lent.end(), original) != c.lent.end();
            EXPECT_EQ(cell(form->StringGrid1, 0, row), wasLent ? "貸" : "");
            EXPECT_EQ(cell(form->StringGrid1, 2, row), wasLent ? QString("S%1").arg(original) : "");
        }
    }
}

TEST_F(Views, SortsOnlyForAReleaseOverAHeaderCell)
{
    loadIds({"B-1", "A-1"});
    const QRect last = form->StringGrid1->CellRect(2, 0);
    releaseAt(form->StringGrid1->CellRect(1, 1).center());           // a unit row
    releaseAt(QPoint(last.right() + 10, last.center().y()));           // right of the last column
    releaseAt(QPoint(10, form->StringGrid1->CellRect(1, 2).bottom() + 40)); // below the last row
    EXPECT_EQ(column(1), (QStringList{"B-1", "A-1"}));
    // The right button sorts just as the left one does.
    releaseAt(headerOf(1), Qt::RightButton);
    EXPECT_EQ(column(1), (QStringList{"A-1", "B-1"}));

    // A press in a unit row and the release over the header sorts too.
    loadIds({"B-1", "A-1"});
    // Where the button went down does not count, only where it is released.
    QTest::mousePress(form->StringGrid1->viewport(), Qt::LeftButton, {}, form->StringGrid1->CellRect(1, 2).center());
    releaseAt(headerOf(1));
    EXPECT_EQ(column(1), (QStringList{"A-1", "B-1"}));
}

TEST_F(Views, SortBeforeALoadChangesNothingAndLookupFollowsTheNewOrder)
{
    // The empty rows are equal in the clicked column: markers in the others, in falling order,
    // show that none of them moves.
    for (int row = 1; row <= 4; ++row) {
        // Rows 1 to 4 get 4, 3, 2, 1, while column 1 stays empty.
        form->StringGrid1->SetCells(0, row, QString::number(5 - row));
        form->StringGrid1->SetCells(2, row, QString::number(5 - row));
    }
    releaseAt(headerOf(1));
    EXPECT_EQ(column(1), (QStringList{"", "", "", ""}));
    EXPECT_EQ(column(0), (QStringList{"4", "3", "2", "1"}));
    EXPECT_EQ(column(2), (QStringList{"4", "3", "2", "1"}));
    EXPECT_EQ(cell(form->StringGrid1, 1, 0), "機器ID");

    // X-1 stands twice, in rows 2 and 4, and the lookup must give the upper one.
    loadIds({"B-1", "X-1", "A-1", "X-1"});
    form->MarkLent(4, "S4");
    releaseAt(headerOf(0)); // the lent X-1 moves to the end; the other X-1 now comes first
    EXPECT_EQ(form->FindEquipmentRow("X-1"), 2);
    releaseAt(headerOf(2)); // S4 last, the available ones in their order
    EXPECT_EQ(form->FindEquipmentRow("X-1"), 2);
    EXPECT_EQ(cell(form->StringGrid1, 2, 4), "S4");
    EXPECT_EQ(form->FindEquipmentRow("A-1"), 3);
}

// The order must be exactly the one the exchange sort below gives.
TEST_F(Views, SortMatchesAStableBubbleSortOnRandomTables)
{
    // The fixed seed makes the same tables on every run, so a failing round can be repeated.
    QRandomGenerator random(20261215);
    // Empty and short texts make equal keys frequent, which puts stability to the test. The emoji
    // is a surrogate pair starting with 0xD83D: it sorts before the full-width Ａ (0xFF21) by code
    // unit, but after it by code point.
    const QStringList alphabet{"", "A", "a", "-", "1", "貸", "カ", "Ａ", "A-1", "A-10", "A-2", "\U0001F600"};
    for (int round = 0; round < 40; ++round) {
        // The upper bound is exclusive: 0 to 39 units, so an empty table can occur too.
        const int units = random.bounded(0, 40);
        std::vector<std::array<QString, 3>> rows(units);
        for (auto& row : rows)
            for (QString& text : row)
                text = alphabet[random.bounded(alphabet.size())] + alphabet[random.bounded(alphabet.size())];
        TStringGrid* grid = form->StringGrid1;
        grid->SetRowCount(units + 1);
        for (int r = 0; r < units; ++r)
            for (int c = 0; c < 3; ++c)
                grid->SetCells(c, r + 1, rows[r][c]);
        // The cells are set directly instead of through a load, so the row count is set by hand;
        // it includes the header.
        form->RegisterRows = units + 1;
        const int k = random.bounded(3);

        std::vector<std::array<QString, 3>> expected = rows;
        const int n = units + 1;
        // i and c are grid rows, whose first unit is row 1, so row c is expected[c - 1]. With 3
        // units n is 4: the first pass compares rows 2 and 3, then 1 and 2, lifting the smallest
        // to the top; the second compares rows 2 and 3 again. Only a strictly greater text is
        // swapped, so equal ones keep their order.
        for (int i = 1; i < n - 1; ++i)
            for (int c = n - 1; c >= i + 1; --c) {
                const QString& above = expected[c - 2][k];
                const QString& below = expected[c - 1][k];
                if (vcl::utf16Of(above) > vcl::utf16Of(below))
                    std::swap(expected[c - 2], expected[c - 1]);
            }
        releaseAt(headerOf(k));
        // Comparing all three columns shows that rows move whole, not just the sorted column.
        for (int r = 0; r < units; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(cell(grid, c, r + 1), expected[r][c]) << "round " << round << " row " << r;
    }
}

TEST_F(Views, SavesTheWorkedExampleByteForByte)
{
    loadIds({"PC-01", "PC-02", "PC-03 A", "PC-04,5"});
    form->MarkLent(1, "S1001");
    form->MarkLent(4, "S1002");
    const auto path = folder.file("status.csv");
    dialogs.fileAnswers.push_back(QString::fromStdString(path.string()));
    save();
    // Written as numbers, so the check does not lean on text::toAnsi, which builds the expected
    // text in the tests below.
    const std::string expected =
        bytes({0x8F, 0xF3, 0x91, 0xD4, 0x2C, 0x8B, 0x40, 0x8A, 0xED, 0x94, 0xD4, 0x8D, 0x86, 0x2C, 0x8A, 0x77, 0x90,
               0xD0, 0x94, 0xD4, 0x8D, 0x86, 0x0D, 0x0A, 0x91, 0xDD, 0x2C, 0x50, 0x43, 0x2D, 0x30, 0x31, 0x2C, 0x53,
               0x31, 0x30, 0x30, 0x31, 0x0D, 0x0A, 0x2C, 0x50, 0x43, 0x2D, 0x30, 0x32, 0x2C, 0x0D, 0x0A, 0x2C, 0x22,
               0x50, 0x43, 0x2D, 0x30, 0x33, 0x20, 0x41, 0x22, 0x2C, 0x0D, 0x0A, 0x91, 0xDD, 0x2C, 0x22, 0x50, 0x43,
               0x2D, 0x30, 0x34, 0x2C, 0x35, 0x22, 0x2C, 0x53, 0x31, 0x30, 0x30, 0x32, 0x0D, 0x0A});
    // Checks the table itself, so that a slip in typing it is not taken for a wrong file.
    EXPECT_EQ(expected.size(), 82u);
    EXPECT_EQ(readFile(path), expected);
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].kind, vcl::FileDialogKind::Save);
    EXPECT_EQ(dialogs.fileRequests[0].filter, "csv (*.csv)");
    EXPECT_EQ(dialogs.fileRequests[0].defaultSuffix, "csv");
    EXPECT_EQ(dialogs.fileRequests[0].initialName, "");
}

TEST_F(Views, QuotesWhatCommaTextQuotes)
{
    const auto path = folder.file("status.csv");
    struct Case {
        QString id;
        std::string line; // the unit's line
    };
    // No unit is lent, so each line has an empty status and holder around its ID. A quote inside
    // is doubled: 5" becomes "5""". A line break stays within the quotes, and the ideographic
    // space U+3000 needs none, unlike a tab or a control character.
    const Case cases[] = {
        {"5\"", ",\"5\"\"\",\r\n"},
        {"A\tB", ",\"A\tB\",\r\n"},
        {"A\r\nB", ",\"A\r\nB\",\r\n"},
        {"機器\u3000一", "," + text::toAnsi(u"機器\u3000一") + ",\r\n"},
        {"a.b-c!~", ",a.b-c!~,\r\n"},
        {"\x01x", ",\"\x01x\",\r\n"},
    };
    for (const Case& c : cases) {
        loadIds({c.id});
        dialogs.fileAnswers.push_back(QString::fromStdString(path.string()));
        save();
        const std::string content = readFile(path);
        // Skips the header line and compares everything to the end of the file, so an ID with a
        // line break is checked whole and an extra line would fail.
        EXPECT_EQ(content.substr(content.find("\r\n") + 2), c.line) << c.id.toStdString();
    }
}

TEST_F(Views, SavesTheStartUpTableAndTheSortedOrder)
{
    const auto path = folder.file("before.csv");
    dialogs.fileAnswers.push_back(QString::fromStdString(path.string()));
    save();
    // Before a load the table has four empty rows and its own header texts; a load changes the
    // first two of them, as the second save shows.
    EXPECT_EQ(readFile(path), text::toAnsi(u"状況,機器ID,学籍番号") + "\r\n,,\r\n,,\r\n,,\r\n,,\r\n");

    loadIds({"B-1", "A-1"});
    releaseAt(headerOf(1));
    dialogs.fileAnswers.push_back(QString::fromStdString(path.string()));
    save();
    EXPECT_EQ(readFile(path), text::toAnsi(u"状態,機器番号,学籍番号") + "\r\n,A-1,\r\n,B-1,\r\n");
}

TEST_F(Views, ReplacesWithoutAskingAddsTheExtensionAndRemembersTheName)
{
    const auto existing = folder.file("list.csv");
    // The old text is the longer one, so a tail left behind by the save would show.
    writeFile(existing, "old content that is longer than the new one\r\n");
    std::filesystem::permissions(existing, std::filesystem::perms(0640));
    // Named without its extension: the save has to add .csv to arrive at the existing file.
    dialogs.fileAnswers.push_back(QString::fromStdString(folder.file("list").string()));
    save();
    EXPECT_EQ(readFile(existing), text::toAnsi(u"状況,機器ID,学籍番号") + "\r\n,,\r\n,,\r\n,,\r\n,,\r\n");
    EXPECT_EQ(std::filesystem::status(existing).permissions(), std::filesystem::perms(0640));
    EXPECT_TRUE(dialogs.messages.empty());

    // Cancel: nothing written. The dialog starts with the last chosen name.
    writeFile(existing, "kept");
    // No answer is queued here, which makes this save a cancelled one.
    save();
    EXPECT_EQ(readFile(existing), "kept");
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[1].initialName, QString::fromStdString(existing.string()));
    // list.csv is the sole entry: neither a file named plain "list" nor a temporary one is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(Views, ReportsAFileItCannotCreateAndKeepsTheOldOne)
{
    const auto missingFolder = folder.file("no such folder") / "list.csv";
    dialogs.fileAnswers.push_back(QString::fromStdString(missingFolder.string()));
    // Through the message loop, which reports what the handler raises.
    QMetaObject::invokeMethod(form->Save, &QAction::trigger, Qt::QueuedConnection);
    // The queued trigger runs here, not in the line above, so the box exists only after this call.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Error);
    EXPECT_EQ(dialogs.messages[0].caption, "Orvane");
    // The system's reason follows in the language of the locale the tests run under.
    EXPECT_EQ(dialogs.messages[0].text, "ファイル \"" + QString::fromStdString(missingFolder.string()) +
                                            "\" を作成できません。" + QString::fromLocal8Bit(std::strerror(ENOENT)) + ".");

    // A folder already has the chosen name, so no file can be created there. save() calls the
    // handler directly, without the message loop, and the exception reaches this test instead of
    // becoming a box.
    const auto taken = folder.file("taken.csv");
    std::filesystem::create_directory(taken);
    dialogs.fileAnswers.push_back(QString::fromStdString(taken.string()));
    try {
        save();
        // Without this, a save that raised nothing would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message().find(u"を作成できません。"), std::u16string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_directory(taken));
}

// The chosen name leads to the file that gets the list: through a symbolic link, which stays, and
// to every name of a hard-linked file, each with its mode kept. A file no user may write is
// refused, and stays as it was.
TEST_F(Views, SavesThroughLinksAndRefusesAReadOnlyFile)
{
    // Nothing is loaded in this test, so each successful save writes the start-up table.
    const std::string list = text::toAnsi(u"状況,機器ID,学籍番号") + "\r\n,,\r\n,,\r\n,,\r\n,,\r\n";
    std::filesystem::create_directory(folder.file("lists"));
    const auto target = folder.file("lists") / "real.csv";
    writeFile(target, "old");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    const auto link = folder.file("link.csv");
    std::filesystem::create_symlink(target, link);
    dialogs.fileAnswers.push_back(QString::fromStdString(link.string()));
    save();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), list);
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));

    const auto second = folder.file("second.csv");
    // Two names for one file. Putting a new file in place of second.csv would part them: real.csv
    // would keep the old text and the link count would fall to 1.
    std::filesystem::create_hard_link(target, second);
    writeFile(target, "old content, longer than the list that replaces it, so that a tail would show");
    dialogs.fileAnswers.push_back(QString::fromStdString(second.string()));
    save();
    EXPECT_EQ(readFile(target), list);
    EXPECT_EQ(readFile(second), list);
    EXPECT_EQ(std::filesystem::hard_link_count(second), 2u);

    const auto readOnly = folder.file("read-only.csv");
    writeFile(readOnly, "kept");
    std::filesystem::permissions(readOnly, std::filesystem::perms(0444));
    dialogs.fileAnswers.push_back(QString::fromStdString(readOnly.string()));
    QMetaObject::invokeMethod(form->Save, &QAction::trigger, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Error);
    const QString fixed = "ファイル \"" + QString::fromStdString(readOnly.string()) + "\" を作成できません。";
    EXPECT_TRUE(dialogs.messages[0].text.startsWith(fixed)) << dialogs.messages[0].text.toStdString();
    // More than one character has to follow the fixed part, so a closing full stop alone does not
    // count as a reason.
    EXPECT_GT(dialogs.messages[0].text.size(), fixed.size() + 1) << "no reason given";
    EXPECT_EQ(readFile(readOnly), "kept");
    EXPECT_EQ(std::filesystem::status(readOnly).permissions(), std::filesystem::perms(0444));
    // The four are lists, link.csv, second.csv and read-only.csv. The iterator does not enter
    // lists, so real.csv is not counted; a leftover temporary file beside them would be.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4);
}

} // namespace
