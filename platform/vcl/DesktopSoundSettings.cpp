/*
 * Looks up the GNOME sound schema on each call and copies its two values into a plain struct, so
 * callers need no GLib types.
 */
#include "platform/vcl/DesktopSoundSettings.h"

#include <gio/gio.h>

#include <memory>

namespace vcl {
namespace {

constexpr char kSoundSchema[] = "org.gnome.desktop.sound";

} // namespace

DesktopSoundSettings desktopSoundSettings()
{
    DesktopSoundSettings settings;
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // GSettings aborts on a schema that is not installed: look it up first.
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSoundSchema, TRUE) : nullptr;
    if (!schema)
        return settings;
    // Only the schema's presence matters here: g_settings_new finds it again by its id, so the
    // looked-up reference is released first.
    g_settings_schema_unref(schema);
    const std::unique_ptr<GSettings, decltype(&g_object_unref)> gsettings(g_settings_new(kSoundSchema),
                                                                           g_object_unref);
    settings.eventSounds = g_settings_get_boolean(gsettings.get(), "event-sounds");
    // GLib hands over a newly allocated string, freed by the deleter after the copy below.
    const std::unique_ptr<gchar, decltype(&g_free)> theme(g_settings_get_string(gsettings.get(), "theme-name"),
                                                          g_free);
    settings.theme = theme.get();
    return settings;
}

} // namespace vcl
