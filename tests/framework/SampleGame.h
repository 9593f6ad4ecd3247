#pragma once
// A small game for headless tests of the framework and of what is built on
// it: a loading screen, two screens ("menu", 480x800, and "board", 1366x768
// with a second 480x800 mode) and a dialog owned by the menu, over the
// generated Content. SampleSession drives it frame by frame.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/AssetHelper.h"
#include "framework/DrawMode.h"
#include "framework/GameButton.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloGameComponent.h"
#include "framework/QuarloSounds.h"
#include "framework/QuarloSpriteBatch.h"
#include "harness/SampleInput.h"
#include "framework/services/AppSettingsManager.h"
#include "platform/host/GameHost.h"
#include "platform/input/Input.h"
#include "support/TestSupport.h"

namespace sample {

using framework::GameButton;
using framework::GameButtonState;
using platform::Vector2;

// A screen or dialog that records what the framework calls on it. Button
// states can be set per index; unset ones are ClickableNormal.
class RecordingComponent : public framework::QuarloGameComponent {
public:
    using QuarloGameComponent::QuarloGameComponent;

    std::vector<int> Selected; // ButtonSelected calls, in order
    int Updates = 0;
    int BackButtons = 0;
    int Resizes = 0;
    int Deactivations = 0;
    int Draws = 0;
    std::map<int, GameButtonState> States;
    // Keep the default back behaviour (a dialog closes) unless cleared.
    bool DefaultBack = true;
    // Runs after a selection is recorded (to open a dialog, say).
    std::function<void(int)> OnSelected;

    void Update(const platform::GameTime& t) override
    {
        QuarloGameComponent::Update(t);
        ++Updates;
    }
    void OnBackButton() override
    {
        ++BackButtons;
        if (DefaultBack)
            QuarloGameComponent::OnBackButton();
    }
    void OnResize() override { ++Resizes; }
    void OnDeactivated() override { ++Deactivations; }
    void ButtonSelected(int button) override
    {
        Selected.push_back(button);
        if (OnSelected)
            OnSelected(button);
    }
    GameButtonState GetButtonState(int button) override
    {
        auto it = States.find(button);
        return it == States.end() ? GameButtonState::ClickableNormal : it->second;
    }

    // Exposed for tests.
    const std::vector<bool>& PressedButtons() const { return buttonSelected; }
    const std::vector<bool>& HoveredButtons() const { return buttonHover; }
    const std::vector<int>& ButtonTouchIds() const { return buttonTouchId; }
    void EnableKeyboardButtons(bool on) { keyboardButtonsEnabled = on; }
};

// "title" centred at 480x800.
class SampleLoadingScreen : public RecordingComponent {
public:
    using RecordingComponent::RecordingComponent;
    void Initialize() override
    {
        RecordingComponent::Initialize();
        InitializeDrawMode(std::make_shared<framework::DrawMode>(480, 800));
    }
    void Draw(const platform::GameTime&) override
    {
        ++Draws;
        batch->Draw("title", Vector2(240, 400), 1.0f);
    }
};

// A panel with an OK and a Cancel button (one caption group) at 480x800.
class SampleDialog : public RecordingComponent {
public:
    using RecordingComponent::RecordingComponent;
    std::shared_ptr<GameButton> Ok, Cancel;

    void Initialize() override
    {
        RecordingComponent::Initialize();
        Ok = std::make_shared<GameButton>(Vector2(160, 560), "buttons/smallbutton", "OK",
                                          "fonts/smallbuttonfont", std::nullopt, false,
                                          GameButton::BUTTON_SOUND, 1.0f, 1);
        Cancel = std::make_shared<GameButton>(Vector2(320, 560), "buttons/smallbutton", "Cancel",
                                              "fonts/smallbuttonfont", std::nullopt, false,
                                              GameButton::BUTTON_SOUND, 1.0f, 1);
        InitializeDrawMode(std::make_shared<framework::DrawMode>(480, 800),
                           std::vector<std::shared_ptr<GameButton>>{Ok, Cancel});
    }
    void Draw(const platform::GameTime&) override
    {
        ++Draws;
        batch->Draw("dialog/panel", Vector2(240, 400), 1.0f);
        DrawAllButtons();
    }
};

// The menu: two grouped buttons, an ungrouped one with a caption and a back
// button without one; owns the dialog.
class SampleMenuScreen : public RecordingComponent {
public:
    static constexpr int PLAY = 0, OPTIONS = 1, ABOUT = 2, BACK = 3;
    using RecordingComponent::RecordingComponent;
    std::unique_ptr<SampleDialog> Dialog;
    std::vector<std::shared_ptr<GameButton>> Buttons;

    void Initialize() override
    {
        RecordingComponent::Initialize();
        auto button = [](Vector2 at, std::string tex, std::string caption, std::string font, int group) {
            return std::make_shared<GameButton>(at, std::move(tex), std::move(caption), std::move(font),
                                                std::nullopt, false, GameButton::BUTTON_SOUND, 1.0f, group);
        };
        Buttons = {
            button({240, 300}, "buttons/button", "Play", "fonts/buttonfont", 1),
            button({240, 420}, "buttons/button", "Options", "fonts/buttonfont", 1),
            button({240, 540}, "buttons/buttongrey", "About", "fonts/segoeui22", GameButton::DEFAULT_GROUP),
            button({60, 60}, "buttons/back", "", "", GameButton::DEFAULT_GROUP)};
        InitializeDrawMode(std::make_shared<framework::DrawMode>(480, 800), Buttons);
        Dialog = std::make_unique<SampleDialog>(game);
        RegisterChild(*Dialog);
    }
    void Draw(const platform::GameTime&) override
    {
        ++Draws;
        batch->Draw("title", Vector2(240, 140), 0.6f);
        DrawAllButtons();
    }
};

// The board: 1366x768 first, 480x800 second; one small button.
class SampleBoardScreen : public RecordingComponent {
public:
    using RecordingComponent::RecordingComponent;
    std::shared_ptr<framework::DrawMode> Wide, Tall;

    void Initialize() override
    {
        RecordingComponent::Initialize();
        Wide = std::make_shared<framework::DrawMode>(1366, 768);
        Tall = std::make_shared<framework::DrawMode>(480, 800);
        auto deal = std::make_shared<GameButton>(Vector2(1200, 680), "buttons/smallbutton", "Deal",
                                                 "fonts/smallbuttonfont");
        InitializeDrawMode(Wide, std::vector<std::shared_ptr<GameButton>>{deal});
        InitializeDrawMode(Tall, std::vector<std::shared_ptr<GameButton>>{
                                     std::make_shared<GameButton>(Vector2(240, 700), "buttons/smallbutton")});
    }
    void Draw(const platform::GameTime&) override
    {
        ++Draws;
        batch->Draw("dialog/panel", Vector2(683, 384), 1.0f);
        DrawAllButtons();
    }
};

// The asset list of the sample: what the loading screen needs preloaded, the
// rest normal, then `steps` (load steps) last.
inline std::vector<framework::Asset> SampleAssets(std::vector<framework::AssetLoad> steps = {})
{
    using framework::Asset;
    using framework::AssetType;
    using framework::LoadType;
    std::vector<Asset> assets = {
        {"background0", AssetType::Texture, LoadType::PreLoad},
        {"title", AssetType::Texture, LoadType::PreLoad},
        {"buttons/button", AssetType::Texture, LoadType::Normal},
        {"buttons/buttongrey", AssetType::Texture, LoadType::Normal},
        {"buttons/buttonhighlight", AssetType::Texture, LoadType::Normal},
        {"buttons/smallbutton", AssetType::Texture, LoadType::Normal},
        {"buttons/back", AssetType::Texture, LoadType::Normal},
        {"dialog/panel", AssetType::Texture, LoadType::Normal},
        {"textures/white", AssetType::Texture, LoadType::Normal},
        {"background1", AssetType::Texture, LoadType::Normal},
        {"background2", AssetType::Texture, LoadType::Normal},
        {"background3", AssetType::Texture, LoadType::Normal},
        {"fonts/buttonfont", AssetType::BMFont, LoadType::Normal},
        {"fonts/smallbuttonfont", AssetType::BMFont, LoadType::Normal},
        {"fonts/segoeui22", AssetType::BMFont, LoadType::Normal},
        {"sounds/button", AssetType::SoundEffect, LoadType::Normal, 2},
        {"sounds/move", AssetType::SoundEffect, LoadType::Normal, 2},
    };
    for (auto& step : steps)
        assets.emplace_back(std::move(step));
    return assets;
}

// The sample game. Without explicit steps its last load step loads default
// settings and moves to "menu", as a real game's saved-game step would.
class SampleGame : public framework::QuarloGame {
public:
    explicit SampleGame(platform::GameServices& services,
                        std::optional<std::vector<framework::Asset>> assets = {})
        : QuarloGame(services, "Sample", ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT,
                     platform::Color(29, 42, 101), platform::Color(215, 160, 75), false),
          Loading(*this), Menu(*this), Board(*this)
    {
        if (!assets)
            assets = SampleAssets({[](framework::QuarloGame* game, platform::ContentManager&) {
                framework::services::AppSettingsManager::SetQuarloSettings(
                    std::make_unique<framework::services::QuarloSettings>());
                if (game)
                    game->StartTransition("menu");
            }});
        framework::AssetHelper::DefineAssets(this, Content(), std::move(*assets));
        AddLoadingScreenComponent(&Loading);
        AddQuarloComponent("menu", &Menu);
        AddQuarloComponent("board", &Board);
        SetBackgroundImage("background0");
    }

    SampleLoadingScreen Loading;
    SampleMenuScreen Menu;
    SampleBoardScreen Board;
};

// Owns a headless host and a sample game with fresh framework statics.
// recordOnly: the recorder back end (fast, draw calls kept); otherwise the
// SDL software renderer (pixels, screenshots).
class SampleSession {
public:
    static constexpr double FRAME_MS = 20;

    explicit SampleSession(int width = 960, int height = 540, bool recordOnly = true,
                           std::optional<std::vector<framework::Asset>> assets = {})
        : host(width, height, recordOnly, testsupport::ContentDir())
    {
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        framework::QuarloGame::PlatformHelper = &Helper;
        game = std::make_unique<SampleGame>(host.Services(), std::move(assets));
        host.Start(*game);
    }
    ~SampleSession()
    {
        game.reset();
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        framework::QuarloGame::PlatformHelper = nullptr;
    }

    SampleGame& Game() { return *game; }
    platform::HeadlessGameHost& Host() { return host; }

    void Frame(const platform::InputSnapshot& input = {}, double ms = FRAME_MS)
    {
        host.RunFrame(platform::TimeSpan::FromMilliseconds(ms), input);
    }
    void Frames(int n, double ms = FRAME_MS)
    {
        for (int i = 0; i < n; ++i)
            Frame({}, ms);
    }
    // Frames until every asset is loaded and the menu transition has ended.
    void RunToMenu()
    {
        for (int i = 0; i < 200 && !(framework::AssetHelper::Loaded() && !game->IsTransitioning &&
                                     game->TransitionSource == "menu");
             ++i)
            Frame();
    }
    // Press, hold, release at a window position, then one idle frame.
    void Click(float x, float y)
    {
        Frame(MouseAt(x, y, true));
        Frame(MouseAt(x, y, true));
        Frame(MouseAt(x, y, false));
        Frame(MouseAt(x, y, false));
    }
    // Window position of a design point of a component's current mode.
    static Vector2 ToWindow(const framework::QuarloGameComponent& c, Vector2 design)
    {
        return sample::ToWindow(c, design);
    }

    FakePlatformHelper Helper;

private:
    platform::HeadlessGameHost host;
    std::unique_ptr<SampleGame> game;
};

} // namespace sample
