/*
 * Plays sounds and one music stream through SDL_mixer, and keeps the play states going by
 * themselves when no device is open. AudioDevice opens the mixer on first need and counts its
 * users; the last one to go closes it. An instance takes a channel from the shared pool when it
 * plays and gives it back when destroyed. States are brought up to date when asked for, not by a
 * callback. One mutex guards the channel table and the open count; the music state has no lock.
 */
#include "platform/audio/Audio.h"

#include <SDL.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/audio/SdlMixerLibrary.h"
#include "platform/files/ContentFile.h"

namespace platform {

namespace {

constexpr int FREQUENCY = 44100;
constexpr int GRACEFUL_STOP_MS = 60;

// The mixer's functions; asked for only while a device is open, which loaded them.
const SdlMixerLibrary& Mix()
{
    return *SdlMixerLibrary::Get();
}

// The mixer is one per process; every AudioDevice shares it and its channels.
struct Mixer {
    std::mutex mutex;
    int openCount = 0;
    std::vector<bool> channelsInUse;

    static Mixer& Get()
    {
        static Mixer* mixer = new Mixer(); // never destroyed: instances may outlive statics
        return *mixer;
    }

    bool IsOpen()
    {
        std::lock_guard lock(mutex);
        return openCount > 0;
    }

    // Hands out the lowest free channel, or -1 when no device is open. With all 16 in use the
    // search ends at index 16, the table grows to 32, and 16 is returned.
    int Acquire()
    {
        std::lock_guard lock(mutex);
        if (openCount == 0)
            return -1;
        auto it = std::find(channelsInUse.begin(), channelsInUse.end(), false);
        int channel = static_cast<int>(it - channelsInUse.begin());
        if (it == channelsInUse.end()) {
            size_t grown = std::max<size_t>(16, channelsInUse.size() * 2);
            channelsInUse.resize(grown, false);
            Mix().AllocateChannels(static_cast<int>(grown));
        }
        channelsInUse[static_cast<size_t>(channel)] = true;
        return channel;
    }

    // Halted before it is marked free, under one lock, so the next Acquire gets a silent channel.
    // Numbers outside the table are ignored; opening the device anew sets it back to 16 entries.
    void Release(int channel)
    {
        std::lock_guard lock(mutex);
        if (openCount > 0)
            Mix().HaltChannel(channel);
        if (channel >= 0 && static_cast<size_t>(channel) < channelsInUse.size())
            channelsInUse[static_cast<size_t>(channel)] = false;
    }
};

// Rounds to SDL_mixer's scale of 0 to 128: 0.7 gives 89.6, plus 0.5 is 90.1, cut to 90. Expects v
// within 0..1.
int MixVolume(float v)
{
    return static_cast<int>(v * MIX_MAX_VOLUME + 0.5f);
}

// SDL's reader over a WAV file's bytes, which the caller keeps until it is closed.
SDL_RWops* WavReader(const std::string& bytes)
{
    return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
}

// Length of a WAV file read without a device.
std::chrono::nanoseconds WavLength(const std::filesystem::path& wav, const std::string& bytes)
{
    SDL_AudioSpec wavFormat;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(WavReader(bytes), 1, &wavFormat, &buffer, &length))
        throw std::runtime_error("cannot load sound \"" + wav.string() + "\": " + SDL_GetError());
    SDL_FreeWAV(buffer);
    // Turns bytes into time: 44100 Hz, stereo, 16 bits is 176400 bytes a second, so 88200 bytes
    // last half a second.
    double bytesPerSecond =
        double(wavFormat.freq) * wavFormat.channels * (SDL_AUDIO_BITSIZE(wavFormat.format) / 8);
    if (bytesPerSecond <= 0)
        return {};
    return std::chrono::nanoseconds(static_cast<int64_t>(length / bytesPerSecond * 1e9));
}

// Silent media player state, also what the real one reports.
struct MusicState {
    SoundState state = SoundState::Stopped;
    float volume = 1;
    bool repeating = false;
};
MusicState& Music()
{
    static MusicState music;
    return music;
}

} // namespace

// ---- SoundEffectInstance

SoundEffectInstance::SoundEffectInstance(std::shared_ptr<const SoundEffect> effect)
    : effect(std::move(effect))
{
}

// Release halts the channel while the effect member still holds the chunk; the effect is let go
// after this body.
SoundEffectInstance::~SoundEffectInstance()
{
    if (channel >= 0)
        Mixer::Get().Release(channel);
}

// Asked afresh at each use, since the device can close while instances live on. IsOpen locks the
// mixer's mutex, so do not call this with it held.
bool SoundEffectInstance::Audible() const
{
    return channel >= 0 && effect->chunk && Mixer::Get().IsOpen();
}

// Only Playing can go out of date. With a channel the mixer decides whether it has ended, without
// one the clock does; a silent looped sound runs until it is stopped or paused.
SoundState SoundEffectInstance::State() const
{
    if (state != SoundState::Playing)
        return state;
    if (Audible()) {
        if (!Mix().Playing(channel))
            state = SoundState::Stopped;
    } else if (!looped && std::chrono::steady_clock::now() >= silentEnd) {
        state = SoundState::Stopped;
    }
    return state;
}

void SoundEffectInstance::SetVolume(float v)
{
    volume = std::clamp(v, 0.0f, 1.0f);
    if (Audible())
        Mix().Volume(channel, MixVolume(volume));
}

void SoundEffectInstance::SetIsLooped(bool value)
{
    if (State() != SoundState::Stopped)
        return;
    looped = value;
}

void SoundEffectInstance::Play()
{
    SoundState current = State();
    if (current == SoundState::Playing)
        return;
    if (current == SoundState::Paused) {
        Resume();
        return;
    }
    // The channel is kept until destruction. When Acquire gives -1 the play runs silent, and the
    // next one from the start asks again.
    if (channel < 0 && effect->chunk)
        channel = Mixer::Get().Acquire();
    state = SoundState::Playing;
    ++plays;
    // Set for audible plays too: if the device closes midway, State() goes by this time instead.
    silentEnd = std::chrono::steady_clock::now() + effect->duration;
    if (Audible()) {
        Mix().Volume(channel, MixVolume(volume));
        // This number counts the repeats after the first play: 0 is once, -1 is without end.
        if (Mix().PlayChannel(channel, effect->chunk, looped ? -1 : 0) < 0) {
            // A mixer that refuses keeps the instance silent but consistent.
            std::cerr << "cannot play a sound: " << SDL_GetError() << '\n';
        }
    }
}

void SoundEffectInstance::Stop(bool immediate)
{
    if (Audible()) {
        if (immediate)
            Mix().HaltChannel(channel);
        else
            Mix().FadeOutChannel(channel, GRACEFUL_STOP_MS);
    }
    // Set though a fade may still be sounding; a Play during it starts afresh on the same channel.
    state = SoundState::Stopped;
}

void SoundEffectInstance::Pause()
{
    if (State() != SoundState::Playing)
        return;
    if (Audible())
        Mix().Pause(channel);
    // The end time would run out during the pause, so the rest is saved: a 2 s sound paused after
    // 0.5 s keeps 1.5 s, which Resume counts from its own moment. A looped sound can be past its
    // end, hence the floor of zero.
    silentRemaining =
        std::max(std::chrono::steady_clock::duration::zero(), silentEnd - std::chrono::steady_clock::now());
    state = SoundState::Paused;
}

void SoundEffectInstance::Resume()
{
    if (state != SoundState::Paused)
        return;
    if (Audible())
        Mix().Resume(channel);
    silentEnd = std::chrono::steady_clock::now() + silentRemaining;
    state = SoundState::Playing;
}

// ---- SoundEffect

SoundEffect::SoundEffect(Mix_Chunk* chunk, std::chrono::nanoseconds duration)
    : chunk(chunk), duration(duration)
{
}

SoundEffect::~SoundEffect()
{
    if (chunk)
        Mix().FreeChunk(chunk);
}

std::unique_ptr<SoundEffectInstance> SoundEffect::CreateInstance()
{
    return std::unique_ptr<SoundEffectInstance>(new SoundEffectInstance(shared_from_this()));
}

// ---- Song and MediaPlayer

Song::Song(void* music, std::filesystem::path path) : music(music), path(std::move(path)) {}

Song::~Song()
{
    if (!music)
        return;
    // Freeing a playing song halts it; the player then has nothing.
    if (Mixer::Get().IsOpen() && Mix().PlayingMusic())
        Music().state = SoundState::Stopped;
    Mix().FreeMusic(static_cast<Mix_Music*>(music));
}

// The state turns to Playing whatever the mixer does. If the mixer refuses the song, the next
// State() finds no music playing and reports Stopped; without a device the song counts as playing
// until paused or stopped.
void MediaPlayer::Play(Song& song)
{
    auto& m = Music();
    m.state = SoundState::Playing;
    if (song.music && Mixer::Get().IsOpen()) {
        Mix().VolumeMusic(MixVolume(m.volume));
        // Here the number counts plays, so once is 1, unlike the 0 of PlayChannel.
        if (Mix().PlayMusic(static_cast<Mix_Music*>(song.music), m.repeating ? -1 : 1) < 0)
            std::cerr << "cannot play \"" << song.path.string() << "\": " << SDL_GetError() << '\n';
    }
}

void MediaPlayer::Pause()
{
    auto& m = Music();
    if (m.state != SoundState::Playing)
        return;
    if (Mixer::Get().IsOpen())
        Mix().PauseMusic();
    m.state = SoundState::Paused;
}

void MediaPlayer::Resume()
{
    auto& m = Music();
    if (m.state != SoundState::Paused)
        return;
    if (Mixer::Get().IsOpen())
        Mix().ResumeMusic();
    m.state = SoundState::Playing;
}

void MediaPlayer::Stop()
{
    if (Mixer::Get().IsOpen())
        Mix().HaltMusic();
    Music().state = SoundState::Stopped;
}

SoundState MediaPlayer::State()
{
    auto& m = Music();
    if (m.state == SoundState::Playing && Mixer::Get().IsOpen() && !Mix().PlayingMusic())
        m.state = SoundState::Stopped;
    return m.state;
}

void MediaPlayer::SetVolume(float v)
{
    Music().volume = std::clamp(v, 0.0f, 1.0f);
    if (Mixer::Get().IsOpen())
        Mix().VolumeMusic(MixVolume(Music().volume));
}

float MediaPlayer::Volume()
{
    return Music().volume;
}

// Read when Play starts a song; one already playing keeps the setting it began with.
void MediaPlayer::SetIsRepeating(bool repeating)
{
    Music().repeating = repeating;
}

bool MediaPlayer::IsRepeating()
{
    return Music().repeating;
}

// ---- AudioDevice

AudioDevice::AudioDevice(bool openDevice) : wantsDevice(openDevice) {}

bool AudioDevice::HasDevice() const
{
    Open();
    return hasDevice;
}

// Runs once per AudioDevice, and a failure counts as done, so it is not tried again. The mutex is
// held throughout, so two devices opening at once cannot both find the count at zero.
void AudioDevice::Open() const
{
    if (!wantsDevice)
        return;
    std::call_once(openOnce, [this] {
        auto& mixer = Mixer::Get();
        std::lock_guard lock(mixer.mutex);
        if (mixer.openCount > 0) {
            ++mixer.openCount;
            hasDevice = true;
            return;
        }
        if (!SdlMixerLibrary::Get()) {
            std::cerr << "no audio: " << SdlMixerLibrary::Error() << " (sound is off)\n";
            return;
        }
        // The mixer needs SDL's audio subsystem first; when OpenAudio then fails, the subsystem is
        // given back before returning.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::cerr << "no audio: " << SDL_GetError() << " (sound is off)\n";
            return;
        }
        if (Mix().OpenAudio(FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            std::cerr << "no audio device: " << SDL_GetError() << " (sound is off)\n";
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return;
        }
        mixer.channelsInUse.assign(16, false);
        Mix().AllocateChannels(16);
        mixer.openCount = 1;
        hasDevice = true;
    });
}

// A device that did not open was not counted. Of two open ones, the first to go takes the count
// from 2 to 1 and leaves the mixer running. The mutex is held here, so IsOpen must not be called.
AudioDevice::~AudioDevice()
{
    if (!hasDevice)
        return;
    auto& mixer = Mixer::Get();
    std::lock_guard lock(mixer.mutex);
    if (--mixer.openCount > 0)
        return;
    Mix().HaltChannel(-1);
    Mix().HaltMusic();
    Mix().CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Music().state = SoundState::Stopped;
}

std::shared_ptr<SoundEffect> AudioDevice::LoadSoundEffect(const std::filesystem::path& wav)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(wav, ec))
        throw std::runtime_error("sound not found: \"" + wav.string() + "\"");
    // Must live until the load is done, as the reader makes no copy.
    const std::string bytes = ContentFile::Read(wav);
    if (!HasDevice())
        return std::shared_ptr<SoundEffect>(new SoundEffect(nullptr, WavLength(wav, bytes)));
    Mix_Chunk* chunk = Mix().LoadWAV_RW(WavReader(bytes), 1);
    if (!chunk)
        throw std::runtime_error("cannot load sound \"" + wav.string() + "\": " + SDL_GetError());
    // SDL_mixer keeps its converter's working buffer, up to four times the
    // samples' bytes: only the samples stay.
    if (chunk->allocated && chunk->alen > 0)
        if (auto* samples = static_cast<Uint8*>(SDL_realloc(chunk->abuf, chunk->alen)))
            chunk->abuf = samples;
    // The chunk is already converted to the mixer's output format, so its length follows from that
    // and not from the file's: at 44100 Hz, stereo, 16 bits, 352800 bytes are 2 s.
    int frequency = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix().QuerySpec(&frequency, &format, &channels);
    double bytesPerSecond = double(frequency) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    auto duration = bytesPerSecond > 0
                        ? std::chrono::nanoseconds(static_cast<int64_t>(chunk->alen / bytesPerSecond * 1e9))
                        : std::chrono::nanoseconds{};
    return std::shared_ptr<SoundEffect>(new SoundEffect(chunk, duration));
}

std::shared_ptr<Song> AudioDevice::LoadSong(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error("song not found: \"" + path.string() + "\"");
    if (!HasDevice())
        return std::shared_ptr<Song>(new Song(nullptr, path));
    Mix_Music* music = Mix().LoadMUS(path.string().c_str());
    if (!music)
        throw std::runtime_error("cannot load song \"" + path.string() + "\": " + SDL_GetError());
    return std::shared_ptr<Song>(new Song(music, path));
}

} // namespace platform
