#include "app/StoreChoice.h"

#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

namespace startup {

QString ChosenStore(const CommandLine& commandLine)
{
    if (!commandLine.store.isEmpty())
        return commandLine.store;
    const QString file = QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("Orvane/orvane.conf"));
    if (file.isEmpty())
        return {};
    // A URI with a comma (several hosts) reads as a list: it is one value all the same.
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("store")).toStringList().join(QLatin1Char(','));
}

QString DeskName()
{
    return QSysInfo::machineHostName() + QLatin1Char(' ') +
           qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
}

} // namespace startup
