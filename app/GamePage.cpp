/*
 * Wires one game to its overlay and platform helper. Construction runs from the overlay's content
 * up to the game, so the factory finds the global helper already set; teardown starts with the
 * game.
 */
#include "app/GamePage.h"

#include "framework/BMFontOverlayText.h"
#include "framework/QuarloGame.h"
#include "framework/services/WindowsPlatformHelper.h"
#include "platform/drawing/ContentManager.h"
#include "platform/controls/OverlayCanvas.h"

#include <stdexcept>

namespace app {

GamePage* GamePage::Current = nullptr;

GamePage::GamePage(platform::GameServices& services, const GameFactory& factory)
{
    // The overlay's fonts come from the same content folder, loaded apart from
    // the game's asset registry so dialogs work during loading too.
    overlayContent =
        std::make_unique<platform::ContentManager>(services.Graphics, services.Audio, services.ContentRoot);
    overlayText = std::make_unique<framework::BMFontOverlayText>(*overlayContent);
    layoutCanvas = std::make_unique<platform::OverlayCanvas>(services.Graphics, overlayText.get());
    helper = std::make_unique<framework::services::WindowsPlatformHelper>(layoutCanvas.get());
    framework::QuarloGame::PlatformHelper = helper.get();
    try {
        _game = factory(services);
    } catch (...) {
        // A throwing constructor never reaches the destructor, so the global is cleared here,
        // before unwinding frees the helper it points to.
        framework::QuarloGame::PlatformHelper = nullptr;
        throw;
    }
    if (!_game) {
        framework::QuarloGame::PlatformHelper = nullptr;
        throw std::runtime_error("the game factory made no game");
    }
    _game->Overlay = layoutCanvas.get();
    Current = this;
}

GamePage::~GamePage()
{
    // The game is destroyed while its helper and canvas still exist.
    _game.reset();
    // A helper installed since by someone else stays in place.
    if (framework::QuarloGame::PlatformHelper == helper.get())
        framework::QuarloGame::PlatformHelper = nullptr;
    if (Current == this)
        Current = nullptr;
}

} // namespace app
