/*
 * Builds a set of short sound effects from sine waves and seeded noise and writes each one as a
 * 16-bit mono WAV file. WriteAll takes each key in turn: Synthesize runs the recipe for that key,
 * Finish sets its loudness and fades its ends, and EncodeWav turns the floats into file bytes.
 * Recipes add up their layers without minding the level, since Finish rescales the whole buffer
 * afterwards. Generators and filters are local to each recipe call, so no sound depends on another
 * and a repeated run draws the same noise. A new sound needs both an entry in Sounds and a branch
 * in Synthesize.
 */
#include "SoundSynth.h"

#include "AtomicFile.h"
#include "Random.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace contentgen {

namespace {

constexpr double PI = 3.14159265358979323846;
// A double, so that i / RATE with an integer index gives fractional seconds instead of an integer
// division.
constexpr double RATE = SoundSynth::SAMPLE_RATE;

// A second-order filter with the usual audio cookbook coefficients.
class Biquad {
public:
    // Passes a constant signal unchanged: the numerator and denominator coefficients both sum to 2
    // - 2c. Higher q gives a stronger resonance near the cutoff.
    static Biquad LowPass(double frequency, double q)
    {
        const double w = 2 * PI * frequency / RATE, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return Biquad((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad BandPass(double frequency, double q)
    {
        const double w = 2 * PI * frequency / RATE, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return Biquad(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
    }
    static Biquad HighPass(double frequency, double q)
    {
        const double w = 2 * PI * frequency / RATE, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        return Biquad((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    // Filters one sample using the two previous inputs and outputs, so samples must arrive in
    // order and each signal needs its own Biquad.
    double Process(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value is shifted first; the other way round, x2 would receive the new sample.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    // Dividing by a0 once here spares Process a division per sample.
    Biquad(double b0, double b1, double b2, double a0, double a1, double a2)
        : b0(b0 / a0), b1(b1 / a0), b2(b2 / a0), a1(a1 / a0), a2(a2 / a0)
    {
    }
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

std::vector<float> Silence(double seconds)
{
    return std::vector<float>(static_cast<size_t>(seconds * RATE), 0.0f);
}

// A bell-like note: a few inharmonic partials, each decaying at its own rate.
void AddBell(std::vector<float>& out, double start, double frequency, double length, double gain)
{
    // Each row holds a frequency multiple, a level and a decay factor; higher partials are quieter
    // and die sooner.
    static const double partials[][3] = {
        {1.0, 1.0, 1.0}, {2.0, 0.45, 1.6}, {3.01, 0.22, 2.4}, {4.2, 0.12, 3.5}};
    const size_t begin = static_cast<size_t>(start * RATE);
    const size_t count = static_cast<size_t>(length * RATE);
    // Samples are added to what is there, so notes may overlap, and a note running past the buffer
    // is cut off.
    for (size_t i = 0; i < count && begin + i < out.size(); ++i) {
        const double t = i / RATE;
        const double attack = std::min(1.0, t / 0.004);
        double v = 0;
        for (const auto& p : partials) {
            // Decay is relative to the length: the fundamental has fallen to exp(-5), about 0.007,
            // when the note ends.
            v += p[1] * std::sin(2 * PI * frequency * p[0] * t) * std::exp(-t * p[2] * 5.0 / length);
        }
        out[begin + i] += static_cast<float>(gain * attack * v);
    }
}

// A mellow note (sine with a soft second and third harmonic) under an attack-release envelope.
void AddTone(std::vector<float>& out, double start, double frequency, double length, double gain,
             double decay)
{
    const size_t begin = static_cast<size_t>(start * RATE);
    const size_t count = static_cast<size_t>(length * RATE);
    for (size_t i = 0; i < count && begin + i < out.size(); ++i) {
        const double t = i / RATE;
        // An 8 ms attack, a decay per second and a 30 ms release. The release matters for short
        // notes: with decay 7 over 0.3 s the exponential alone still leaves about 0.12, which
        // would stop with a click.
        const double env =
            std::min(1.0, t / 0.008) * std::exp(-t * decay) * std::min(1.0, (length - t) / 0.03);
        const double phase = 2 * PI * frequency * t;
        const double v = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
        out[begin + i] += static_cast<float>(gain * env * v);
    }
}

std::vector<float> Button()
{
    // A soft click: a short high blip with a tick of filtered noise.
    auto out = Silence(0.1);
    Random random(101);
    Biquad tick = Biquad::BandPass(3200, 1.2);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / RATE;
        const double blip = std::sin(2 * PI * 1650 * t) * std::exp(-t * 90);
        const double noise = tick.Process(random.Signed()) * std::exp(-t * 400);
        out[i] = static_cast<float>(0.55 * blip + 0.9 * noise);
    }
    return out;
}

std::vector<float> Move()
{
    // A tile laid on wood: a resonant low-passed noise burst plus the knock of the table.
    auto out = Silence(0.28);
    Random random(202);
    Biquad body = Biquad::LowPass(900, 4.0);
    Biquad thump = Biquad::LowPass(2400, 0.8);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / RATE;
        // Burst and click take alternate values from one generator, so swapping these lines
        // changes the sound.
        const double burst = body.Process(random.Signed()) * std::exp(-t * 45);
        const double click = thump.Process(random.Signed()) * std::exp(-t * 700);
        // The shrinking phase term bends the pitch: the knock starts near 161 Hz and settles
        // upward to 190 Hz.
        const double knock = std::sin(2 * PI * 190 * t + 3 * std::exp(-t * 60)) * std::exp(-t * 32) +
                             0.5 * std::sin(2 * PI * 430 * t) * std::exp(-t * 55);
        out[i] = static_cast<float>(0.9 * burst + 0.5 * click + 0.55 * knock);
    }
    return out;
}

std::vector<float> Draw()
{
    // A tile slid over the table: soft noise through a band that moves upward, swelling and fading.
    auto out = Silence(0.32);
    Random random(303);
    const double length = out.size() / RATE;
    Biquad rumbleCut = Biquad::HighPass(300, 0.7);
    Biquad lowBand = Biquad::BandPass(1800, 0.9);
    Biquad highBand = Biquad::BandPass(3600, 1.2);
    double coloured = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double u = (i / RATE) / length;
        // Averaging with the previous value dulls the white noise before it is filtered.
        coloured = coloured * 0.5 + random.Signed() * 0.5;
        const double noise = rumbleCut.Process(coloured);
        // The exponent moves the peak forward, to about 37% of the length, so the fade lasts
        // longer than the swell.
        const double swell = std::sin(PI * std::pow(u, 0.7));
        // Both filters run on every sample to keep their state continuous while the mix crosses
        // from the low band to the high one.
        const double v = lowBand.Process(noise) * (1 - u) + highBand.Process(noise) * u;
        out[i] = static_cast<float>(v * swell * swell);
    }
    return out;
}

std::vector<float> Score()
{
    // A bright two-note chime, a fifth apart.
    auto out = Silence(0.65);
    AddBell(out, 0.0, 1046.5, 0.45, 0.5);
    AddBell(out, 0.12, 1568.0, 0.53, 0.5);
    return out;
}

std::vector<float> Win()
{
    // A rising major arpeggio that lands on the octave.
    auto out = Silence(0.8);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    for (int i = 0; i < 4; ++i) {
        const double start = i * 0.11;
        // The last note starts at 0.33 s and rings for 0.47 s, exactly to the end of the buffer.
        const double length = i == 3 ? 0.8 - start : 0.3;
        AddTone(out, start, notes[i], length, i == 3 ? 0.42 : 0.32, i == 3 ? 3.5 : 7.0);
        AddBell(out, start, notes[i] * 2, length, 0.08);
    }
    return out;
}

std::vector<float> Lose()
{
    // A falling minor phrase, slower and darker.
    auto out = Silence(0.8);
    const double notes[] = {392.0, 311.13, 261.63};
    const double starts[] = {0.0, 0.2, 0.4};
    for (int i = 0; i < 3; ++i) {
        // Notes start 0.2 s apart but last 0.26 s, so each overlaps the next slightly.
        const double length = i == 2 ? 0.4 : 0.26;
        AddTone(out, starts[i], notes[i], length, 0.42, i == 2 ? 3.0 : 5.0);
    }
    Biquad soften = Biquad::LowPass(1400, 0.7);
    for (float& s : out) {
        s = static_cast<float>(soften.Process(s));
    }
    return out;
}

// Scales to a common peak and fades both ends so nothing clicks.
void Finish(std::vector<float>& samples, double peak)
{
    float max = 0;
    for (float s : samples) {
        max = std::max(max, std::fabs(s));
    }
    // An all-zero buffer gets gain 0, avoiding a division by zero. The peak is measured before the
    // fades, which can lower it.
    const float gain = max > 0 ? static_cast<float>(peak / max) : 0.0f;
    const size_t fadeIn = static_cast<size_t>(0.002 * RATE);
    const size_t fadeOut = static_cast<size_t>(0.02 * RATE);
    for (size_t i = 0; i < samples.size(); ++i) {
        float env = 1.0f;
        if (i < fadeIn) {
            env = static_cast<float>(i) / fadeIn;
        }
        const size_t fromEnd = samples.size() - 1 - i;
        if (fromEnd < fadeOut) {
            // Taking the smaller value keeps both fades valid where they overlap in a very short
            // buffer.
            env = std::min(env, static_cast<float>(fromEnd) / fadeOut);
        }
        samples[i] *= gain * env;
    }
}

// Writes the lowest byte first whatever the host's byte order; bytes must not exceed 4, the width
// of value.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

} // namespace

const std::vector<std::string>& SoundSynth::Sounds()
{
    static const std::vector<std::string> sounds = {"sounds/button", "sounds/move", "sounds/draw",
                                                    "sounds/score",  "sounds/win",  "sounds/lose"};
    return sounds;
}

std::vector<float> SoundSynth::Synthesize(const std::string& key)
{
    std::vector<float> samples;
    // Used by the sounds whose branch sets no peak of its own: score, win and lose.
    double peak = 0.7;
    if (key == "sounds/button") {
        samples = Button();
        peak = 0.5;
    } else if (key == "sounds/move") {
        samples = Move();
        peak = 0.8;
    } else if (key == "sounds/draw") {
        samples = Draw();
        peak = 0.55;
    } else if (key == "sounds/score") {
        samples = Score();
    } else if (key == "sounds/win") {
        samples = Win();
    } else if (key == "sounds/lose") {
        samples = Lose();
    } else {
        throw std::invalid_argument("no sound named " + key);
    }
    Finish(samples, peak);
    return samples;
}

std::vector<uint8_t> SoundSynth::EncodeWav(const std::vector<float>& samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    const auto tag = [&](char a, char b, char c, char d) {
        for (char ch : {a, b, c, d}) {
            out.push_back(static_cast<uint8_t>(ch));
        }
    };
    tag('R', 'I', 'F', 'F');
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes minus 8 gives 36, plus the
    // data.
    PutLe(out, 36 + dataBytes, 4);
    tag('W', 'A', 'V', 'E');
    tag('f', 'm', 't', ' ');
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 1, 2); // mono
    PutLe(out, SAMPLE_RATE, 4);
    // Bytes per second, bytes per frame and bits per sample follow; all must change together if
    // the sample format does.
    PutLe(out, SAMPLE_RATE * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    tag('d', 'a', 't', 'a');
    PutLe(out, dataBytes, 4);
    for (float s : samples) {
        // Clamping first keeps the result within -32767 to 32767, so the int16_t cast cannot wrap.
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        PutLe(out, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xFFFF, 2);
    }
    return out;
}

void SoundSynth::WriteAll(const std::filesystem::path& contentDir)
{
    for (const std::string& key : Sounds()) {
        // The key doubles as the path below contentDir, so "sounds/move" becomes sounds/move.wav.
        AtomicFile::Write(contentDir / (key + ".wav"), EncodeWav(Synthesize(key)));
    }
}

} // namespace contentgen
