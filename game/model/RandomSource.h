#pragma once
#include <cstdint>
#include <random>

namespace game::model {

// A source of random draws, injected so that tests can fix every draw.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform integer in [0, maxInclusive].
    virtual int NextInt(int maxInclusive) = 0;
    // Uniform in [0, 1).
    virtual double NextDouble() = 0;
};

// The game's generator: a Mersenne twister, seeded from the system's entropy source unless
// a seed is given.
class DefaultRandomSource : public RandomSource {
public:
    DefaultRandomSource();
    explicit DefaultRandomSource(std::uint64_t seed);
    int NextInt(int maxInclusive) override;
    double NextDouble() override;

private:
    std::mt19937_64 engine;
};

} // namespace game::model
