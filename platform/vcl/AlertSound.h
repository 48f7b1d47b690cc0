#pragma once

#include "platform/vcl/Dialogs.h"

struct ca_context;

// The sound a box makes as it appears, as the platform's message boxes sound: the desktop's
// alert through the freedesktop event-sound service (libcanberra), as GTK and KDE programs play
// theirs, with the display's bell where no sound service answers.
namespace vcl {

enum class AlertSound {
    EventSound, // the sound theme's event, played by the sound service
    Bell,       // the display's bell: no sound service answered, or the theme has no such sound
    Silent,     // the desktop has event sounds switched off
};

// One connection to the sound service, kept open: a sound plays on after the call returns and
// ends with the connection. libcanberra chooses the service (CANBERRA_DRIVER names one).
class AlertSounds {
public:
    AlertSounds();
    ~AlertSounds();
    AlertSounds(const AlertSounds&) = delete;
    AlertSounds& operator=(const AlertSounds&) = delete;

    // The error box plays the theme's "dialog-error", the others its "bell".
    AlertSound play(MessageKind kind);

private:
    ca_context* m_context = nullptr;
};

// The program's own, opened at the first box.
AlertSound soundAlert(MessageKind kind);

} // namespace vcl
