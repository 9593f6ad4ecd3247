#pragma once
// A headless host for the board screen: a game with the board's assets, a loading
// screen, a stand-in main menu and the board registered as "gameModel", driven frame by
// frame with mouse input in window pixels.
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/AssetHelper.h"
#include "framework/InputDialog.h"
#include "framework/services/AppSettingsManager.h"
#include "game/model/GameSettings.h"
#include "game/ui/GameModelUI.h"
#include "framework/SampleGame.h"

namespace boardtest {

using platform::Vector2;

// What the board draws, by key.
inline std::vector<framework::Asset> BoardAssets()
{
    using framework::Asset;
    using framework::AssetType;
    using framework::LoadType;
    std::vector<Asset> assets = {{"background0", AssetType::Texture, LoadType::PreLoad},
                                 {"title", AssetType::Texture, LoadType::PreLoad}};
    for (const char* key : {"backbutton",
                            "domino1",
                            "domino2",
                            "domino3",
                            "domino4",
                            "domino5",
                            "playernamebutton",
                            "gamemodel/dots",
                            "gamemodel/spinnerdomino",
                            "gamemodel/highlight",
                            "gamemodel/draw",
                            "gamemodel/bottom",
                            "gamemodel/spinner",
                            "gamemodel/pointholder",
                            "gamemodel/largepointholder",
                            "gamemodel/dominoback",
                            "gamemodel/values",
                            "gamemodel/zeroes",
                            "gamemodel/scorebox",
                            "gamemodel/scoreboxglow",
                            "gamemodel/passbutton",
                            "gamemodel/infoholder",
                            "gamemodel/nextbutton",
                            "gamemodel/previousbutton",
                            "gamemodel/progressback",
                            "gamemodel/progressbar",
                            "gamemodel/arrow",
                            "background1",
                            "background2"})
        assets.emplace_back(key, AssetType::Texture, LoadType::Normal);
    for (const char* key : {"fonts/calibribold", "fonts/calibribold40", "fonts/chunkfive40",
                            "fonts/segoeui22", "fonts/segoeui32"})
        assets.emplace_back(key, AssetType::BMFont, LoadType::Normal);
    for (const char* key :
         {"sounds/button", "sounds/move", "sounds/draw", "sounds/score", "sounds/win", "sounds/lose"})
        assets.emplace_back(key, AssetType::SoundEffect, LoadType::Normal, 2);
    assets.emplace_back([](framework::QuarloGame*, platform::ContentManager&) {
        using framework::services::AppSettingsManager;
        AppSettingsManager::SetAppSettings(std::make_unique<framework::services::AppSettings>());
        AppSettingsManager::SetQuarloSettings(std::make_unique<framework::services::QuarloSettings>());
    });
    return assets;
}

// The chain end a destination offered by GetTileAvailablePositions stands for.
inline game::model::TileChainEnd ChainEndOf(const game::model::GameBoard& b,
                                            const game::model::TilePosition& p)
{
    using game::model::TileChainEnd;
    const std::pair<const std::optional<game::model::TilePosition>*, TileChainEnd> slots[] = {
        {&b.NextLeftPosition, TileChainEnd::Left},     {&b.NextLeftDoublePosition, TileChainEnd::Left},
        {&b.NextRightPosition, TileChainEnd::Right},   {&b.NextRightDoublePosition, TileChainEnd::Right},
        {&b.NextTopPosition, TileChainEnd::Top},       {&b.NextTopDoublePosition, TileChainEnd::Top},
        {&b.NextBottomPosition, TileChainEnd::Bottom}, {&b.NextBottomDoublePosition, TileChainEnd::Bottom},
    };
    for (const auto& [slot, end] : slots)
        if (*slot && (*slot)->Position == p.Position)
            return end;
    throw std::logic_error("destination matches no chain end");
}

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

// That choice made through the rules alone.
inline bool MoveByRules(game::model::GameModel& m)
{
    m.PrepareAvailableTilesIndexList();
    const Choice c = ChooseFor(m);
    if (c.Index >= 0)
        return m.DoNext(c.Index, ChainEndOf(*m.gameBoard, c.Destination), false, false);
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
    BoardPlatformHelper()
    {
        std::ifstream in(testsupport::ContentDir() / "strings" / "en-US.json");
        if (in)
            strings = nlohmann::json::parse(in, nullptr, false);
    }
    std::string GetResourceString(const std::string& id) override
    {
        if (strings.is_object() && strings.contains(id) && strings[id].is_string())
            return strings[id].get<std::string>();
        return id;
    }
    std::shared_ptr<framework::InputDialog> CreateInputDialog() override
    {
        Dialog = std::make_shared<FakeInputDialog>();
        return Dialog;
    }
    std::shared_ptr<FakeInputDialog> Dialog;

private:
    nlohmann::json strings;
};

// Stands in for the main menu: the board's back action slides here.
class MenuStub : public sample::RecordingComponent {
public:
    using RecordingComponent::RecordingComponent;
    void Initialize() override
    {
        RecordingComponent::Initialize();
        InitializeDrawMode(std::make_shared<framework::DrawMode>(480, 800));
    }
};

class BoardGame : public framework::QuarloGame {
public:
    BoardGame(platform::GameServices& services, game::model::GameSettings& settings, uint64_t seed)
        : QuarloGame(services, "Velmora", ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT,
                     platform::Color(29, 42, 101), platform::Color(215, 160, 75), false),
          Loading(*this), Menu(*this),
          Board(*this, settings, std::make_unique<game::model::DefaultRandomSource>(seed),
                std::make_shared<game::model::DefaultRandomSource>(seed + 1))
    {
        framework::AssetHelper::DefineAssets(this, Content(), BoardAssets());
        AddLoadingScreenComponent(&Loading);
        AddQuarloComponent("mainMenu", &Menu);
        AddQuarloComponent("gameModel", &Board);
        SetBackgroundImage("background0");
    }

    sample::SampleLoadingScreen Loading;
    MenuStub Menu;
    game::ui::GameModelUI Board;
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
        game = std::make_unique<BoardGame>(host.Services(), Settings, seed);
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
    BoardGame& Game() { return *game; }
    platform::HeadlessGameHost& Host() { return host; }

    // A new game on the board, then the slide to it.
    void StartGame(bool tutorial = false)
    {
        Board().NewGame(tutorial);
        game->StartTransition("gameModel");
        for (int i = 0; i < 100 && (game->IsTransitioning || !Board().Enabled()); ++i)
            Frame();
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
    std::unique_ptr<BoardGame> game;
};

} // namespace boardtest
