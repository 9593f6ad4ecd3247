/*
 * Maps the stored victory limit to points; Fifty has no case and takes the default.
 */
#include "game/model/VelmoraGameType.h"

namespace game::model {

int VictoryLimitToPoints(VelmoraVictoryLimit limit)
{
    switch (limit) {
    case VelmoraVictoryLimit::Hundred:
        return 100;
    case VelmoraVictoryLimit::TwoHundred:
        return 200;
    default:
        return 50;
    }
}

} // namespace game::model
