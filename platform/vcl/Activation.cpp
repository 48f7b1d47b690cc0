#include "platform/vcl/Activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace vcl {
namespace {

constexpr char kWaylandToken[] = "XDG_ACTIVATION_TOKEN";
constexpr char kStartupId[] = "DESKTOP_STARTUP_ID";

// A startup id ends in "_TIME" and the X server time of the launch: the time a window manager
// that prevents focus stealing weighs against the user's last action in the window in front.
std::optional<xcb_timestamp_t> launchTime(const QString& startupId)
{
    const qsizetype at = startupId.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const uint time = startupId.mid(at + 5).toUInt(&ok);
    if (!ok || time == XCB_CURRENT_TIME)
        return std::nullopt;
    return time;
}

// Asks the window manager to activate the window as of the launch, as a launched program's
// first window would be activated.
void requestX11Activation(QWidget* window, xcb_timestamp_t time)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    static constexpr char kActiveWindow[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, sizeof kActiveWindow - 1, kActiveWindow), nullptr);
    if (!atom)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = atom->atom;
    event.data.data32[0] = 1; // asked by an application
    event.data.data32[1] = time;
    std::free(atom);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

QString launchActivationToken()
{
    const QString token = qEnvironmentVariable(kWaylandToken);
    return token.isEmpty() ? qEnvironmentVariable(kStartupId) : token;
}

void activateWithToken(QWidget* window, const QString& token)
{
    window->raise();
    const QString platform = QGuiApplication::platformName();
    if (!token.isEmpty() && platform == QLatin1String("wayland")) {
        // Qt's Wayland plugin reads the token from the environment as it asks for the activation.
        qputenv(kWaylandToken, token.toUtf8());
        window->activateWindow();
        // A token is good for one use: one Qt did not take must not reach a later window.
        qunsetenv(kWaylandToken);
        return;
    }
    // Qt's own request carries the time of the last event Orvane saw, which a window manager
    // may refuse as older than the user's last action elsewhere; the launch's time follows it.
    window->activateWindow();
    if (platform == QLatin1String("xcb"))
        if (const auto time = launchTime(token))
            requestX11Activation(window, *time);
}

} // namespace vcl
