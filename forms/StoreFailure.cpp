/*
 * Turns a store error into the Japanese text an operator reads in a message box. The error's kind
 * selects a sentence saying what happened and, for several kinds, what to do about it. The
 * location and the store's own reason follow on lines of their own. No state is kept and nothing
 * is displayed here: the caller gets the finished string.
 */
#include "forms/StoreFailure.h"

#include "store/StoreError.h"

namespace desk {

QString storeFailureText(const store::StoreError& error, const std::string& shownLocation)
{
    QString what;
    // With no default branch, a kind that has no case leaves the sentence empty and the text
    // starts with a line break, so a new kind needs its case here.
    switch (error.kind()) {
    case store::StoreError::Kind::Unreachable: what = QStringLiteral("貸出状態の保存先に接続できません。"); break;
    case store::StoreError::Kind::Refused: what = QStringLiteral("貸出状態の保存先が処理を受け付けませんでした。"); break;
    case store::StoreError::Kind::NewerSchema:
        what = QStringLiteral("貸出状態の保存先は新しい版の Orvane のものです。この Orvane では使えません。");
        break;
    case store::StoreError::Kind::InUse:
        what = QStringLiteral("貸出状態のファイルは別の Orvane が使っています。1 つのファイルを使えるのは 1 台の窓口だけです。");
        break;
    case store::StoreError::Kind::NotSetUp:
        what = QStringLiteral("貸出状態の保存先は、この窓口のためにまだ準備されていません。保存先の管理者 (データベースの所有者) が "
                              "orvane --store 保存先 --set-up-store 窓口のロール で準備してください。");
        break;
    case store::StoreError::Kind::OlderSchema:
        what = QStringLiteral("貸出状態の保存先はこの Orvane より古い版のものです。保存先の管理者 (データベースの所有者) が "
                              "orvane --store 保存先 --set-up-store 窓口のロール で更新してください。");
        break;
    case store::StoreError::Kind::Damaged:
        what = QStringLiteral("貸出状態の保存先の版の記録 (orvane_schema) が Orvane の書いたものではありません。保存先の管理者に確認してください。");
        break;
    case store::StoreError::Kind::BadLocation:
        what = QStringLiteral("貸出状態の保存先の指定が正しくありません。PostgreSQL なら postgresql://… か host=… dbname=… "
                              "の形で、SQLite ならあるフォルダー の中のファイルを指定してください。");
        break;
    case store::StoreError::Kind::NetworkFileSystem:
        what = QStringLiteral("貸出状態のファイルがネットワーク上のファイルシステム (NFS、SMB など) にあります。そこでは SQLite "
                              "のロックが確実に働かないため使えません。このコンピューターのディスク上のファイルか、PostgreSQL を指定してください。");
        break;
    case store::StoreError::Kind::Tls:
        what = QStringLiteral("貸出状態の保存先のサーバーを TLS で確かめられませんでした。サーバーの証明書を発行した CA の証明書を、"
                              "保存先の指定に sslrootcert=ファイル として加えてください。確かめない接続でよいと承知のうえなら、"
                              "sslmode=require などを保存先の指定に書いてください。");
        break;
    case store::StoreError::Kind::Unstorable:
        what = QStringLiteral("この ID は貸出状態の保存先に保存できません。保存先のデータベースの文字コードにない文字を含んでいます。");
        break;
    }
    const QString location = QString::fromStdString(shownLocation);
    const QString reason = QString::fromStdString(error.what());
    // The reason is left out when it merely repeats the location: the box then has two lines, the
    // sentence and the location, instead of three. The comparison is exact, so a reason that
    // contains the location among other words is still shown.
    return what + QLatin1Char('\n') + location + (reason == location ? QString() : QLatin1Char('\n') + reason);
}

} // namespace desk
