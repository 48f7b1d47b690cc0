/*
 * Keeps a dialog's settings between runs, turns them into a request for chooseFile and stores the
 * chosen path, which is also the next run's starting name.
 */
#include "platform/vcl/FileDialogs.h"

#include "platform/vcl/Dialogs.h"

#include <QFileInfo>
#include <QWidget>

namespace vcl {

QString toQtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Takes whole pairs only: "A|*.a|B" gives "A (*.a)", and the caption left over is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace vcl

TFileDialog::TFileDialog(QWidget* owner, const QString& name) : QObject(owner), m_owner(owner)
{
    setObjectName(name);
}

bool TFileDialog::execute(bool save)
{
    const vcl::FileRequest request{save ? vcl::FileDialogKind::Save : vcl::FileDialogKind::Open,
                                   vcl::toQtFilter(Filter), DefaultExt, FileName, m_owner};
    const std::optional<QString> chosen = vcl::chooseFile(request);
    // Cancelling leaves FileName and Files from the previous run untouched.
    if (!chosen)
        return false;
    QString path = *chosen;
    // Also covers paths that did not pass through Qt's dialog. With "csv", "report" becomes
    // "report.csv", while "v1.2" already has the suffix "2" and stays.
    if (save && !DefaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + DefaultExt;
    FileName = path;
    Files = QStringList{path};
    return true;
}
