#pragma once

namespace game::model {

// The variant, as stored in the settings.
enum class VelmoraGameType : int { Muggins = 0, Block = 1, Draw = 2 };

// The victory limit, as stored in the settings (50, 100 or 200 points).
enum class VelmoraVictoryLimit : int { Fifty = 0, Hundred = 1, TwoHundred = 2 };

// Points for a limit setting; anything unknown gives 50.
int VictoryLimitToPoints(VelmoraVictoryLimit limit);

} // namespace game::model
