#pragma once
#include <functional>
#include <memory>

#include "platform/host/Game.h"

namespace app {

// Creates the game object for the page, on the host's devices. The platform
// helper is installed before it runs.
using GameFactory = std::function<std::unique_ptr<platform::Game>(platform::GameServices&)>;

// The domino game.
GameFactory VelmoraGameFactory();

} // namespace app
