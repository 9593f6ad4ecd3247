/*
 * Checks sounds and songs first on an AudioDevice made without a device, where the state of an
 * instance follows the calls and the clock alone, and then on the real mixer with SDL's dummy
 * driver. Each test writes its own short WAV files to a temporary folder, loads them as effects
 * and makes instances that are played, paused and stopped on their own. The mixer tests set the
 * driver variable before they make the device, and skip themselves when no driver can be opened.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/audio/Audio.h"

#include <SDL.h>
#include "support/TestSupport.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Polls every 5 ms until the state is reached or the limit has passed. The last reading after the
// loop catches a change that came during the final sleep.
bool WaitForState(const SoundEffectInstance& instance, SoundState state, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (instance.State() == state)
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return instance.State() == state;
}

TEST(AudioWithoutDevice, InstancesKeepTheirStateSilently)
{
    testsupport::TempDir dir;
    AudioDevice audio(false);
    EXPECT_FALSE(audio.HasDevice());
    auto effect = audio.LoadSoundEffect(testsupport::WriteWav(dir.Path() / "click.wav", 400));
    double ms = std::chrono::duration<double, std::milli>(effect->Duration()).count();
    // The length is worked out from the file's samples, so a millisecond is allowed for rounding.
    EXPECT_NEAR(ms, 400, 1);
    auto instance = effect->CreateInstance();

    EXPECT_EQ(instance->State(), SoundState::Stopped);
    instance->Pause();
    instance->Resume();
    EXPECT_EQ(instance->State(), SoundState::Stopped) << "pause and resume do not start a stopped sound";
    instance->Play();
    EXPECT_EQ(instance->State(), SoundState::Playing);
    instance->Pause();
    EXPECT_EQ(instance->State(), SoundState::Paused);
    instance->Resume();
    EXPECT_EQ(instance->State(), SoundState::Playing);
    // Even with false the sound counts as stopped directly after the call.
    instance->Stop(false);
    EXPECT_EQ(instance->State(), SoundState::Stopped);

    // The volume is held between 0 and 1: 1.7 becomes 1 and -1 becomes 0, with no exception.
    instance->SetVolume(1.7f);
    EXPECT_EQ(instance->Volume(), 1.0f);
    instance->SetVolume(-1);
    EXPECT_EQ(instance->Volume(), 0.0f);

    // The loop flag of a running voice is fixed.
    instance->Play();
    instance->SetIsLooped(true);
    EXPECT_FALSE(instance->IsLooped());
    instance->Stop();
    instance->SetIsLooped(true);
    EXPECT_TRUE(instance->IsLooped());
}

TEST(AudioWithoutDevice, ASilentPlayEndsAfterTheSoundsLengthUnlessLooped)
{
    testsupport::TempDir dir;
    AudioDevice audio(false);
    auto effect = audio.LoadSoundEffect(testsupport::WriteWav(dir.Path() / "tick.wav", 30));
    auto once = effect->CreateInstance();
    auto looped = effect->CreateInstance();
    looped->SetIsLooped(true);
    once->Play();
    looped->Play();
    EXPECT_TRUE(WaitForState(*once, SoundState::Stopped, testsupport::WAIT_DEADLINE));
    // Both sounds last 30 ms and started together, so by the time the first has ended the looped
    // one has run for about its length too.
    EXPECT_EQ(looped->State(), SoundState::Playing);

    // Time spent paused does not count: paused for twice its length, it plays
    // on after Resume. A try whose own steps took the sound's length (a thread
    // held off the processor) shows nothing and is made again.
    constexpr auto LENGTH = 200ms;
    auto tone = audio.LoadSoundEffect(
        testsupport::WriteWav(dir.Path() / "tone.wav", static_cast<int>(LENGTH.count())));
    // Declared outside the lambda, so that after the wait they hold the readings of the last try,
    // the one that was quick enough to count.
    bool pausedWhilePaused = false, playingAfterResume = false;
    EXPECT_TRUE(testsupport::WaitFor([&] {
        auto paused = tone->CreateInstance();
        const auto start = std::chrono::steady_clock::now();
        paused->Play();
        paused->Pause();
        const auto pausedAt = std::chrono::steady_clock::now();
        // 400 ms for a sound of 200 ms: if paused time counted, the sound would be over before
        // Resume.
        std::this_thread::sleep_for(2 * LENGTH);
        pausedWhilePaused = paused->State() == SoundState::Paused;
        const auto resuming = std::chrono::steady_clock::now();
        paused->Resume();
        playingAfterResume = paused->State() == SoundState::Playing;
        // Adds up only the time in which the sound could run: from before Play to after Pause, and
        // from before Resume to after the last reading. With 3 ms and 2 ms the sum is 5 ms, well
        // under 200, so the sound must still be playing; at 200 ms or more it could rightly have
        // ended, and the try is repeated.
        return (pausedAt - start) + (std::chrono::steady_clock::now() - resuming) < LENGTH;
    })) << "no try ran in less than the sound's length";
    EXPECT_TRUE(pausedWhilePaused);
    EXPECT_TRUE(playingAfterResume);
}

TEST(AudioWithoutDevice, MissingOrDamagedFilesFailNamingThem)
{
    testsupport::TempDir dir;
    AudioDevice audio(false);
    try {
        audio.LoadSoundEffect(dir.Path() / "nothing.wav");
        FAIL() << "a missing sound loaded";
    } catch (const std::runtime_error& e) {
        // The message has to name the file, so that a failed load can be traced to it.
        EXPECT_NE(std::string(e.what()).find("nothing.wav"), std::string::npos) << e.what();
    }
    // The unnamed stream is destroyed at the end of the statement, which writes and closes the
    // file before it is loaded.
    std::ofstream(dir.Path() / "junk.wav") << "not a wave";
    EXPECT_THROW(audio.LoadSoundEffect(dir.Path() / "junk.wav"), std::runtime_error);
    EXPECT_THROW(audio.LoadSong(dir.Path() / "nothing.ogg"), std::runtime_error);

    auto song = audio.LoadSong(testsupport::WriteWav(dir.Path() / "song.wav", 50));
    // The player is used through static calls, so its state is shared by the whole process; the
    // Stop at the end leaves it stopped for later tests.
    MediaPlayer::Play(*song);
    EXPECT_EQ(MediaPlayer::State(), SoundState::Playing);
    MediaPlayer::Pause();
    EXPECT_EQ(MediaPlayer::State(), SoundState::Paused);
    MediaPlayer::Stop();
    EXPECT_EQ(MediaPlayer::State(), SoundState::Stopped);
}

// The first frame plays nothing: the sound system starts with the first sound.
TEST(AudioOnTheMixer, OpensTheSoundSystemWhenTheFirstSoundIsLoaded)
{
    // The last argument 0 keeps a driver that the environment already names. SDL reads the
    // variable when its audio starts, so it has to be set before the first load.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testsupport::TempDir dir;
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "an earlier test left the sound system running";
    AudioDevice audio(true);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "opened when made";
    auto effect = audio.LoadSoundEffect(testsupport::WriteWav(dir.Path() / "click.wav", 40));
    // Asked after the load, since that is when the sound system is to be opened.
    if (!audio.HasDevice())
        GTEST_SKIP() << "no audio driver available here";
    EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    const double ms = std::chrono::duration<double, std::milli>(effect->Duration()).count();
    EXPECT_NEAR(ms, 40, 1);
}

// With SDL's dummy audio driver the mixer really runs: channels finish in real time.
TEST(AudioOnTheMixer, EachInstanceHasItsChannelAndReportsItsEnd)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testsupport::TempDir dir;
    AudioDevice audio(true);
    if (!audio.HasDevice())
        GTEST_SKIP() << "no audio driver available here";
    auto shortSound = audio.LoadSoundEffect(testsupport::WriteWav(dir.Path() / "short.wav", 40));
    // Three seconds, so that all the voices are still sounding while their states are read one
    // after another.
    auto longSound = audio.LoadSoundEffect(testsupport::WriteWav(dir.Path() / "long.wav", 3000));

    // More voices than the mixer's first allocation: every one plays.
    std::vector<std::unique_ptr<SoundEffectInstance>> voices;
    for (int i = 0; i < 20; ++i) {
        voices.push_back(longSound->CreateInstance());
        voices.back()->Play();
    }
    for (auto& v : voices)
        EXPECT_EQ(v->State(), SoundState::Playing);
    voices[5]->Pause();
    EXPECT_EQ(voices[5]->State(), SoundState::Paused);
    voices[6]->Stop();
    EXPECT_EQ(voices[6]->State(), SoundState::Stopped);
    EXPECT_EQ(voices[7]->State(), SoundState::Playing) << "stopping one voice leaves the others";

    auto blip = shortSound->CreateInstance();
    blip->Play();
    EXPECT_TRUE(WaitForState(*blip, SoundState::Stopped, testsupport::WAIT_DEADLINE));
    // Replayable after it ended.
    blip->Play();
    EXPECT_EQ(blip->State(), SoundState::Playing);
    voices.clear(); // frees their channels while the mixer is open
}

} // namespace
