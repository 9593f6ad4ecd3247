#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The game's settings vocabulary, shared by the rules and the settings file:
// this header depends on nothing but the standard library, so the settings
// objects can use it without the rules depending on the framework.
namespace game::model {

// The variant, as stored in the settings.
enum class VelmoraGameType : int32_t { Muggins = 0, Block = 1, Draw = 2 };

// The resource key of a variant's name: "Muggins", "Block", "Draw", "" for anything else.
constexpr const char* VariantNameKey(VelmoraGameType type)
{
    switch (type) {
    case VelmoraGameType::Muggins:
        return "Muggins";
    case VelmoraGameType::Block:
        return "Block";
    case VelmoraGameType::Draw:
        return "Draw";
    }
    return "";
}

// The victory limit, as stored in the settings (50, 100 or 200 points).
enum class VelmoraVictoryLimit : int32_t { Fifty = 0, Hundred = 1, TwoHundred = 2 };

// Points for a limit setting; anything unknown gives 50.
constexpr int VictoryLimitToPoints(VelmoraVictoryLimit limit)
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

// The seat names of a first start; entry 0 is the human's.
inline const std::vector<std::string>& DefaultPlayerNames()
{
    static const std::vector<std::string> names{"Player", "Robert", "Jeff", "Katie"};
    return names;
}

} // namespace game::model
