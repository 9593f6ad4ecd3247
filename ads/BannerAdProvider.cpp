/*
 * Decides whether a banner provider may run on a given component and whether the screen counts as
 * portrait, from the component's current state alone unless an external portrait function is set.
 */
#include "ads/BannerAdProvider.h"

#include <typeinfo>

#include "framework/QuarloGame.h"
#include "framework/QuarloGameComponent.h"

namespace ads {

float BannerAdProvider::AdUIControlRenderScale = BannerAdProvider::DefaultAdUIControlRenderScale;
BannerAdProvider::IsPortraitModeFunction BannerAdProvider::ExternalPortraitModeFunction;

bool BannerAdProvider::ShouldUpdate(const framework::QuarloGameComponent& component) const
{
    // typeid gives the object's dynamic type, so a screen class derived from the registered one
    // does not match.
    if (std::type_index(typeid(component)) != componentType)
        return false;
    if (!component.Visible() || !component.Enabled() || component.ActiveChild)
        return false;
    // A game that is not a QuarloGame has no transition state to check and passes.
    const auto* game = dynamic_cast<const framework::QuarloGame*>(&component.GetGame());
    return !(game && game->IsTransitioning);
}

bool BannerAdProvider::IsPortraitDrawMode(const framework::QuarloGameComponent& component)
{
    if (ExternalPortraitModeFunction)
        return ExternalPortraitModeFunction();
    // A square draw mode or a missing one counts as landscape.
    return component.DrawMode && component.DrawMode->BaseHeight > component.DrawMode->BaseWidth;
}

} // namespace ads
