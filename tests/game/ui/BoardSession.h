#pragma once
// A headless session of the board screen (see BoardHostGame), driven frame by frame with
// mouse input in window pixels.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/AssetHelper.h"
#include "framework/InputDialog.h"
#include "framework/services/AppSettingsManager.h"
#include "game/model/GameSettings.h"
#include "game/ui/GameModelUI.h"
#include "harness/BoardHost.h"
#include "framework/SampleGame.h"

namespace boardtest {

using platform::Vector2;

// The human's choice in the tests: the first playable tile at its first destination,
// else a draw, else a pass.
struct Choice {
    int Index = -1; // hand index; -1 for a draw or a pass
    game::model::TilePosition Destination;
    bool Draw = false;
};

inline Choice ChooseFor(const game::model::GameModel& m)
{
    Choice c;
    if (!m.availableHumanPlayerTiles.empty()) {
        c.Index = m.availableHumanPlayerTiles.front();
        c.Destination = m.GetTileAvailablePositions(m.players[0].hand[c.Index]).front();
    } else {
        c.Draw = m.IsPlayerDrawAvailable();
    }
    return c;
}

// The playable hand tile with the most destinations; -1 when none is playable.
inline int MostTargetedTile(const game::model::GameModel& m)
{
    int best = -1;
    size_t most = 0;
    for (int index : m.availableHumanPlayerTiles) {
        const size_t n = m.GetTileAvailablePositions(m.players[0].hand[index]).size();
        if (n > most) {
            most = n;
            best = index;
        }
    }
    return best;
}

// That choice made through the rules alone.
inline bool MoveByRules(game::model::GameModel& m)
{
    m.PrepareAvailableTilesIndexList();
    const Choice c = ChooseFor(m);
    if (c.Index >= 0) {
        const auto end = m.gameBoard->EndAt(c.Destination.Position);
        return end && m.DoNext(c.Index, *end, false, false);
    }
    return m.DoNext(-1, game::model::TileChainEnd::Bottom, !c.Draw, c.Draw);
}

// A text-entry dialog the test fills in and answers.
class FakeInputDialog : public framework::InputDialog {
public:
    bool Visible() const override { return shown; }
    std::optional<std::string> Title() const override { return title; }
    void SetTitle(std::optional<std::string> t) override { title = std::move(t); }
    std::string PositiveButtonLabel() const override { return positive; }
    void SetPositiveButtonLabel(std::string l) override { positive = std::move(l); }
    std::string NegativeButtonLabel() const override { return negative; }
    void SetNegativeButtonLabel(std::string l) override { negative = std::move(l); }
    void AddPlainInput(std::string label) override
    {
        Labels.push_back(std::move(label));
        values.emplace_back();
    }
    void AddSecretInput(std::string label) override { AddPlainInput(std::move(label)); }
    void SetInputValue(int i, std::optional<std::string> v) override { values.at(i) = std::move(v); }
    std::optional<std::string> GetInputValue(int i) const override { return values.at(i); }
    void Show() override { shown = true; }
    void Hide() override { shown = false; }

    std::vector<std::string> Labels;

private:
    bool shown = false;
    std::optional<std::string> title;
    std::string positive, negative;
    std::vector<std::optional<std::string>> values;
};

// The fake helper with the English string table and a fake text-entry dialog.
class BoardPlatformHelper : public sample::FakePlatformHelper {
public:
    std::string GetResourceString(const std::string& id) override { return strings.Get(id); }
    std::shared_ptr<framework::InputDialog> CreateInputDialog() override
    {
        Dialog = std::make_shared<FakeInputDialog>();
        return Dialog;
    }
    std::shared_ptr<FakeInputDialog> Dialog;

private:
    boardhost::EnglishStrings strings{testsupport::ContentDir()};
};

// Owns a host and a board game with fresh framework statics. recordOnly: the recorder
// back end; otherwise the SDL software renderer.
class BoardSession {
public:
    static constexpr double FRAME_MS = 20;

    explicit BoardSession(game::model::GameSettings settings = {}, uint64_t seed = 7, int width = 1366,
                          int height = 768, bool recordOnly = true)
        : Settings(std::move(settings)), host(width, height, recordOnly, testsupport::ContentDir())
    {
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        framework::QuarloGame::PlatformHelper = &Helper;
        game = std::make_unique<boardhost::BoardHostGame>(host.Services(), Settings, seed);
        host.Start(*game);
        for (int i = 0; i < 300 && !framework::AssetHelper::Loaded(); ++i)
            Frame();
    }
    ~BoardSession()
    {
        game.reset();
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        framework::QuarloGame::PlatformHelper = nullptr;
    }

    game::ui::GameModelUI& Board() { return game->Board; }
    boardhost::BoardHostGame& Game() { return *game; }
    platform::HeadlessGameHost& Host() { return host; }

    // A new game on the board, then the slide to it.
    void StartGame()
    {
        game->ShowNewGame([this] { Frame(); });
    }

    void Frame(const platform::InputSnapshot& input = {}, double ms = FRAME_MS)
    {
        host.RunFrame(platform::TimeSpan::FromMilliseconds(ms), input);
    }
    void Frames(int n, double ms = FRAME_MS)
    {
        for (int i = 0; i < n; ++i)
            Frame({}, ms);
    }
    Vector2 ToWindow(Vector2 design) { return sample::SampleSession::ToWindow(Board(), design); }
    platform::InputSnapshot Mouse(Vector2 design, bool down)
    {
        const Vector2 w = ToWindow(design);
        return sample::MouseAt(w.X, w.Y, down);
    }
    // Press at `from`, move there in steps, release at `to` (design coordinates).
    void Drag(Vector2 from, Vector2 to, int steps = 6)
    {
        Frame(Mouse(from, true));
        for (int i = 1; i <= steps; ++i)
            Frame(Mouse(from + (to - from) * (float(i) / steps), true));
        Frame(Mouse(to, false));
    }
    // Press and release on a design point.
    void Tap(Vector2 at)
    {
        Frame(Mouse(at, true));
        Frame(Mouse(at, false));
    }

    game::model::GameSettings Settings;
    BoardPlatformHelper Helper;

private:
    platform::HeadlessGameHost host;
    std::unique_ptr<boardhost::BoardHostGame> game;
};

} // namespace boardtest
