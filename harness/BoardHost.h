#pragma once
// A game object that hosts the board screen alone, for the board's benchmark and tests:
// the board's assets, a blank loading screen, a stand-in main menu and the board
// registered as "gameModel".
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/AssetHelper.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloGameComponent.h"
#include "framework/services/AppSettingsManager.h"
#include "game/model/GameSettings.h"
#include "game/model/RandomSource.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/VelmoraGame.h"

namespace boardhost {

// The game's own asset list, then a step that creates default settings.
inline std::vector<framework::Asset> BoardAssets()
{
    std::vector<framework::Asset> assets = game::ui::VelmoraGame::AssetList();
    assets.emplace_back([](framework::QuarloGame*, platform::ContentManager&) {
        using framework::services::AppSettingsManager;
        AppSettingsManager::SetAppSettings(std::make_unique<framework::services::AppSettings>());
        AppSettingsManager::SetQuarloSettings(std::make_unique<framework::services::QuarloSettings>());
    });
    return assets;
}

// The English string table of a Content folder; a missing key reads as itself.
class EnglishStrings {
public:
    explicit EnglishStrings(const std::filesystem::path& contentDir)
    {
        std::ifstream in(contentDir / "strings" / "en-US.json");
        if (in)
            table = nlohmann::json::parse(in, nullptr, false);
    }
    std::string Get(const std::string& id) const
    {
        if (table.is_object() && table.contains(id) && table[id].is_string())
            return table[id].get<std::string>();
        return id;
    }

private:
    nlohmann::json table;
};

// A screen that only holds a design resolution (the loading screen and the menu here).
class BlankScreen : public framework::QuarloGameComponent {
public:
    BlankScreen(framework::QuarloGame& game, int width, int height)
        : QuarloGameComponent(game), mode(std::make_shared<framework::DrawMode>(width, height))
    {
    }
    void Initialize() override
    {
        QuarloGameComponent::Initialize();
        InitializeDrawMode(mode);
    }

private:
    std::shared_ptr<framework::DrawMode> mode;
};

class BoardHostGame : public framework::QuarloGame {
public:
    // settings must outlive the game; the rules and the computers draw from seed and seed + 1.
    BoardHostGame(platform::GameServices& services, game::model::GameSettings& settings, uint64_t seed)
        : QuarloGame(services, "Velmora", ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT,
                     platform::Color(29, 42, 101), platform::Color(215, 160, 75), false),
          Loading(*this, 480, 800), Menu(*this, 480, 800),
          Board(*this, settings, std::make_unique<game::model::DefaultRandomSource>(seed),
                std::make_shared<game::model::DefaultRandomSource>(seed + 1))
    {
        framework::AssetHelper::DefineAssets(this, Content(), BoardAssets());
        AddLoadingScreenComponent(&Loading);
        AddQuarloComponent("mainMenu", &Menu);
        AddQuarloComponent("gameModel", &Board);
        SetBackgroundImage("background0");
    }

    // A new game on the board, then frames until the slide to it has ended.
    template <class RunFrame> void ShowNewGame(RunFrame frame)
    {
        Board.NewGame(false);
        StartTransition("gameModel");
        for (int i = 0; i < 100 && (IsTransitioning || !Board.Enabled()); ++i)
            frame();
    }

    BlankScreen Loading;
    BlankScreen Menu;
    game::ui::GameModelUI Board;
};

} // namespace boardhost
