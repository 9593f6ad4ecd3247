#pragma once
#include <memory>

#include "app/GameFactory.h"

namespace platform {
class ContentManager;
class OverlayCanvas;
} // namespace platform
namespace framework {
class BMFontOverlayText;
namespace services {
class WindowsPlatformHelper;
}
} // namespace framework

namespace app {

// The one page of the application: the overlay canvas over the game, the
// platform helper made for it, and the game object.
class GamePage {
public:
    static GamePage* Current;

    // Installs the platform helper, then creates the game through the factory.
    GamePage(platform::GameServices& services, const GameFactory& factory);
    ~GamePage();
    GamePage(const GamePage&) = delete;
    GamePage& operator=(const GamePage&) = delete;

    platform::Game& Game() const { return *_game; }
    platform::OverlayCanvas& LayoutCanvas() const { return *layoutCanvas; }
    framework::services::WindowsPlatformHelper& Helper() const { return *helper; }

private:
    std::unique_ptr<platform::ContentManager> overlayContent;
    std::unique_ptr<framework::BMFontOverlayText> overlayText;
    std::unique_ptr<platform::OverlayCanvas> layoutCanvas;
    std::unique_ptr<framework::services::WindowsPlatformHelper> helper;
    std::unique_ptr<platform::Game> _game;
};

} // namespace app
