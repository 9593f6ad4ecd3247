/*
 * Plays, pauses, fades and stops pooled sounds through a whole SampleSession that has no audio
 * device, and reads the outcome from the state, volume and loop flag of the instances.
 * SoundSession first runs frames until the assets are in; a test then usually calls LoadSettings,
 * acts through Sounds() and checks the instances behind Move(0) and Move(1). Assets and settings
 * sit behind static accessors, outside the session object. Fades advance with the session's
 * frames, so the fade tests also choose the frame length.
 */
#include <gtest/gtest.h>

#include "SampleGame.h"
#include "platform/audio/Audio.h"

namespace {

using framework::AssetHelper;
using framework::services::AppSettingsManager;
using framework::services::QuarloSettings;
using platform::SoundState;
using platform::TimeSpan;
using sample::SampleSession;

// Looks into the pool behind QuarloSounds, so a test can tell which instance was used. The result
// is dereferenced at once, so the assets must be loaded first.
platform::SoundEffectInstance& Move(int i)
{
    return *AssetHelper::GetSoundEffectInstance("sounds/move", i);
}

// A session with everything loaded and settings that the test controls.
struct SoundSession {
    SoundSession() : s(320, 200, true, sample::SampleAssets())
    {
        // Loading moves on as frames run, and the pool has to exist before a test body calls Move.
        while (!AssetHelper::Loaded())
            s.Frame();
    }
    QuarloSettings& LoadSettings()
    {
        // The manager takes ownership of a new object and the caller gets a reference to it, so a
        // later write to a setting counts from the next sound call. A second call replaces the
        // object behind an earlier reference.
        AppSettingsManager::SetQuarloSettings(std::make_unique<QuarloSettings>());
        return *AppSettingsManager::QuarloSettings();
    }
    framework::QuarloSounds& Sounds() { return s.Game().SoundsEngine(); }
    SampleSession s;
};

TEST(QuarloSoundsTest, NoAudioDeviceIsNotAnError)
{
    SoundSession t;
    EXPECT_FALSE(t.s.Game().Audio().HasDevice());
    t.LoadSettings();
    EXPECT_NO_THROW(t.Sounds().PlaySoundEffect("sounds/move"));
    EXPECT_EQ(Move(0).State(), SoundState::Playing);            // silent, but keeping its state
    EXPECT_NO_THROW(t.Sounds().PlaySoundEffect("sounds/none")); // a key without a pool
}

TEST(QuarloSoundsTest, NothingPlaysBeforeTheSettingsAreLoaded)
{
    SoundSession t;
    // The settings are static, so this also requires those of an earlier test to be gone.
    ASSERT_EQ(AppSettingsManager::QuarloSettings(), nullptr);
    t.Sounds().PlaySoundEffect("sounds/move");
    t.Sounds().CheckForMusic();
    t.Sounds().PlaySoundEffectAsSong("sounds/move", true);
    t.Sounds().FadeInMusicEffect("sounds/move", TimeSpan::FromMilliseconds(100));
    // Gives a delayed start or the 100 ms fade time to show up before the states are checked.
    t.s.Frames(10);
    EXPECT_EQ(Move(0).State(), SoundState::Stopped);
    EXPECT_EQ(Move(1).State(), SoundState::Stopped);
}

TEST(QuarloSoundsTest, EffectSwitchAndVolumeAreHonoured)
{
    struct Row {
        bool enabled;
        float volume;
        SoundState state;
    } rows[] = {{true, 0.5f, SoundState::Playing},
                {true, 0.2f, SoundState::Playing},
                {false, 0.7f, SoundState::Stopped}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.volume);
        // A new session per row keeps an instance started by one row from counting in the next.
        SoundSession t;
        auto& settings = t.LoadSettings();
        settings.SFXEnabled = r.enabled;
        settings.SFXVolume = r.volume;
        t.Sounds().PlaySoundEffect("sounds/move");
        EXPECT_EQ(Move(0).State(), r.state);
        if (r.enabled) {
            EXPECT_FLOAT_EQ(Move(0).Volume(), r.volume);
        }
        EXPECT_EQ(Move(1).State(), SoundState::Stopped);
    }
}

TEST(QuarloSoundsTest, BusyPoolDropsTheThirdAndReusesAStoppedInstance)
{
    SoundSession t;
    auto& settings = t.LoadSettings();
    t.Sounds().SetSoundToLoop("sounds/move"); // keeps the silent instances playing
    // The first two calls take instances 0 and 1; the third finds neither stopped and is dropped
    // without an error.
    t.Sounds().PlaySoundEffect("sounds/move");
    t.Sounds().PlaySoundEffect("sounds/move");
    t.Sounds().PlaySoundEffect("sounds/move");
    EXPECT_EQ(Move(0).State(), SoundState::Playing);
    EXPECT_EQ(Move(1).State(), SoundState::Playing);
    EXPECT_FALSE(AssetHelper::Contains("sounds/move2")); // no instance was created

    Move(1).Stop();
    // Volume is taken when a sound starts: the restarted instance 1 gets 0.25, while instance 0
    // keeps the 0.5 it began with.
    settings.SFXVolume = 0.25f;
    t.Sounds().PlaySoundEffect("sounds/move");
    EXPECT_EQ(Move(1).State(), SoundState::Playing);
    EXPECT_FLOAT_EQ(Move(1).Volume(), 0.25f);
    EXPECT_FLOAT_EQ(Move(0).Volume(), 0.5f);
}

TEST(QuarloSoundsTest, WithEffectsOffOnlyStopActs)
{
    SoundSession t;
    auto& settings = t.LoadSettings();
    t.Sounds().SetSoundToLoop("sounds/move");
    t.Sounds().PlaySoundEffect("sounds/move");
    t.Sounds().PauseSoundEffect("sounds/move");
    ASSERT_EQ(Move(0).State(), SoundState::Paused);
    settings.SFXEnabled = false;
    t.Sounds().ResumeSoundEffect("sounds/move");
    EXPECT_EQ(Move(0).State(), SoundState::Paused);
    // Switched back on so that the sound can reach Playing, the state from which the ignored pause
    // is checked next.
    settings.SFXEnabled = true;
    t.Sounds().ResumeSoundEffect("sounds/move");
    ASSERT_EQ(Move(0).State(), SoundState::Playing);
    settings.SFXEnabled = false;
    t.Sounds().PauseSoundEffect("sounds/move");
    EXPECT_EQ(Move(0).State(), SoundState::Playing);
    // Stop disregards the switch, so a looping sound can still be ended after effects are turned
    // off.
    t.Sounds().StopSoundEffect("sounds/move");
    EXPECT_EQ(Move(0).State(), SoundState::Stopped);
}

TEST(QuarloSoundsTest, MusicFromAPoolNeedsCheckForMusicAndTheMusicSwitch)
{
    SoundSession t;
    auto& settings = t.LoadSettings();
    t.Sounds().PlaySoundEffectAsSong("sounds/move", true);
    EXPECT_EQ(Move(0).State(), SoundState::Stopped);
    t.Sounds().CheckForMusic();
    settings.MusicEnabled = false;
    t.Sounds().PlaySoundEffectAsSong("sounds/move", true);
    EXPECT_EQ(Move(0).State(), SoundState::Stopped);
    settings.MusicEnabled = true;
    settings.MusicVolume = 0.3f;
    // CheckForMusic is not repeated here: its one call above still counts after a refused attempt.
    t.Sounds().PlaySoundEffectAsSong("sounds/move", true);
    EXPECT_EQ(Move(0).State(), SoundState::Playing);
    EXPECT_TRUE(Move(0).IsLooped());
    EXPECT_FLOAT_EQ(Move(0).Volume(), 0.3f);
}

TEST(QuarloSoundsTest, FadeInStepsToTheMusicVolumeThenDisablesItself)
{
    SoundSession t;
    t.LoadSettings().MusicVolume = 0.5f;
    t.s.Frame();
    EXPECT_FALSE(t.Sounds().Enabled()); // no fade: idle
    t.Sounds().FadeInMusicEffect("sounds/move", TimeSpan::FromMilliseconds(1000));
    EXPECT_TRUE(t.Sounds().Enabled());
    EXPECT_FLOAT_EQ(Move(1).Volume(), 0);
    // With 20 ms frames the first update still shows 0, and each later one adds 0.5 * 20 / 1000 =
    // 0.01. Frame 51 reaches 0.5, frame 52 clears FadingIn, and frame 53 finds nothing to do and
    // disables the component.
    struct Row {
        int frame;
        float volume;
        bool fading, enabled;
    } rows[] = {{1, 0, true, true},     {2, 0.01f, true, true},  {3, 0.02f, true, true},
                {51, 0.5f, true, true}, {52, 0.5f, false, true}, {53, 0.5f, false, false}};
    int frame = 0;
    for (const auto& r : rows) {
        // Row frames are absolute counts, so the rows must stay in ascending order.
        while (frame < r.frame) {
            t.s.Frame({}, 20);
            ++frame;
        }
        SCOPED_TRACE(r.frame);
        EXPECT_NEAR(Move(0).Volume(), r.volume, 1e-5);
        EXPECT_NEAR(Move(1).Volume(), r.volume, 1e-5);
        EXPECT_EQ(t.Sounds().FadingIn, r.fading);
        EXPECT_EQ(t.Sounds().Enabled(), r.enabled);
    }
}

TEST(QuarloSoundsTest, FadeOutStopsInstanceZeroOnlyAndZeroLengthFadesEndAtOnce)
{
    SoundSession t;
    auto& settings = t.LoadSettings();
    settings.MusicVolume = 0.8f;
    // Without looping, a silent instance could stop by itself and hide what the fade does.
    t.Sounds().SetSoundToLoop("sounds/move");
    t.Sounds().PlaySoundEffect("sounds/move");
    t.Sounds().PlaySoundEffect("sounds/move");
    t.Sounds().FadeOutMusicEffect("sounds/move", TimeSpan::FromMilliseconds(100));
    t.s.Frames(3, 25); // 0, 25, 50 ms
    EXPECT_NEAR(Move(1).Volume(), 0.8f * 0.5f, 1e-5);
    // These frames stand for 75, 100 and 125 ms, which carries the fade past its end.
    t.s.Frames(3, 25);
    EXPECT_EQ(Move(0).State(), SoundState::Stopped);
    EXPECT_EQ(Move(1).State(), SoundState::Playing);
    EXPECT_FALSE(t.Sounds().FadingOut);

    // Length zero: the end volume at once, no fade left running.
    t.Sounds().FadeInMusicEffect("sounds/move", TimeSpan::Zero());
    EXPECT_FALSE(t.Sounds().FadingIn);
    // Read from instance 1 because it is still playing; the fade sets volumes across the pool.
    EXPECT_FLOAT_EQ(Move(1).Volume(), 0.8f);
    t.Sounds().FadeOutMusicEffect("sounds/move", TimeSpan::Zero());
    EXPECT_FALSE(t.Sounds().FadingOut);
    EXPECT_FLOAT_EQ(Move(1).Volume(), 0);
}

} // namespace
