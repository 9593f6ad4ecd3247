#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/AssetHelper.h"
#include "framework/QuarloGame.h"

namespace platform {
struct KorvaneStatus;
}
namespace promo {
struct TestOption;
namespace Mediation {
struct AdMediationConfig;
}
} // namespace promo

namespace game::ui {

class GameModelUI;
class GameOverDialog;
class HowToPlayScreen;
class LoadingScreen;
class MainMenu;
class NewGameScreen;
class OptionScreen;
class SaveFailedNotice;

// The game object: lists every asset and the two load steps after them,
// registers the screens, restores the settings and the game in progress at
// start-up, and stores both whenever the window loses the focus, and at the end
// of the update in which a game started or a round or game was scored. The
// stores hand the settings file's writer a snapshot and never wait for the
// disk; the end of the run waits until they are written. A save that failed
// is told in the window, once a session.
class VelmoraGame : public framework::QuarloGame {
public:
    static constexpr int SupportedOrientations = ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT;
    static constexpr int NUM_ASSETS = 101;

    // The deals and the computer players' choices draw from the system's
    // entropy source, or from dealSeed where a test fixes them.
    explicit VelmoraGame(platform::GameServices& services, std::optional<std::uint64_t> dealSeed = {});
    ~VelmoraGame() override;

    static VelmoraGame* Current();
    static void SetCurrent(VelmoraGame* game);

    // The 101 assets in list order, then the load steps SetupDrovel and
    // LoadSavedGame.
    std::vector<framework::Asset> Assets;
    static std::vector<framework::Asset> AssetList();

    // First load step: starts the promotion client. Never throws: without the
    // client (no key, a refused set-up) the game runs on.
    void SetupDrovel(framework::QuarloGame* game, platform::ContentManager& content);

    // The promotion client's three callbacks, on the game thread.
    void DrovelOnNewSessionStarted();
    void
    DrovelOnAdMediationLoaded(std::shared_ptr<const promo::Mediation::AdMediationConfig> mediationConfig);
    void OnDrovelAdTestLoaded(std::shared_ptr<const promo::TestOption> data);
    // Takes the first call's values only.
    void SetUpAdvertising(const std::string& dynamicKorvaneAppKey,
                          const std::string& dynamicKorvaneBannerId_300,
                          const std::string& dynamicKorvaneBannerId_160,
                          const std::string& dynamicKorvaneBannerId_250,
                          const std::string& dynamicKorvaneBannerId_728);
    static bool IsAdvertisingInitialized() { return _isAdvertisingInitialized; }
    // The kit's status handler; it does nothing.
    static void OnKorvaneSDKStatus(const platform::KorvaneStatus& status);

    // Keys and ad-unit ids: build settings (the promotion key may be set
    // before the game starts, for a test against a fake service).
    static std::string DROVEL_APP_KEY;
    static std::string KORVANE_APP_KEY;
    static std::string KORVANE_AD_300x250;
    static std::string KORVANE_AD_160x600;
    static std::string KORVANE_AD_250x250;
    static std::string KORVANE_AD_728x90;
    static constexpr const char* ABTest_Key_Ad300 = "Ad300";
    static constexpr const char* ABTest_Key_Ad160 = "Ad160";
    static constexpr const char* ABTest_Key_Ad250 = "Ad250";
    static constexpr const char* ABTest_Key_Ad728 = "Ad728";

    // What advertising is set up with, chosen from the A/B test once.
    struct AdvertisingValues {
        std::string KorvaneAppKey, Unit300, Unit160, Unit250, Unit728;
        // The test asked to keep banners refreshing while minimised.
        bool ForceDisableMinimizeCheck = false;
    };
    static bool IsConfigSetUp;
    static AdvertisingValues ChosenAdvertising;
    // The latest mediation configuration, waiting for the ad manager.
    static std::shared_ptr<const promo::Mediation::AdMediationConfig> _enqueuedMediationConfig;
    // Forgets the promotion state above (a game started again in one process).
    static void ResetPromotionStateForTesting();
    // Last load step: settings, background, the game in progress, first screen.
    void LoadSavedGame(framework::QuarloGame* game, platform::ContentManager& content);

    // The framework's, then each board screen gets its round-end dialog.
    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void OnActivated() override;
    void OnDeactivated() override;
    // Waits for the saves queued (the deactivation's last), then the framework's.
    void OnSuspending() override;

    // The screens reached by name ("gameModel", "mainMenu").
    GameModelUI* Board() const;
    MainMenu* Menu() const;
    // The round-end dialog of the board registered as "gameModel".
    GameOverDialog* RoundEndDialog() const;
    SaveFailedNotice& SaveFailed() const { return *saveFailedNotice; }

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
    // Over every screen: told once a session that a save failed.
    std::unique_ptr<SaveFailedNotice> saveFailedNotice;
    void SubscribeDrovel();
    // Ticks the ad manager, then hands it the configuration that waits.
    void UpdateAdvertising(const platform::GameTime& gameTime);

    static bool _isAdvertisingInitialized;
    static int korvaneStatusSubscription;
    // A dropped saved game is written out of the settings file at once.
    bool saveAfterLoad = false;
    // A board reached a save point during this update.
    bool savePending = false;
    // The settings with the game that goes on (none for a finished game), as
    // the board stands.
    void StoreGameAndSettings();
};

} // namespace game::ui
