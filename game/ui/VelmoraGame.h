#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/AssetHelper.h"
#include "framework/QuarloGame.h"

namespace game::ui {

class GameModelUI;
class GameOverDialog;
class HowToPlayScreen;
class LoadingScreen;
class MainMenu;
class NewGameScreen;
class OptionScreen;

// The game object: lists every asset and the two load steps after them,
// registers the screens, restores the settings and the game in progress at
// start-up, and stores both whenever the window loses the focus.
class VelmoraGame : public framework::QuarloGame {
public:
    static constexpr int SupportedOrientations = ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT;
    static constexpr int NUM_ASSETS = 101;

    explicit VelmoraGame(platform::GameServices& services);
    ~VelmoraGame() override;

    static VelmoraGame* Current();
    static void SetCurrent(VelmoraGame* game);

    // The 101 assets in list order, then the load steps SetupDrovel and
    // LoadSavedGame.
    std::vector<framework::Asset> Assets;
    static std::vector<framework::Asset> AssetList();

    // First load step: the promotion service's set-up (nothing yet).
    void SetupDrovel(framework::QuarloGame* game, platform::ContentManager& content);
    // Last load step: settings, background, the game in progress, first screen.
    void LoadSavedGame(framework::QuarloGame* game, platform::ContentManager& content);

    // The framework's, then each board screen gets its round-end dialog.
    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void OnActivated() override;
    void OnDeactivated() override;

    // The screens reached by name ("gameModel", "mainMenu").
    GameModelUI* Board() const;
    MainMenu* Menu() const;
    // The round-end dialog of the board registered as "gameModel".
    GameOverDialog* RoundEndDialog() const;

private:
    std::unique_ptr<LoadingScreen> loadingScreen;
    std::unique_ptr<MainMenu> mainMenu1;
    std::unique_ptr<GameModelUI> gameModel1;
    std::unique_ptr<MainMenu> mainMenu2;
    std::unique_ptr<OptionScreen> optionsMenu;
    std::unique_ptr<NewGameScreen> newGame;
    std::unique_ptr<GameModelUI> gameModel2;
    std::unique_ptr<HowToPlayScreen> howToPlay;
    std::unique_ptr<GameOverDialog> gameOverDialog1;
    std::unique_ptr<GameOverDialog> gameOverDialog2;
    // A dropped saved game is written out of the settings file at once.
    bool saveAfterLoad = false;
};

} // namespace game::ui
