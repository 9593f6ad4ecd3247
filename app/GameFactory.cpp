/*
 * Returns a factory without captured state; each call builds a new domino game.
 */
#include "app/GameFactory.h"

#include "game/ui/VelmoraGame.h"

namespace app {

GameFactory VelmoraGameFactory()
{
    return [](platform::GameServices& services) -> std::unique_ptr<platform::Game> {
        return std::make_unique<game::ui::VelmoraGame>(services);
    };
}

} // namespace app
