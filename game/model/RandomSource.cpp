/*
 * Draws integers and fractions from one engine, so the order of calls decides the results.
 */
#include "game/model/RandomSource.h"

namespace game::model {

DefaultRandomSource::DefaultRandomSource()
{
    std::random_device device;
    std::seed_seq seeds{device(), device(), device(), device()};
    engine.seed(seeds);
}

DefaultRandomSource::DefaultRandomSource(std::uint64_t seed) : engine(seed) {}

int DefaultRandomSource::NextInt(int maxInclusive)
{
    // The distribution requires a lower bound no greater than the upper one; this exit also leaves
    // the engine where it was.
    if (maxInclusive <= 0)
        return 0;
    return std::uniform_int_distribution<int>(0, maxInclusive)(engine);
}

double DefaultRandomSource::NextDouble()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

} // namespace game::model
