#include "forms/StoreFailure.h"

#include "store/StoreError.h"

namespace desk {

QString storeFailureText(const store::StoreError& error, const std::string& shownLocation)
{
    QString what;
    switch (error.kind()) {
    case store::StoreError::Kind::Unreachable: what = QStringLiteral("貸出状態の保存先に接続できません。"); break;
    case store::StoreError::Kind::Refused: what = QStringLiteral("貸出状態の保存先が処理を受け付けませんでした。"); break;
    case store::StoreError::Kind::NewerSchema:
        what = QStringLiteral("貸出状態の保存先は新しい版の Orvane のものです。この Orvane では使えません。");
        break;
    case store::StoreError::Kind::InUse:
        what = QStringLiteral("貸出状態のファイルは別の Orvane が使っています。1 つのファイルを使えるのは 1 台の窓口だけです。");
        break;
    }
    const QString location = QString::fromStdString(shownLocation);
    const QString reason = QString::fromStdString(error.what());
    return what + QLatin1Char('\n') + location + (reason == location ? QString() : QLatin1Char('\n') + reason);
}

} // namespace desk
