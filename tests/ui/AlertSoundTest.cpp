// GLib before Qt, whose signals keyword GLib's headers use as a name.
#include <gio/gio.h>

#include "platform/vcl/AlertSound.h"
#include "tests/support/TempDir.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using vcl::AlertSound;
using vcl::MessageKind;

// The desktop's sound settings kept in memory, and a sound service that is not there: the
// PulseAudio driver alone, pointed at a socket nobody listens on.
class AlertSoundTest : public testing::Test {
protected:
    void SetUp() override
    {
        qputenv("GSETTINGS_BACKEND", "memory");
        qputenv("CANBERRA_DRIVER", "pulse");
        qputenv("PULSE_SERVER", ("unix:" + (m_dir.path() / "no-server").string()).c_str());
        setEventSounds(true);
    }
    void TearDown() override { setEventSounds(true); }

    static void setEventSounds(bool on)
    {
        const std::unique_ptr<GSettings, decltype(&g_object_unref)> settings(g_settings_new("org.gnome.desktop.sound"),
                                                                             g_object_unref);
        g_settings_set_boolean(settings.get(), "event-sounds", on);
    }

    testing_support::TempDir m_dir;
};

TEST_F(AlertSoundTest, RingsTheBellForEveryKindWhereNoSoundServiceAnswers)
{
    vcl::AlertSounds sounds;
    for (MessageKind kind : {MessageKind::Confirm, MessageKind::Notice, MessageKind::Error})
        EXPECT_EQ(sounds.play(kind), AlertSound::Bell) << int(kind);
}

TEST_F(AlertSoundTest, StaysSilentWhenTheDesktopHasEventSoundsOff)
{
    vcl::AlertSounds sounds;
    setEventSounds(false);
    EXPECT_EQ(sounds.play(MessageKind::Confirm), AlertSound::Silent);
    setEventSounds(true);
    EXPECT_EQ(sounds.play(MessageKind::Confirm), AlertSound::Bell);
}

} // namespace
