#include "platform/vcl/Activation.h"

#include <QGuiApplication>
#include <QWidget>

namespace vcl {
namespace {

constexpr char kWaylandToken[] = "XDG_ACTIVATION_TOKEN";
constexpr char kStartupId[] = "DESKTOP_STARTUP_ID";

} // namespace

QString launchActivationToken()
{
    const QString token = qEnvironmentVariable(kWaylandToken);
    return token.isEmpty() ? qEnvironmentVariable(kStartupId) : token;
}

void activateWithToken(QWidget* window, const QString& token)
{
    window->raise();
    if (token.isEmpty() || QGuiApplication::platformName() != QLatin1String("wayland")) {
        window->activateWindow();
        return;
    }
    // Qt's Wayland plugin reads the token from the environment as it asks for the activation.
    qputenv(kWaylandToken, token.toUtf8());
    window->activateWindow();
    // A token is good for one use: one Qt did not take must not reach a later window.
    qunsetenv(kWaylandToken);
}

} // namespace vcl
