#pragma once

#include <QString>

class QWidget;

// Taking the focus on a launcher's word. A desktop lets a program's window come to the front
// over another program's only with the token its launcher gave it: the xdg-activation token
// (XDG_ACTIVATION_TOKEN) under Wayland, the startup id (DESKTOP_STARTUP_ID) under X11.
namespace vcl {

// This process's token from its launcher; empty without one. Read it before the application
// object exists: Qt takes the startup id out of the environment as it connects to X11.
QString launchActivationToken();

// Raises and activates the window, on the strength of a token that another start of the
// program was given; with an empty token, or one the window system has no use for, as Qt does.
void activateWithToken(QWidget* window, const QString& token);

} // namespace vcl
