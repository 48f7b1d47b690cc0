#include "app/StoreChoice.h"

#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>

namespace startup {

QString ChosenStore(const CommandLine& commandLine)
{
    if (!commandLine.store.isEmpty())
        return commandLine.store;
    // Per key: a user's file that says nothing of the store leaves the system's choice.
    for (const QString& file : QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation,
                                                         QStringLiteral("Orvane/orvane.conf"))) {
        const QSettings settings(file, QSettings::IniFormat);
        // A location with a comma (several hosts) reads as a list: it is one value all the same.
        if (settings.contains(QStringLiteral("store")))
            return settings.value(QStringLiteral("store")).toStringList().join(QLatin1Char(','));
    }
    return {};
}

QString DeskName()
{
    return QSysInfo::machineHostName() + QLatin1Char(' ') +
           qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
}

} // namespace startup
