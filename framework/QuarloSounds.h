#pragma once
#include <string>

#include "platform/host/Game.h"

namespace platform {
class SoundEffectInstance;
}

namespace framework {

namespace services {
class QuarloSettings;
}

// The game's sound engine: pools of sound-effect instances by asset key
// (instance i stored as key + i), honouring the effect and music switches and
// volumes of the settings. Nothing plays before the settings are loaded.
class QuarloSounds : public platform::GameComponent {
public:
    static constexpr float MUTE = 0;

    explicit QuarloSounds(platform::Game& game);

    bool MusicAllowed = false;
    bool CheckedForMusic = false;
    platform::TimeSpan FadingInTime;
    platform::TimeSpan TotalFadingInTime;
    platform::TimeSpan FadingOutTime;
    platform::TimeSpan TotalFadingOutTime;
    bool FadingIn = false;
    bool FadingOut = false;
    std::string FadingInAsset;
    std::string FadingOutAsset;

    // Effects, on the whole pool.
    // Plays the first stopped instance at SFXVolume; dropped when all are busy.
    void PlaySoundEffect(const std::string& asset);
    void StopSoundEffect(const std::string& asset);
    void PauseSoundEffect(const std::string& asset);
    void ResumeSoundEffect(const std::string& asset);
    void MuteSoundEffect(const std::string& asset);
    void UnMuteSoundEffect(const std::string& asset, bool isSong);
    void SetSoundEffectVolume(const std::string& asset, float volume);
    // Sets the loop flag of the stopped instances.
    void SetSoundToLoop(const std::string& asset);

    // Music from instance 0 of a pool; plays only after CheckForMusic.
    void CheckForMusic();
    void PlaySoundEffectAsSong(const std::string& asset, bool looped);
    void PauseSoundEffectAsSong(const std::string& asset);
    void ResumeSoundEffectAsSong(const std::string& asset);
    void StopSoundEffectAsSong(const std::string& asset, bool forceStop);

    // Songs through the media player.
    void PlaySong(const std::string& asset);
    void PauseCurrentSong();

    // Fades of music from a pool; a length of zero or less sets the end at once.
    void FadeInMusicEffect(const std::string& asset, platform::TimeSpan time);
    void FadeOutMusicEffect(const std::string& asset, platform::TimeSpan time);
    void Update(const platform::GameTime& gameTime) override;

private:
    // The loaded settings, or null before they are loaded.
    static const services::QuarloSettings* Settings();
    // Instance i of the pool, null past its end.
    static platform::SoundEffectInstance* Instance(const std::string& asset, int i);
    template <class F> static void ForEachInstance(const std::string& asset, F f);
    void SetPoolVolume(const std::string& asset, float volume);
};

} // namespace framework
