#pragma once
#include <functional>

namespace platform {

// Process-wide handlers of the game's suspension (the window closing), run
// on the main thread after the game's own suspension handlers. Services that
// are not part of the game object (the promotion client's statistics)
// subscribe here; any thread may subscribe.
class AppSuspension {
public:
    static int Subscribe(std::function<void()> handler);
    static void Unsubscribe(int id);
    // The host's end of a run (Game::ShutDown). A throwing handler is logged.
    static void Raise();
};

} // namespace platform
