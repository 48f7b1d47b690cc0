#pragma once

#include <string>

// The desktop's settings for event sounds, kept apart from Qt: GLib's headers and Qt's keywords
// do not mix.
namespace vcl {

struct DesktopSoundSettings {
    bool eventSounds = true;
    std::string theme; // empty: libcanberra's default, "freedesktop"
};

// GNOME's sound settings, which GTK programs follow on every GNOME-based desktop; plain
// libcanberra reads no desktop setting of its own. Without GNOME's schema, the defaults.
DesktopSoundSettings desktopSoundSettings();

} // namespace vcl
