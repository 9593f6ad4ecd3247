#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace contentgen {

// Synthesises the sound effects and writes them as 16-bit mono PCM WAV at 44100 Hz.
class SoundSynth {
public:
    static constexpr int SAMPLE_RATE = 44100;

    // The keys of the sound effects ("sounds/move", ...).
    static const std::vector<std::string>& Sounds();
    static void WriteAll(const std::filesystem::path& contentDir);

    // The samples of one effect in [-1, 1]; throws std::invalid_argument for an unknown key.
    static std::vector<float> Synthesize(const std::string& key);
    static std::vector<uint8_t> EncodeWav(const std::vector<float>& samples);
};

} // namespace contentgen
