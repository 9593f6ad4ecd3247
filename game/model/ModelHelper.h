#pragma once
#include "game/model/AI.h"
#include "game/model/RandomSource.h"
#include "game/model/Tile.h"
#include "game/model/VelmoraGameType.h"
#include <memory>
#include <vector>

namespace game::model {

// The boneyard: a stack whose back() is the top, the next tile drawn.
using TileStack = std::vector<Tile>;

class ModelHelper {
public:
    // The 28 tiles of a double-six set, [i|j] with i <= j, shuffled from the end.
    static TileStack GenerateShuffledTailDeck(RandomSource& random);
    // The strategy of a variant: Muggins, Block, Draw, or the basic one for anything else.
    static std::unique_ptr<AI> PrepereAi(VelmoraGameType type, std::shared_ptr<RandomSource> aiRandom);
};

} // namespace game::model
