/*
 * Plays the desktop's sound for a message box and reports what was used. soundAlert keeps one
 * AlertSounds for the whole process; its play method checks the desktop settings, then tries
 * libcanberra, then falls back to the bell.
 */
#include "platform/vcl/AlertSound.h"

#include "platform/vcl/DesktopSoundSettings.h"

#include <QApplication>

#include <canberra.h>

namespace vcl {
namespace {

const char* eventFor(MessageKind kind)
{
    return kind == MessageKind::Error ? "dialog-error" : "bell";
}

} // namespace

AlertSounds::AlertSounds()
{
    if (ca_context_create(&m_context) != CA_SUCCESS) {
        // Null marks the missing service for play and the destructor, which both test it.
        m_context = nullptr;
        return;
    }
    ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Orvane", CA_PROP_APPLICATION_ID,
                            "org.example.orvane", CA_PROP_APPLICATION_ICON_NAME, "orvane", nullptr);
}

AlertSounds::~AlertSounds()
{
    if (m_context)
        ca_context_destroy(m_context);
}

AlertSound AlertSounds::play(MessageKind kind)
{
    const DesktopSoundSettings settings = desktopSoundSettings();
    if (!settings.eventSounds)
        return AlertSound::Silent;
    // Starts as a failure, so that without a context or a property list the bell still sounds.
    int result = CA_ERROR_INVALID;
    if (m_context) {
        ca_proplist* properties = nullptr;
        if (ca_proplist_create(&properties) == CA_SUCCESS) {
            ca_proplist_sets(properties, CA_PROP_EVENT_ID, eventFor(kind));
            ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, "Message box");
            // Heard as an alert, not as media: the sound service's event volume applies.
            ca_proplist_sets(properties, CA_PROP_MEDIA_ROLE, "event");
            if (!settings.theme.empty())
                ca_proplist_sets(properties, CA_PROP_CANBERRA_XDG_THEME_NAME, settings.theme.c_str());
            result = ca_context_play_full(m_context, 0, properties, nullptr, nullptr);
            ca_proplist_destroy(properties);
        }
    }
    if (result == CA_SUCCESS)
        return AlertSound::EventSound;
    // Sounds disabled in libcanberra are the user's choice and must not turn into a bell; other
    // errors, such as a sound not found, do.
    if (result == CA_ERROR_DISABLED)
        return AlertSound::Silent;
    QApplication::beep();
    return AlertSound::Bell;
}

AlertSound soundAlert(MessageKind kind)
{
    // Built on the first call and kept until the process exits, so a sound is not cut off when
    // this returns.
    static AlertSounds sounds;
    return sounds.play(kind);
}

} // namespace vcl
