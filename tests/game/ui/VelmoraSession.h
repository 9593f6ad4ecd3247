#pragma once
// The real game object on a headless host with its own data folder, driven
// frame by frame with mouse input. A session can be closed (as a window close
// does) and the game started again on the same folder.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/AssetHelper.h"
#include "framework/services/AppSettingsManager.h"
#include "game/ui/BoardSession.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/GameOverDialog.h"
#include "game/ui/MainMenu.h"
#include "game/ui/ScreenConstants.h"
#include "game/ui/VelmoraGame.h"
#include "platform/host/GameHost.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/host/UiDispatcher.h"
#include "promo/DrovelLinks.h"
#include "support/TestSupport.h"

namespace velmoratest {

using platform::Vector2;

// The board tests' helper, also keeping the left margin of every rules page
// shown and whether one is showing.
class SessionHelper : public boardtest::BoardPlatformHelper {
public:
    void ShowInstructions(double left, double, double, double,
                          framework::services::AdditionalJSInject) override
    {
        PageLeftMargins.push_back(left);
        PageShown = true;
    }
    void HideInstructions() override { PageShown = false; }
    platform::OverlayCanvas* GetSwapChainPanel() override { return Canvas; }

    std::vector<double> PageLeftMargins;
    bool PageShown = false;
    // The page's overlay canvas, when the session has one.
    platform::OverlayCanvas* Canvas = nullptr;
};

class VelmoraSession {
public:
    static constexpr double FRAME_MS = 40;

    // recordOnly: the recorder back end; otherwise SDL's software renderer.
    // overlay: an overlay canvas over the game, as the game page has.
    explicit VelmoraSession(bool recordOnly = true, int width = 1366, int height = 768, bool overlay = false)
        : recordOnly(recordOnly), width(width), height(height), overlay(overlay)
    {
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", (data.Path() / "cache").c_str(), 1);
        Start();
    }
    ~VelmoraSession() { Stop(); }

    // A fresh process: new statics, a new host and game on the same folder.
    void Start()
    {
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        platform::UiDispatcher::Main().Clear();
        framework::QuarloGame::PlatformHelper = &Helper;
        host = std::make_unique<platform::HeadlessGameHost>(width, height, recordOnly,
                                                            testsupport::ContentDir());
        if (overlay)
            canvas = std::make_unique<platform::OverlayCanvas>(host->Graphics());
        Helper.Canvas = canvas.get();
        game = std::make_unique<game::ui::VelmoraGame>(host->Services(), DealSeed);
        game->Overlay = canvas.get();
        host->Start(*game);
    }
    // Closes the window: deactivation (which saves), then the end of the run.
    void Close()
    {
        host->Close();
        Stop();
    }
    // The process killed (SIGKILL, a power cut): no deactivation, no end of
    // the run; only what was written before survives. The kill comes once
    // the saves already handed to the writer are on disk.
    void Kill() { Stop(); }
    void Restart()
    {
        Close();
        Start();
    }

    // Every start deals from this seed, so what a test meets does not hang on chance.
    std::uint64_t DealSeed = 1;

    game::ui::VelmoraGame& Game() { return *game; }
    game::ui::GameModelUI& Board() { return *game->Board(); }
    game::ui::MainMenu& Menu() { return *game->Menu(); }
    platform::HeadlessGameHost& Host() { return *host; }
    platform::OverlayCanvas* Canvas() { return canvas.get(); }
    const std::filesystem::path& DataFolder() const { return data.Path(); }
    std::filesystem::path SettingsFile() const { return data.Path() / "velmora" / "settingsE.dat"; }

    void Frame(const platform::InputSnapshot& input = {}, double ms = FRAME_MS)
    {
        host->RunFrame(platform::TimeSpan::FromMilliseconds(ms), input);
        platform::UiDispatcher::Main().Drain();
    }
    void Frames(int n, double ms = FRAME_MS)
    {
        for (int i = 0; i < n; ++i)
            Frame({}, ms);
    }
    // Frames until the condition holds or the generous deadline passes (workers and
    // loading take their time on a loaded machine); false when it never did.
    bool RunUntil(const std::function<bool()>& done)
    {
        return testsupport::WaitFor(done, [this] { Frame(); });
    }
    // At most maxFrames frames: for what the main thread alone decides.
    bool RunFramesUntil(const std::function<bool()>& done, int maxFrames)
    {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            Frame();
        }
        return done();
    }
    // The named screen is current, enabled and no slide runs.
    bool On(const std::string& screen)
    {
        return !game->IsTransitioning && game->TransitionSource == screen && game->Item(screen)->Enabled();
    }
    bool RunTo(const std::string& screen)
    {
        return RunUntil([&] { return On(screen); });
    }

    // Press and release on a design point of a component's current mode.
    void Click(const framework::QuarloGameComponent& c, Vector2 design)
    {
        const Vector2 w = sample::SampleSession::ToWindow(c, design);
        Frame(sample::MouseAt(w.X, w.Y, true));
        Frame(sample::MouseAt(w.X, w.Y, false));
        Frame(sample::MouseAt(w.X, w.Y, false));
    }
    void ClickButton(const framework::QuarloGameComponent& c, int button)
    {
        Click(c, c.DrawMode->Buttons.at(button)->Center);
    }
    // Press at `from`, move in steps, release at `to` (design points of c).
    void Drag(const framework::QuarloGameComponent& c, Vector2 from, Vector2 to, int steps = 6)
    {
        const auto at = [&](Vector2 p, bool down) {
            const Vector2 w = sample::SampleSession::ToWindow(c, p);
            return sample::MouseAt(w.X, w.Y, down);
        };
        Frame(at(from, true));
        for (int i = 1; i <= steps; ++i)
            Frame(at(from + (to - from) * (float(i) / steps), true));
        Frame(at(to, false));
        Frame(at(to, false));
    }

    // One move of the human as a player would make it: the first playable
    // tile dragged onto its first end, else DRAW, else PASS. False when it is
    // not the human's move.
    bool PlayHumanMove()
    {
        auto& board = Board();
        if (board.gameState != game::model::VelmoraGameState::AskForPlayerMove || !board.IsHumanPlayer() ||
            game->IsTransitioning || !board.Enabled() || board.ActiveChild)
            return false;
        if (!board.availableHumanPlayerTiles.empty()) {
            const int index = board.availableHumanPlayerTiles.front();
            const auto& tile = board.Human().Hand().at(index);
            const auto ends = board.GetTileAvailablePositions(tile);
            if (!ends.empty()) {
                const Vector2 from(board.HandStartPosition().X + 55.0f * index, 708);
                Drag(board, from, board.BoardToScreen(ends.front().Position));
                return true;
            }
        }
        if (board.IsPlayerDrawAvailable())
            ClickButton(board, game::ui::GameModelUI::DRAW_BUTTON);
        else
            ClickButton(board, game::ui::GameModelUI::PASS_BUTTON);
        return true;
    }

    SessionHelper Helper;

private:
    void Stop()
    {
        game.reset();
        Helper.Canvas = nullptr;
        canvas.reset();
        host.reset();
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        framework::QuarloGame::PlatformHelper = nullptr;
    }

    testsupport::TempDir data;
    bool recordOnly;
    int width, height;
    bool overlay;
    std::unique_ptr<platform::HeadlessGameHost> host;
    std::unique_ptr<platform::OverlayCanvas> canvas;
    std::unique_ptr<game::ui::VelmoraGame> game;
};

// Points the review at a page and a handler for one test; the earlier page and handler
// come back afterwards.
class ReviewPage {
public:
    explicit ReviewPage(std::string address, std::string handler = "velmora-no-such-handler")
        : savedAddress(std::exchange(game::ui::ScreenConstants::ReviewAddress, std::move(address))),
          savedHandler(std::exchange(game::ui::ScreenConstants::ReviewHandler, std::move(handler)))
    {
    }
    ~ReviewPage()
    {
        game::ui::ScreenConstants::ReviewAddress = std::move(savedAddress);
        game::ui::ScreenConstants::ReviewHandler = std::move(savedHandler);
    }

private:
    std::string savedAddress, savedHandler;
};

// For its lifetime the build names the maker's collection page: the carousel's
// homepage button, and the grid button without offers, then lead somewhere.
class CollectionPage {
public:
    CollectionPage()
    {
        promo::DrovelLinks::SetSettingsForTesting(
            promo::DrovelLinks::Settings{"", "https://store.test/c/{id}", "maker"});
    }
    ~CollectionPage() { promo::DrovelLinks::SetSettingsForTesting(std::nullopt); }
    CollectionPage(const CollectionPage&) = delete;
    CollectionPage& operator=(const CollectionPage&) = delete;
};

} // namespace velmoratest
