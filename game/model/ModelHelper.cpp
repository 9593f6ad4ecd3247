/*
 * Builds a shuffled tile set and creates the strategy object that matches a game variant.
 */
#include "game/model/ModelHelper.h"
#include "game/model/BlockAi.h"
#include "game/model/DrawAi.h"
#include "game/model/MugginsAi.h"
#include <utility>

namespace game::model {

TileStack ModelHelper::GenerateShuffledTailDeck(RandomSource& random)
{
    std::vector<Tile> tiles;
    tiles.reserve(28);
    for (int i = 0; i <= 6; ++i)
        for (int j = i; j <= 6; ++j)
            tiles.emplace_back(i, j);
    // Fisher-Yates from the back: with 28 tiles n runs from 27 down to 1, and each pass swaps
    // entry n with one drawn from 0 to n. The bound includes n so that a tile may stay put;
    // without it some orders could never come up.
    for (int n = static_cast<int>(tiles.size()); n > 1;) {
        --n;
        int k = random.NextInt(n);
        if (k < 0 || k > n) // a misbehaving source must not corrupt the set
            k = n;
        std::swap(tiles[k], tiles[n]);
    }
    // Pushed first to last: the last entry ends on top.
    return tiles;
}

std::unique_ptr<AI> ModelHelper::PrepereAi(VelmoraGameType type, std::shared_ptr<RandomSource> aiRandom)
{
    switch (type) {
    case VelmoraGameType::Muggins:
        return std::make_unique<MugginsAi>(std::move(aiRandom));
    case VelmoraGameType::Block:
        return std::make_unique<BlockAi>(std::move(aiRandom));
    case VelmoraGameType::Draw:
        return std::make_unique<DrawAi>(std::move(aiRandom));
    }
    return std::make_unique<BasicAi>(std::move(aiRandom));
}

} // namespace game::model
