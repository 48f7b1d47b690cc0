// Register loading: the open command, a workbook dropped on the equipment grid, and the load.
#include "forms/Unit1.h"

#include "excel/PfExcel.h"
#include "forms/EquipmentColumns.h"
#include "platform/shell/ShellApi.h"
#include "platform/vcl/Ansi.h"
#include "store/LendingStore.h"
#include "store/StoreError.h"

#include <QFileInfo>

#include <string_view>

namespace {

using equipment::kHolderColumn;
using equipment::kIdColumn;
using equipment::kStatusColumn;

// The rows the table was laid out for: a load empties this many before it fills the table, and
// warns of a register of this many rows or more.
constexpr int kTableRows = 1200;

// The text from the last "." to the end when that period follows every path delimiter.
std::u16string_view extensionOf(std::u16string_view path)
{
    const std::size_t dot = path.rfind(u'.');
    if (dot == std::u16string_view::npos)
        return {};
    const std::size_t delimiter = path.find_last_of(u"/\\:");
    if (delimiter != std::u16string_view::npos && delimiter > dot)
        return {};
    return path.substr(dot);
}

// Releases a drop handle however the handler is left.
class DropRelease {
public:
    explicit DropRelease(HDROP drop) : m_drop(drop) {}
    ~DropRelease() { DragFinish(m_drop); }
    DropRelease(const DropRelease&) = delete;
    DropRelease& operator=(const DropRelease&) = delete;

private:
    HDROP m_drop;
};

// Why the reader could not open the workbook, in the operator's words where the kind is a
// common one, else as the reader put it.
QString openFailureReason(const CPfExcel& reader)
{
    switch (reader.GetLastErrorKind()) {
    case CPfExcel::ErrorKind::FileMissing: return QStringLiteral("ファイルが見つかりません。");
    case CPfExcel::ErrorKind::AccessDenied: return QStringLiteral("このユーザーにはファイルを読む権限がありません。");
    case CPfExcel::ErrorKind::NotWorkbook: return QStringLiteral("Excel のブックではありません。");
    case CPfExcel::ErrorKind::Damaged: return QStringLiteral("ファイルが壊れています。");
    case CPfExcel::ErrorKind::PasswordProtected: return QStringLiteral("パスワードで保護されています。");
    case CPfExcel::ErrorKind::Other: break;
    }
    return vcl::fromUtf16(reader.GetLastError());
}

} // namespace

void TForm1::OpenClick(QObject*)
{
    if (!OpenDialog1->Execute())
        return;
    LoadRegister(OpenDialog1->Files.constFirst().toStdU16String());
}

void TForm1::AppMessage(MSG& Msg, bool& Handled)
{
    if (Msg.message != WM_DROPFILES)
        return;
    if (Msg.hwnd != StringGrid1)
        return;
    TWMDropFiles message;
    message.Msg = Msg.message;
    message.Drop = reinterpret_cast<HDROP>(Msg.wParam);
    WMDropFiles(message);
    Handled = message.Result != 0;
}

void TForm1::WMDropFiles(TWMDropFiles& Message)
{
    const DropRelease release(Message.Drop);
    Application->BringToFront();
    const UINT count = DragQueryFileW(Message.Drop, 0xFFFFFFFFu, nullptr, 0);
    if (count > 0) {
        // The whole path, however long: the length first, then the path and its NUL.
        std::u16string path(DragQueryFileW(Message.Drop, 0, nullptr, 0), u'\0');
        DragQueryFileW(Message.Drop, 0, path.data(), static_cast<UINT>(path.size() + 1));
        DropPath = std::move(path);
        LoadRegister(DropPath);
    }
}

void TForm1::LoadRegister(const std::u16string& path)
{
    const std::u16string_view extension = extensionOf(path);
    if (extension != u".xlsx" && extension != u".xls") {
        Application->ShowMessage(QStringLiteral("Excelファイルを指定してください。"));
        return;
    }

    CPfExcel reader;
    PageControl1->SetActivePageIndex(2);
    // Painted now: the load keeps the loop from running until it is done.
    Label1->show();
    Label1->repaint();
    const auto finish = [&] {
        reader.CloseBook();
        Label1->hide();
        LayoutGrids();
    };

    bool opened = false;
    bool tableEmptied = false;
    std::vector<store::Holding> holdings;
    QString storeFailure;
    try {
        opened = reader.OpenBook(path);
        // Read before the old table goes: a store that cannot be read fails the load.
        if (opened && m_store) {
            try {
                const auto inUse = HoldStore();
                holdings = m_store->holdings();
            } catch (const store::StoreError& error) {
                opened = false;
                storeFailure = StoreFailureText(error);
            }
        }
        if (opened) {
            tableEmptied = true;
            StringGrid1->SetRowCount(kTableRows);
            for (int row = 0; row < kTableRows; ++row)
                for (int col = 0; col < StringGrid1->ColCount(); ++col)
                    StringGrid1->SetCells(col, row, QString());
            StringGrid1->SetColCount(3);
            RegisterRows = reader.GetRowCount();
            if (RegisterRows >= kTableRows)
                Application->MessageBox(QStringLiteral("1200台までしか対応していません。"), QStringLiteral("確認"));
            // Rows beyond those emptied above are new, and so empty too: every unit starts
            // available, whatever the last register left there.
            StringGrid1->SetRowCount(RegisterRows);
            for (int row = 0; row < RegisterRows; ++row)
                StringGrid1->SetCellsAnsi(kIdColumn, row, reader.GetCellText(row + 1, 1));
            StringGrid1->SetCells(kStatusColumn, 0, QStringLiteral("状態"));
            StringGrid1->SetCells(kHolderColumn, 0, QStringLiteral("学籍番号"));
            IndexEquipmentIds();
            MarkHoldings(holdings);
            m_rereadStore = false;
        }
    } catch (...) {
        // Broken off once the old table was emptied: no register, rather than one whose rows
        // were not all read. Before that, the old one stands.
        if (tableEmptied) {
            RegisterRows = 0;
            StringGrid1->SetRowCount(1);
            m_equipmentIds.Clear();
        }
        finish();
        throw;
    }
    finish();
    FollowOtherDesks();

    if (!opened)
        Application->MessageBox(QStringLiteral("機器情報を読み込めませんでした。\n") + QFileInfo(vcl::fromUtf16(path)).fileName() +
                                    QLatin1Char('\n') + (storeFailure.isEmpty() ? openFailureReason(reader) : storeFailure),
                                QStringLiteral("確認"));
}
