#pragma once
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

struct Mix_Chunk;

namespace platform {

enum class SoundState { Playing = 0, Paused = 1, Stopped = 2 };

class AudioDevice;
class SoundEffect;

// One playing voice of a sound effect, on a mixer channel of its own. Without
// an audio device it is silent but keeps its state: a non-looped play ends
// after the sound's length.
class SoundEffectInstance {
public:
    ~SoundEffectInstance();
    SoundEffectInstance(const SoundEffectInstance&) = delete;
    SoundEffectInstance& operator=(const SoundEffectInstance&) = delete;

    // Playing turns into Stopped when the sound has finished.
    SoundState State() const;
    float Volume() const { return volume; }
    // Clamped to 0..1.
    void SetVolume(float v);
    bool IsLooped() const { return looped; }
    // Changes the flag only while stopped, as the loop of a running voice is fixed.
    void SetIsLooped(bool looped);

    // From the start when stopped, resumes when paused, nothing when playing.
    void Play();
    // How many times Play started it from the start: a short sound can be
    // over before a caller looks at its state.
    std::uint64_t Plays() const { return plays; }
    // Immediate: silent at once. Otherwise a short fade-out; Stopped at once either way.
    void Stop(bool immediate = true);
    void Pause();
    void Resume();

private:
    friend class SoundEffect;
    explicit SoundEffectInstance(std::shared_ptr<const SoundEffect> effect);
    bool Audible() const; // has a mixer channel to play on

    std::shared_ptr<const SoundEffect> effect;
    int channel = -1;
    float volume = 1;
    bool looped = false;
    mutable SoundState state = SoundState::Stopped;
    std::uint64_t plays = 0;
    // Silent mode: when the current play ends (playStarted + remaining length).
    std::chrono::steady_clock::time_point silentEnd;
    std::chrono::steady_clock::duration silentRemaining{};
};

class SoundEffect : public std::enable_shared_from_this<SoundEffect> {
public:
    ~SoundEffect();
    SoundEffect(const SoundEffect&) = delete;
    SoundEffect& operator=(const SoundEffect&) = delete;

    std::unique_ptr<SoundEffectInstance> CreateInstance();
    std::chrono::nanoseconds Duration() const { return duration; }

private:
    friend class AudioDevice;
    friend class SoundEffectInstance;
    SoundEffect(Mix_Chunk* chunk, std::chrono::nanoseconds duration);

    Mix_Chunk* chunk; // null without a device
    std::chrono::nanoseconds duration;
};

// A piece of music for the media player (OGG, WAV or what the mixer reads).
class Song {
public:
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;
    const std::filesystem::path& Path() const { return path; }

private:
    friend class AudioDevice;
    friend class MediaPlayer;
    Song(void* music, std::filesystem::path path);

    void* music; // Mix_Music, null without a device
    std::filesystem::path path;
};

// The one music stream.
class MediaPlayer {
public:
    static void Play(Song& song);
    static void Pause();
    static void Resume();
    static void Stop();
    static SoundState State();
    static void SetVolume(float v);
    static float Volume();
    static void SetIsRepeating(bool repeating);
    static bool IsRepeating();
};

// Opens the mixer (shared by every AudioDevice of the process) when the first sound is loaded or
// HasDevice is asked, not when made: the first frame plays nothing and need not wait for the sound
// system. When no device can be opened, HasDevice is false and every sound is silent; nothing fails.
class AudioDevice {
public:
    // openDevice false: never touches the sound hardware (silent, as on CI).
    explicit AudioDevice(bool openDevice = true);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Throws std::runtime_error naming the file when missing or unreadable.
    std::shared_ptr<SoundEffect> LoadSoundEffect(const std::filesystem::path& wav);
    std::shared_ptr<Song> LoadSong(const std::filesystem::path& path);
    bool HasDevice() const;

private:
    void Open() const;

    bool wantsDevice;
    mutable std::once_flag openOnce;
    mutable bool hasDevice = false;
};

} // namespace platform
