/*
 * Plays, pauses, stops and fades sounds held in AssetHelper as numbered instances of one asset
 * key. Effects act on a whole pool by walking it from instance 0, while music played as a song
 * uses instance 0 alone. Settings are read afresh on each call that needs a volume or a switch, so
 * a change there reaches a sound at its next play, resume, unmute or fade step. The fade methods
 * only record a target and enable the component; Update then moves the volume frame by frame and
 * disables the component once no fade is left.
 */
#include "framework/QuarloSounds.h"

#include "framework/AssetHelper.h"
#include "framework/services/AppSettingsManager.h"
#include "platform/audio/Audio.h"

namespace framework {

using platform::SoundEffectInstance;
using platform::SoundState;

QuarloSounds::QuarloSounds(platform::Game& game) : platform::GameComponent(game) {}

const services::QuarloSettings* QuarloSounds::Settings()
{
    return services::AppSettingsManager::QuarloSettings();
}

// The null for an absent key is what ends the walk in ForEachInstance.
SoundEffectInstance* QuarloSounds::Instance(const std::string& asset, int i)
{
    std::string key = AssetHelper::InstanceKey(asset, i);
    if (!AssetHelper::Contains(key))
        return nullptr;
    return AssetHelper::GetSoundEffectInstance(asset, i);
}

// No pool size is stored: the walk ends at the first absent index, so instances must be numbered
// from 0 without gaps. The callback returns false to end the walk early.
template <class F> void QuarloSounds::ForEachInstance(const std::string& asset, F f)
{
    for (int i = 0;; ++i) {
        SoundEffectInstance* instance = Instance(asset, i);
        if (!instance)
            return;
        if (!f(*instance))
            return;
    }
}

void QuarloSounds::SetPoolVolume(const std::string& asset, float volume)
{
    ForEachInstance(asset, [volume](SoundEffectInstance& s) {
        s.SetVolume(volume);
        return true;
    });
}

// ---- effects ----

void QuarloSounds::PlaySoundEffect(const std::string& asset)
{
    const auto* settings = Settings();
    if (!settings || !settings->SFXEnabled)
        return;
    float volume = settings->SFXVolume;
    ForEachInstance(asset, [volume](SoundEffectInstance& s) {
        // A paused instance counts as busy too, so its position is kept for ResumeSoundEffect.
        if (s.State() != SoundState::Stopped)
            return true;
        s.SetVolume(volume);
        s.Play();
        // Ends the walk, so that one call starts one instance and not the whole pool.
        return false;
    });
}

// Needs no settings, so it also works once effects are switched off.
void QuarloSounds::StopSoundEffect(const std::string& asset)
{
    ForEachInstance(asset, [](SoundEffectInstance& s) {
        if (s.State() == SoundState::Playing)
            s.Stop();
        return true;
    });
}

void QuarloSounds::PauseSoundEffect(const std::string& asset)
{
    const auto* settings = Settings();
    if (!settings || !settings->SFXEnabled)
        return;
    ForEachInstance(asset, [](SoundEffectInstance& s) {
        if (s.State() == SoundState::Playing)
            s.Pause();
        return true;
    });
}

void QuarloSounds::ResumeSoundEffect(const std::string& asset)
{
    const auto* settings = Settings();
    if (!settings || !settings->SFXEnabled)
        return;
    // The volume is set again on resuming, as the setting may have changed during the pause.
    float volume = settings->SFXVolume;
    ForEachInstance(asset, [volume](SoundEffectInstance& s) {
        if (s.State() == SoundState::Paused) {
            s.SetVolume(volume);
            s.Resume();
        }
        return true;
    });
}

void QuarloSounds::MuteSoundEffect(const std::string& asset)
{
    SetPoolVolume(asset, MUTE);
}

// Restores the volume from the settings, not the one held before muting; isSong picks which of the
// two volumes applies.
void QuarloSounds::UnMuteSoundEffect(const std::string& asset, bool isSong)
{
    const auto* settings = Settings();
    if (!settings)
        return;
    SetPoolVolume(asset, isSong ? settings->MusicVolume : settings->SFXVolume);
}

void QuarloSounds::SetSoundEffectVolume(const std::string& asset, float volume)
{
    SetPoolVolume(asset, volume);
}

void QuarloSounds::SetSoundToLoop(const std::string& asset)
{
    ForEachInstance(asset, [](SoundEffectInstance& s) {
        if (s.State() == SoundState::Stopped)
            s.SetIsLooped(true);
        return true;
    });
}

// ---- music from a pool ----

void QuarloSounds::CheckForMusic()
{
    // Until MusicAllowed is true, PlaySoundEffectAsSong and ResumeSoundEffectAsSong return without
    // a sound.
    CheckedForMusic = true;
    MusicAllowed = true;
}

void QuarloSounds::PlaySoundEffectAsSong(const std::string& asset, bool looped)
{
    SoundEffectInstance* s = Instance(asset, 0);
    const auto* settings = Settings();
    if (!s || !settings || !MusicAllowed || !settings->MusicEnabled)
        return;
    s->SetVolume(settings->MusicVolume);
    // The flag is written only when it differs, so replaying with the same choice leaves it
    // untouched.
    if (s->IsLooped() != looped)
        s->SetIsLooped(looped);
    s->Play();
}

void QuarloSounds::PauseSoundEffectAsSong(const std::string& asset)
{
    SoundEffectInstance* s = Instance(asset, 0);
    if (s && s->State() == SoundState::Playing)
        s->Pause();
}

void QuarloSounds::ResumeSoundEffectAsSong(const std::string& asset)
{
    SoundEffectInstance* s = Instance(asset, 0);
    const auto* settings = Settings();
    if (!s || !settings || !MusicAllowed || !settings->MusicEnabled)
        return;
    s->SetVolume(settings->MusicVolume);
    s->Resume();
}

void QuarloSounds::StopSoundEffectAsSong(const std::string& asset, bool forceStop)
{
    if (SoundEffectInstance* s = Instance(asset, 0))
        s->Stop(forceStop);
}

// ---- songs ----

void QuarloSounds::PlaySong(const std::string& asset)
{
    if (!AssetHelper::Contains(asset))
        return;
    if (platform::Song* song = AssetHelper::GetSong(asset))
        platform::MediaPlayer::Play(*song);
}

void QuarloSounds::PauseCurrentSong()
{
    platform::MediaPlayer::Pause();
}

// ---- fades ----

void QuarloSounds::FadeInMusicEffect(const std::string& asset, platform::TimeSpan time)
{
    // One fade-in at a time: a second request is dropped, even for another asset.
    if (FadingIn)
        return;
    if (time <= platform::TimeSpan::Zero()) {
        // Nothing to fade over: the end volume at once.
        if (const auto* settings = Settings())
            SetPoolVolume(asset, settings->MusicVolume);
        return;
    }
    // This silences the pool but starts nothing. PlaySoundEffectAsSong sets the full music volume,
    // so call it before the fade; called afterwards, it is loud until the next Update.
    SetPoolVolume(asset, 0);
    FadingIn = true;
    FadingInTime = platform::TimeSpan::Zero();
    TotalFadingInTime = time;
    FadingInAsset = asset;
    SetEnabled(true);
}

void QuarloSounds::FadeOutMusicEffect(const std::string& asset, platform::TimeSpan time)
{
    if (FadingOut)
        return;
    // Handling zero here also keeps Update from dividing by a zero length.
    if (time <= platform::TimeSpan::Zero()) {
        SetPoolVolume(asset, 0);
        if (SoundEffectInstance* s = Instance(asset, 0))
            s->Stop(true);
        return;
    }
    // If a fade-in is running, this one waits: Update advances it only after the fade-in has
    // ended.
    FadingOut = true;
    FadingOutTime = platform::TimeSpan::Zero();
    TotalFadingOutTime = time;
    FadingOutAsset = asset;
    SetEnabled(true);
}

void QuarloSounds::Update(const platform::GameTime& gameTime)
{
    const auto* settings = Settings();
    // Fades wait for the settings; nothing sounds before them anyway.
    if (!settings && (FadingIn || FadingOut))
        return;
    if (FadingIn) {
        // The volume is set before the time advances, so the first step has share 0. With a length
        // of 1000 ms and frames of 400 ms the shares are 0, 0.4 and 0.8; the time is then 1200,
        // and the next Update sets the exact end volume.
        if (FadingInTime <= TotalFadingInTime) {
            double share = FadingInTime.TotalMilliseconds() / TotalFadingInTime.TotalMilliseconds();
            SetPoolVolume(FadingInAsset, float(settings->MusicVolume * share));
            FadingInTime += gameTime.ElapsedGameTime;
        } else {
            SetPoolVolume(FadingInAsset, settings->MusicVolume);
            FadingIn = false;
        }
    } else if (FadingOut) {
        if (FadingOutTime <= TotalFadingOutTime) {
            double share = FadingOutTime.TotalMilliseconds() / TotalFadingOutTime.TotalMilliseconds();
            // At a music volume of 0.5 and a share of 0.4 this gives 0.3.
            SetPoolVolume(FadingOutAsset, float(settings->MusicVolume * (1 - share)));
            FadingOutTime += gameTime.ElapsedGameTime;
        } else {
            if (SoundEffectInstance* s = Instance(FadingOutAsset, 0))
                s->Stop(true);
            FadingOut = false;
        }
    } else {
        // Reached on the Update after a fade has ended; the next fade enables the component again.
        SetEnabled(false);
    }
}

} // namespace framework
