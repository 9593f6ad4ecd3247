/*
 * Answers questions derived from the stored preferences: which artwork a style index stands for,
 * which name key the variant has and whether its tutorial question is still open.
 */
#include "framework/services/AppSettings.h"

#include <algorithm>

namespace framework::services {

AppSettings::AppSettings() = default;

AppSettings AppSettings::Blank()
{
    // Fields not set below keep what default construction gives them.
    AppSettings s;
    s.PlayerCount = 0;
    s.VictoryLimit = VelmoraVictoryLimit::Fifty;
    s.GameType = VelmoraGameType::Muggins;
    return s;
}

int32_t AppSettings::GetDotStyleIndex() const
{
    // Styles 1 and 2 share dot style 2. Style 4 and any value out of range give 0.
    switch (DominoStyleIndex) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}

int32_t AppSettings::GetBackStyleIndex() const
{
    // The order is not that of the styles: 2 gives back 3, and 3 gives back 2.
    switch (DominoStyleIndex) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 0;
    }
}

namespace {
constexpr int32_t DOMINO_STYLES = 5;
constexpr int32_t BACKGROUND_STYLES = 3;
} // namespace

int32_t AppSettings::ClampedDominoStyleIndex() const
{
    // A stored 7 becomes 4 and a stored -1 becomes 0.
    return std::clamp(DominoStyleIndex, 0, DOMINO_STYLES - 1);
}

int32_t AppSettings::ClampedBackgroundStyleIndex() const
{
    return std::clamp(BackgroundStyleIndex, 0, BACKGROUND_STYLES - 1);
}

std::string AppSettings::CurrentModeResourceString() const
{
    return game::model::VariantNameKey(GameType);
}

bool AppSettings::NeedsToAskForTutorial() const
{
    switch (GameType) {
    case VelmoraGameType::Muggins:
        return !HasAskedForMugginsTutorial;
    case VelmoraGameType::Block:
        return !HasAskedForBlockTutorial;
    case VelmoraGameType::Draw:
        return !HasAskedForDrawTutorial;
    }
    // Reached when GameType holds a number outside the three variants.
    return false;
}

} // namespace framework::services
