/*
 * Builds the game's screens, restores and stores the saved game, and connects advertising to the
 * frame loop. The constructor lists the assets with two callbacks behind them, which start the
 * promotion service and load the save, and then registers the screens by name. Afterwards Update
 * drives the rest: it runs the promotion client, hands a waiting mediation configuration to the ad
 * manager, and carries out saves that other code has merely requested through flags.
 * Settings().CurrentGameData is the meeting point between board and file, filled just before a
 * save is queued and emptied once its game has been loaded.
 */
#include "game/ui/VelmoraGame.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "BuildConfig.h"
#include "DrovelConfig.h"
#include "framework/services/AppSettings.h"
#include "framework/services/AppSettingsManager.h"
#include "framework/services/QuarloAnalytics.h"
#include "game/ui/GameModelUI.h"
#include "game/ui/GameOverDialog.h"
#include "game/ui/HowToPlayScreen.h"
#include "game/ui/LoadingScreen.h"
#include "game/ui/MainMenu.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/OptionScreen.h"
#include "game/ui/SaveFailedNotice.h"
#include "game/ui/ScreenAccess.h"
#include "promo/ABTest.h"
#include "promo/DrovelInitializer.h"
#include "promo/DrovelLib.h"
#include "promo/Mediation.h"
#include "ads/AdManager.h"
#include "ads/BannerAdController.h"
#include "ads/BannerIdentityProviders.h"
#include "ads/DrovelBannerAdProvider.h"
#include "framework/services/PlatformHelper.h"
#include "platform/kits/KorvaneKit.h"

namespace game::ui {

using framework::Asset;
using framework::AssetHelper;
using framework::AssetType;
using framework::LoadType;
using framework::services::AppSettingsManager;

namespace {

// Set by the constructor through SetCurrent and cleared by the destructor. It owns nothing.
VelmoraGame* current = nullptr;

// The asset keys in list order; "fonts/calibribold40" stands twice, first
// preloaded for the loading screen, then again as a normal entry.
const char* const ASSET_KEYS[VelmoraGame::NUM_ASSETS] = {"background0",
                                                         "background1",
                                                         "background2",
                                                         "title",
                                                         "fonts/calibribold40",
                                                         "backbutton",
                                                         "domino1",
                                                         "domino2",
                                                         "domino3",
                                                         "domino4",
                                                         "domino5",
                                                         "playernamebutton",
                                                         "closebutton",
                                                         "fonts/smallbuttonfont",
                                                         "fonts/buttonfont",
                                                         "fonts/calibribold",
                                                         "fonts/calibribold40",
                                                         "fonts/chunkfive40",
                                                         "fonts/myriardbold40",
                                                         "fonts/segoeui22",
                                                         "fonts/segoeui32",
                                                         "fonts/myriardgameover72",
                                                         "mainmenu/newgame",
                                                         "mainmenu/optionsbutton",
                                                         "mainmenu/continue",
                                                         "mainmenu/howto",
                                                         "mainmenu/clearstats",
                                                         "mainmenu/sounds",
                                                         "mainmenu/stats",
                                                         "mainmenu/reviewbutton",
                                                         "mainmenu/clearstatsdialog",
                                                         "mainmenu/yesbutton",
                                                         "mainmenu/nobutton",
                                                         "newgame/back",
                                                         "newgame/block",
                                                         "newgame/draw",
                                                         "newgame/help",
                                                         "newgame/limitbutton",
                                                         "newgame/muggins",
                                                         "newgame/playerbutton",
                                                         "newgame/startgame",
                                                         "newgame/mugginsoff",
                                                         "newgame/blockoff",
                                                         "newgame/drawoff",
                                                         "howtoplay/controls",
                                                         "howtoplay/title",
                                                         "gameover/dialog",
                                                         "gameover/continuebutton",
                                                         "gamemodel/tutorial",
                                                         "gamemodel/dots",
                                                         "gamemodel/halfdots",
                                                         "gamemodel/spinnerdomino",
                                                         "gamemodel/highlight",
                                                         "gamemodel/draw",
                                                         "gamemodel/bottom",
                                                         "gamemodel/spinner",
                                                         "gamemodel/pointholder",
                                                         "gamemodel/largepointholder",
                                                         "gamemodel/dominoback",
                                                         "gamemodel/halfdominoback",
                                                         "gamemodel/values",
                                                         "gamemodel/zeroes",
                                                         "gamemodel/scorebox",
                                                         "gamemodel/scoreboxglow",
                                                         "gamemodel/passbutton",
                                                         "gamemodel/infoholder",
                                                         "gamemodel/progressback",
                                                         "gamemodel/progressbar",
                                                         "gamemodel/arrow",
                                                         "gamemodel/nextbutton",
                                                         "gamemodel/previousbutton",
                                                         "reviewdialog/dialog",
                                                         "reviewdialog/reviewbutton",
                                                         "reviewdialog/starbutton",
                                                         "optionsmenu/background",
                                                         "optionsmenu/background0",
                                                         "optionsmenu/background1",
                                                         "optionsmenu/background2",
                                                         "optionsmenu/backgroundselector",
                                                         "optionsmenu/dominoselector",
                                                         "sounds/button",
                                                         "sounds/score",
                                                         "sounds/draw",
                                                         "sounds/move",
                                                         "sounds/win",
                                                         "sounds/lose",
                                                         "ads_crosspromo/button",
                                                         "ads_crosspromo/arrowleft",
                                                         "ads_crosspromo/arrowright",
                                                         "ads_crosspromo/close_cross",
                                                         "ads_crosspromo/dialog",
                                                         "ads_crosspromo/dialog_vert",
                                                         "ads_crosspromo/selected",
                                                         "ads_crosspromo/unselected",
                                                         "ads_crosspromo/defaultgrid",
                                                         "ads_crosspromo/gridglow",
                                                         "ads_crosspromo/zvq_guy",
                                                         "ads_popup/popup_dialog",
                                                         "ads_popup/buttonGreen",
                                                         "ads_popup/buttonRed",
                                                         "ads_popup/close_cross"};

// Loaded when a screen that shows them is opened.
const char* const DEMAND_KEYS[] = {"closebutton",
                                   "mainmenu/clearstatsdialog",
                                   "mainmenu/yesbutton",
                                   "mainmenu/nobutton",
                                   "howtoplay/controls",
                                   "howtoplay/title",
                                   "gameover/dialog",
                                   "reviewdialog/dialog",
                                   "reviewdialog/reviewbutton",
                                   "reviewdialog/starbutton",
                                   "optionsmenu/background",
                                   "optionsmenu/background0",
                                   "optionsmenu/background1",
                                   "optionsmenu/background2",
                                   "optionsmenu/backgroundselector",
                                   "optionsmenu/dominoselector"};

// The type follows from the key's folder. rfind with position 0 can match at the very start only,
// so "fonts/buttonfont" is a font and "sounds/move" a sound, while "mainmenu/sounds" falls through
// to a texture.
AssetType TypeOf(const std::string& key)
{
    if (key.rfind("fonts/", 0) == 0)
        return AssetType::BMFont;
    if (key.rfind("sounds/", 0) == 0)
        return AssetType::SoundEffect;
    return AssetType::Texture;
}

void Log(const std::string& line)
{
    std::cerr << "velmora: " << line << '\n';
}

} // namespace

std::vector<Asset> VelmoraGame::AssetList()
{
    std::vector<Asset> assets;
    // Leaves room for the two callback entries that the constructor appends.
    assets.reserve(NUM_ASSETS + 2);
    for (int i = 0; i < NUM_ASSETS; ++i) {
        const std::string key = ASSET_KEYS[i];
        // The first five keys, the three backgrounds, the title and the loading screen's font, are
        // preloaded. This goes by position, so a key inserted among them pushes the fifth one out
        // of the preload.
        LoadType load = i < 5 ? LoadType::PreLoad : LoadType::Normal;
        // Checked last, so that a key in DEMAND_KEYS is loaded on demand wherever it stands in the
        // list. "closebutton", for instance, starts as Normal and ends as Demand.
        if (std::find(std::begin(DEMAND_KEYS), std::end(DEMAND_KEYS), key) != std::end(DEMAND_KEYS))
            load = LoadType::Demand;
        assets.emplace_back(key, TypeOf(key), load, 1);
    }
    return assets;
}

VelmoraGame* VelmoraGame::Current()
{
    return current;
}

void VelmoraGame::SetCurrent(VelmoraGame* game)
{
    current = game;
}

VelmoraGame::VelmoraGame(platform::GameServices& services, std::optional<std::uint64_t> dealSeed)
    : QuarloGame(services, "Velmora", SupportedOrientations, platform::Color(29, 42, 101),
                 platform::Color(215, 160, 75), false)
{
    // The callbacks are only stored here. LoadSavedGame looks up the board by name, so it depends
    // on the screens that are built and registered further down, and it stands behind the
    // promotion setup in the list.
    Assets = AssetList();
    Assets.emplace_back(
        [this](QuarloGame* game, platform::ContentManager& content) { SetupDrovel(game, content); });
    Assets.emplace_back(
        [this](QuarloGame* game, platform::ContentManager& content) { LoadSavedGame(game, content); });
    SetCurrent(this);
    AssetHelper::DefineAssets(this, Content(), Assets);

    // The rules work on the live settings; loading keeps that object.
    game::model::GameSettings& settings = Settings();
    loadingScreen = std::make_unique<LoadingScreen>(*this);
    mainMenu1 = std::make_unique<MainMenu>(*this);
    // Both boards are built in the same way and work on the same settings object. Without a seed
    // the board picks its own random sources. With one, it gets two sources with different seeds:
    // 3 gives 3 for the first and 3 * 7919 + 1 = 23758 for the second. As both boards get the same
    // pair, a given seed makes their sources start alike.
    const auto board = [&] {
        if (!dealSeed)
            return std::make_unique<GameModelUI>(*this, settings);
        return std::make_unique<GameModelUI>(
            *this, settings, std::make_unique<game::model::DefaultRandomSource>(*dealSeed),
            std::make_shared<game::model::DefaultRandomSource>(*dealSeed * 7919 + 1));
    };
    gameModel1 = board();
    mainMenu2 = std::make_unique<MainMenu>(*this);
    optionsMenu = std::make_unique<OptionScreen>(*this);
    newGame = std::make_unique<NewGameScreen>(*this);
    gameModel2 = board();
    howToPlay = std::make_unique<HowToPlayScreen>(*this);
    // Registered twice under "mainMenu" and "gameModel": the later objects are
    // the ones reached by name, the earlier ones only keep their list places
    // (which decide the slide directions).
    AddLoadingScreenComponent(loadingScreen.get());
    AddQuarloComponent("mainMenu", mainMenu1.get());
    AddQuarloComponent("gameModel", gameModel1.get());
    AddQuarloComponent("mainMenu", mainMenu2.get());
    AddQuarloComponent("optionsMenu", optionsMenu.get());
    AddQuarloComponent("newGame", newGame.get());
    AddQuarloComponent("gameModel", gameModel2.get());
    AddQuarloComponent("howToPlay", howToPlay.get());
    // Last, so that it is drawn over every screen; no screen of its own.
    saveFailedNotice = std::make_unique<SaveFailedNotice>(*this);
    Components().Add(saveFailedNotice.get());
    // Stands until LoadSavedGame puts the player's chosen background in its place.
    SetBackgroundImage("background0");
    // The boards place banners only once advertising is set up.
    gameModel1->IsAdvertisingInitialized = &VelmoraGame::IsAdvertisingInitialized;
    gameModel2->IsAdvertisingInitialized = &VelmoraGame::IsAdvertisingInitialized;
    SubscribeDrovel();
}

VelmoraGame::~VelmoraGame()
{
    // Another game may have made itself current since, and its pointer must then survive this
    // one's end.
    if (current == this)
        current = nullptr;
}

// Gives each of the two boards a round-end dialog of its own and connects them in both directions.
// The dialog draws its dominoes through the board, and the board opens the dialog and reports save
// points through callbacks.
void VelmoraGame::Initialize()
{
    QuarloGame::Initialize();
    const auto attach = [this](std::unique_ptr<GameOverDialog>& dialog, GameModelUI& board,
                               QuarloGame& game) {
        // The dialog keeps a reference to the board, so the board has to live as long as the
        // dialog may draw. attach is given the boards themselves and not the unique_ptrs, so
        // neither board may be replaced after this.
        dialog = std::make_unique<GameOverDialog>(game, [&board](int top, int bottom,
                                                                 platform::Vector2 centre, float scale,
                                                                 float rotation, platform::Color color) {
            board.DrawDomino(top, bottom, centre, scale, rotation, color);
        });
        board.RegisterChild(*dialog);
        // Holds a plain pointer while the unique_ptr member keeps ownership. Replacing the dialog
        // later would leave this callback pointing at a destroyed object unless it is set again.
        board.OpenRoundEndDialog = [d = dialog.get()] { d->ChildFadeIn(); };
        // Raises a flag and nothing more, as the board can reach a save point in the middle of its
        // own work. Update does the saving once the frame's update is over.
        board.SavePointReached = [this] { savePending = true; };
    };
    attach(gameOverDialog1, *gameModel1, *this);
    attach(gameOverDialog2, *gameModel2, *this);
}

GameModelUI* VelmoraGame::Board() const
{
    // The result is null when nothing is registered under the name or when the object is of
    // another type, so callers test it before use. The other board stays reachable through its
    // member only.
    return dynamic_cast<GameModelUI*>(Item("gameModel"));
}

MainMenu* VelmoraGame::Menu() const
{
    return dynamic_cast<MainMenu*>(Item("mainMenu"));
}

GameOverDialog* VelmoraGame::RoundEndDialog() const
{
    // The dialog has to belong to the board that is reached by name, since each dialog draws with
    // and is opened by its own board. Without a board neither comparison may be relied on, so
    // callers also test the dialog for null.
    const GameModelUI* board = Board();
    if (board == gameModel1.get())
        return gameOverDialog1.get();
    if (board == gameModel2.get())
        return gameOverDialog2.get();
    return nullptr;
}

std::string VelmoraGame::DROVEL_APP_KEY = config::DROVEL_APP_KEY;
std::string VelmoraGame::KORVANE_APP_KEY = config::KORVANE_APP_KEY;
std::string VelmoraGame::KORVANE_AD_300x250 = config::KORVANE_AD_300x250;
std::string VelmoraGame::KORVANE_AD_160x600 = config::KORVANE_AD_160x600;
std::string VelmoraGame::KORVANE_AD_250x250 = config::KORVANE_AD_250x250;
std::string VelmoraGame::KORVANE_AD_728x90 = config::KORVANE_AD_728x90;
// The two flags mark different moments. IsConfigSetUp rises as SetUpAdvertising begins,
// _isAdvertisingInitialized once all of its steps have succeeded. After a failed attempt the first
// is true and the second false, and the setup is not tried again.
bool VelmoraGame::IsConfigSetUp = false;
bool VelmoraGame::_isAdvertisingInitialized = false;
int VelmoraGame::korvaneStatusSubscription = 0;
VelmoraGame::AdvertisingValues VelmoraGame::ChosenAdvertising;
std::shared_ptr<const promo::Mediation::AdMediationConfig> VelmoraGame::_enqueuedMediationConfig;

// These values are static and outlive a game object, so a second game in the same process would
// otherwise find advertising already configured.
void VelmoraGame::ResetPromotionStateForTesting()
{
    IsConfigSetUp = false;
    _isAdvertisingInitialized = false;
    ChosenAdvertising = {};
    _enqueuedMediationConfig.reset();
    platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK = false;
    ads::AdManager::ResetForTesting();
    // Zero stands for no subscription. The old one is ended before its number is forgotten, since
    // it could not be cancelled afterwards.
    if (korvaneStatusSubscription)
        platform::Korvane::GetInstance().UnsubscribeStatus(korvaneStatusSubscription);
    korvaneStatusSubscription = 0;
}

void VelmoraGame::SubscribeDrovel()
{
    promo::DrovelLib::SetupDrovelParamsForGame(
        [this](std::function<void()> handler) { Activated.Subscribe(std::move(handler)); },
        [this](std::function<void()> handler) { Deactivated.Subscribe(std::move(handler)); });
}

void VelmoraGame::SetupDrovel(QuarloGame*, platform::ContentManager&)
{
    // Without a key no handlers are registered with the service. As advertising is set up from the
    // A/B test handler, it then stays off as well and the game runs without it.
    if (DROVEL_APP_KEY.empty()) {
        Log("promotion service off: no service key is configured (build setting VELMORA_DROVEL_APP_KEY)");
        return;
    }
    // Nothing thrown here gets out into the loading of the assets. A failure is logged, and
    // LoadSavedGame can still have its turn.
    try {
        promo::DrovelInitializer::PrepareForInitialization()
            .SetApplicationKeyUWPServerDebugAndStaging(config::DROVEL_DEBUG_APP_KEY)
            .SetApplicationKeyUWPServerProduction(DROVEL_APP_KEY)
            .SetHandlerNewSessionStarted([this] { DrovelOnNewSessionStarted(); })
            .SetHandlerMediationLoaded([this](auto config) { DrovelOnAdMediationLoaded(std::move(config)); })
            .SetHandlerAbTestLoadedLoaded([this](auto data) { OnDrovelAdTestLoaded(std::move(data)); })
            .EnableABTests(config::DROVEL_ABTEST_TAG)
            .SetLoadAdsBanner()
            .SetLoadAdsPromoGrid()
            .SetLoadAdsPopup()
            .SetSupportedOrientations(SupportedOrientations)
            .FinishInitialization();
        SubscribeDrovel();
    } catch (const std::exception& e) {
        Log(std::string("promotion service not started: ") + e.what());
    } catch (...) {
        Log("promotion service not started");
    }
}

void VelmoraGame::DrovelOnNewSessionStarted()
{
    framework::services::QuarloAnalytics::Instance().AdDrovel.SessionStarted();
}

void VelmoraGame::DrovelOnAdMediationLoaded(
    std::shared_ptr<const promo::Mediation::AdMediationConfig> mediationConfig)
{
    framework::services::QuarloAnalytics::Instance().AdDrovel.MediationLoaded();
    // Parked instead of applied, because the ad manager may not be ready yet. UpdateAdvertising
    // passes it on later; a newer configuration that arrives before then replaces this one.
    _enqueuedMediationConfig = std::move(mediationConfig);
}

// Settles which keys and unit ids advertising uses, then sets it up. The locals start with the
// built-in values and a test overrides just those it names, so a test with a new 300 unit alone
// leaves the kit key and the other three units as they were. Null data means there is no test, and
// the setup goes ahead with the built-in values.
void VelmoraGame::OnDrovelAdTestLoaded(std::shared_ptr<const promo::TestOption> data)
{
    std::string key = KORVANE_APP_KEY;
    std::string unit300 = KORVANE_AD_300x250, unit160 = KORVANE_AD_160x600, unit250 = KORVANE_AD_250x250,
                unit728 = KORVANE_AD_728x90;
    bool forceDisableMinimizeCheck = false;
    if (data) {
        try {
            promo::ABTestHelper::SetCurrentTest(data);
            std::optional<std::string> korvaneId;
            // Starts as true so that a test which does not mention it leaves the minimize check in
            // force; the flag set from it below is its opposite.
            bool useMinimizationFix = true;
            std::map<std::string, std::string> other;
            if (promo::ABTestStringParser::ParseTestStringAndLogToBackend(data->name, korvaneId,
                                                                          useMinimizationFix, other)) {
                forceDisableMinimizeCheck = !useMinimizationFix;
                // A test without a kit key keeps the built-in one.
                if (korvaneId && !korvaneId->empty())
                    key = *korvaneId;
                promo::ABTestStringParser::GetValueFromDictOrDefault(&other, ABTest_Key_Ad300, unit300);
                promo::ABTestStringParser::GetValueFromDictOrDefault(&other, ABTest_Key_Ad160, unit160);
                promo::ABTestStringParser::GetValueFromDictOrDefault(&other, ABTest_Key_Ad250, unit250);
                promo::ABTestStringParser::GetValueFromDictOrDefault(&other, ABTest_Key_Ad728, unit728);
            }
        } catch (const std::exception& e) {
            Log(std::string("A/B test not applied: ") + e.what());
        }
    }
    // The kit's switch is only ever turned on.
    if (forceDisableMinimizeCheck) {
        ChosenAdvertising.ForceDisableMinimizeCheck = true;
        platform::KorvaneBannerControl::DEBUG_FORCE_DISABLE_MINIMIZE_CHECK = true;
    }
    SetUpAdvertising(key, unit300, unit160, unit250, unit728);
}

void VelmoraGame::SetUpAdvertising(const std::string& dynamicKorvaneAppKey,
                                   const std::string& dynamicKorvaneBannerId_300,
                                   const std::string& dynamicKorvaneBannerId_160,
                                   const std::string& dynamicKorvaneBannerId_250,
                                   const std::string& dynamicKorvaneBannerId_728)
{
    // The first call decides for the whole run. A second test result finds the flag raised and
    // changes neither the chosen values nor the registered providers.
    if (IsConfigSetUp)
        return;
    IsConfigSetUp = true;
    // Recorded before the part that can fail, so the choice can still be read when the setup
    // breaks off.
    ChosenAdvertising.KorvaneAppKey = dynamicKorvaneAppKey;
    ChosenAdvertising.Unit300 = dynamicKorvaneBannerId_300;
    ChosenAdvertising.Unit160 = dynamicKorvaneBannerId_160;
    ChosenAdvertising.Unit250 = dynamicKorvaneBannerId_250;
    ChosenAdvertising.Unit728 = dynamicKorvaneBannerId_728;
    // Without advertising the game runs on; keys and unit ids stay out of the log.
    try {
        // Stays null when there is no platform helper, and the provider is then created without a
        // canvas.
        platform::OverlayCanvas* canvas = PlatformHelper ? PlatformHelper->GetSwapChainPanel() : nullptr;
        auto provider =
            std::make_shared<ads::DrovelBannerAdProvider>(DROVEL_APP_KEY, typeid(GameModelUI), canvas);
        // Each placement joins a kit unit id with the promotion service's type of the same size.
        // The size is therefore given twice in every call below, as numbers and as a type, and the
        // two must agree.
        const auto placement = [](const std::string& unit, int width, int height, promo::DrovelAdType type) {
            ads::DrovelBannerAdProvider::AdPlacement p;
            p.korvaneAdUnitId = unit;
            p.controlWidth = width;
            p.controlHeight = height;
            p.drovelType = type;
            return p;
        };
        provider->RegisterLandscapeAdPlacement(
            placement(dynamicKorvaneBannerId_300, 300, 250, promo::DrovelAdType::Web300x250));
        provider->RegisterLandscapeAdPlacement(
            placement(dynamicKorvaneBannerId_160, 160, 600, promo::DrovelAdType::Web160x600));
        provider->RegisterLandscapeAdPlacement(
            placement(dynamicKorvaneBannerId_728, 728, 90, promo::DrovelAdType::Web728x90));
        provider->RegisterLandscapeAdPlacement(
            placement(dynamicKorvaneBannerId_250, 250, 250, promo::DrovelAdType::Web250x250));
        auto& banners = ads::BannerAdController::Instance();
        banners.RegisterProvider(provider);

        platform::KorvaneInitializationParameters parameters;
        parameters.AppKey = dynamicKorvaneAppKey;
        parameters.OptionalPublisherSharedFolderName = config::KORVANE_PUBLISHER_FOLDER;
        parameters.PellomarInitializationParameters.PrivacySettingsDigitalPropertiesUrl =
            config::MAKER_GAMES_PAGE_URL;
        parameters.PellomarInitializationParameters.PrivacySettingsLogoUrl = config::MAKER_LOGO_URL;
        parameters.PellomarInitializationParameters.PrivacySettingsPublisherCountryCode = "US";
        auto& kit = platform::Korvane::GetInstance();
        // Ends an earlier subscription first, so that at most one is held. The new one is made
        // before Initialize, which gives a status reported during the start a receiver.
        if (korvaneStatusSubscription)
            kit.UnsubscribeStatus(korvaneStatusSubscription);
        korvaneStatusSubscription =
            kit.SubscribeStatus([](const platform::KorvaneStatus& status) { OnKorvaneSDKStatus(status); });
        kit.Initialize(parameters);

        banners.RegisterMediationProvider(std::make_shared<ads::KorvaneBannerAdProvider>());
        banners.RegisterMediationProvider(std::make_shared<ads::DrovelMediationBannerAdProvider>());
        ads::AdManager::Instance().InitializeAdProvidersAfterRegisteringAdZones();
        // Raised last, after every step that can throw. UpdateAdvertising hands no mediation
        // configuration to the ad manager before this.
        _isAdvertisingInitialized = true;
    } catch (const std::exception& e) {
        Log(std::string("advertising not set up: ") + e.what());
    } catch (...) {
        Log("advertising not set up");
    }
}

void VelmoraGame::OnKorvaneSDKStatus(const platform::KorvaneStatus&) {}

// Reads the settings, restores the saved game into the board and picks the first screen. A game
// that cannot be used is dropped and the player lands in the main menu; the exception does not
// leave this method. Writing the file is left to Update through saveAfterLoad.
void VelmoraGame::LoadSavedGame(QuarloGame*, platform::ContentManager&)
{
    AppSettingsManager::LoadSettings();
    auto& settings = Settings();
    SetBackgroundImage("background" + std::to_string(settings.ClampedBackgroundStyleIndex()));

    // Kept in a local because the setting is reset below, while the check at the end still needs
    // to know what was asked for.
    const bool wantedBoard = settings.StartOnGameScreen;
    bool chosen = false;
    GameModelUI* board = Board();
    try {
        // Thrown inside the try, so that a missing board takes the same way out as damaged data.
        if (!board)
            throw std::runtime_error("no board screen registered");
        board->LoadSettings(settings.CurrentGameData);
        // From here on the board holds the game, and the dictionary is filled again when the next
        // save is prepared.
        settings.CurrentGameData.Clear();
        // Saved as a round was scored, with its dialog open: the game goes on
        // as that dialog's CONTINUE takes it, with the next round's deal.
        if (board->GameInProgress && board->gameState == game::model::VelmoraGameState::RoundComplete) {
            board->NewRound();
            saveAfterLoad = true; // the deal is the one a later start finds
        }
        // Only a game that goes on reopens the board: a finished one or none
        // would leave the player on an empty table.
        if (wantedBoard && board->gameBoard && board->GameInProgress) {
            StartTransition("gameModel");
            chosen = true;
        }
        // Used up by this start. The next save sets it again from what is on screen then.
        settings.StartOnGameScreen = false;
    } catch (const std::exception& e) {
        // The copy is taken before the dictionary is cleared and before a new save can be queued.
        // After that save the file would no longer hold the damaged game.
        const auto aside = AppSettingsManager::CopyLoadedFileAside("damaged-game");
        Log(std::string("saved game dropped (") + e.what() + "); copy of the settings kept as " +
            aside.filename().string());
        settings.CurrentGameData.Clear();
        settings.StartOnGameScreen = false;
        saveAfterLoad = true;
    }
    // Write the file without what could not be used, so the next start does
    // not meet it again.
    if (AppSettingsManager::LastLoadDroppedSavedGame() || (wantedBoard && !chosen))
        saveAfterLoad = true;
    // Reached with chosen still false when there was no game to go on with, when the game was
    // stored from another screen, or when loading failed. In the second case the restored game
    // stays in the board and can be continued.
    if (!chosen)
        StartTransition("mainMenu");
}

// Order matters here. The screens update first and may raise savePending, next the promotion
// client runs its callbacks, then advertising can take up a configuration those callbacks have
// just delivered, and saves come after all of that. A save asked for during this frame can so be
// stored in the same frame.
void VelmoraGame::Update(const platform::GameTime& gameTime)
{
    QuarloGame::Update(gameTime);
    // The promotion client's callbacks run here, on the game thread. The
    // mediation configuration stays in _enqueuedMediationConfig until the ad
    // manager takes it.
    promo::DrovelLib::Update(gameTime.ElapsedGameTime.TotalSeconds());
    UpdateAdvertising(gameTime);
    // Waits until loading has ended, as LoadSavedGame raises the flag while assets are still
    // coming in. The flag is lowered first, so the block runs once for each request.
    if (saveAfterLoad && AssetHelper::Loaded()) {
        saveAfterLoad = false;
        // The game restored into the board is not in the dictionary now: keep
        // it in the file while the player plays on.
        if (GameModelUI* board = Board(); board && board->GameInProgress)
            board->SaveSettings(Settings().CurrentGameData);
        AppSettingsManager::QueueSave();
        // Comes after QueueSave, which needs the filled dictionary. The board carries the live
        // game from here on.
        Settings().CurrentGameData.Clear();
    }
    // After the frame's update, never during its draw; the round-end dialog stays open.
    if (savePending && AssetHelper::Loaded())
        StoreGameAndSettings();
    // The writer only raises a flag; the window is told here, on the game thread.
    if (AppSettingsManager::TakeSaveFailure())
        saveFailedNotice->Show();
}

void VelmoraGame::UpdateAdvertising(const platform::GameTime& gameTime)
{
    // A failing ad module must not stop the frame.
    try {
        auto& manager = ads::AdManager::Instance();
        // Until the manager is initialized the frame goes on without ads, and a waiting
        // configuration stays where it is.
        if (!manager.IsInitialized())
            return;
        manager.Update(gameTime, true, true);
        // All three must hold, whichever is fulfilled last. A configuration that arrives before
        // the setup is complete simply waits for a later frame.
        if (promo::DrovelLib::WasInitialized() && _isAdvertisingInitialized && _enqueuedMediationConfig) {
            // The member is emptied before the call. If the manager throws on this configuration,
            // the next frame does not offer it again, so the failure is logged once and not on
            // every frame.
            auto config = std::move(_enqueuedMediationConfig);
            _enqueuedMediationConfig.reset();
            manager.OnNewAdMediationConfigRecieved(*config);
        }
    } catch (const std::exception& e) {
        Log(std::string("advertising update failed: ") + e.what());
    } catch (...) {
        Log("advertising update failed");
    }
}

void VelmoraGame::OnActivated()
{
    QuarloGame::OnActivated();
    // The player is back in the window, so the menu no longer counts as showing the rating task.
    if (MainMenu* menu = Menu())
        menu->ShowingRateTask = false;
}

void VelmoraGame::OnDeactivated()
{
    QuarloGame::OnDeactivated();
    // The settings are read by one of the entries in the asset list. A save before loading is over
    // could write a state that does not yet contain the player's own data.
    if (!AssetHelper::Loaded())
        return;
    // A board matters here when it is on screen or when its game is still running behind another
    // screen. An open round-end dialog is answered with CONTINUE first, so that what is stored
    // below is the state after the dialog, not the finished round.
    if (GameModelUI* board = Board();
        board && ((board->Enabled() && board->Visible()) || board->GameInProgress)) {
        GameOverDialog* dialog = RoundEndDialog();
        if (dialog && dialog->Visible())
            dialog->ButtonSelected(GameOverDialog::CONTINUE_BUTTON);
    }
    StoreGameAndSettings();
}

void VelmoraGame::OnSuspending()
{
    // The end of the run: the deactivation's save, and any still queued, are
    // on disk before the suspension's handlers and the exit.
    AppSettingsManager::FinishSaves();
    QuarloGame::OnSuspending();
}

// Collects the board's game and the start screen in the settings and queues the write. Update
// calls it for a pending save point and OnDeactivated when the window loses its activation; only
// OnSuspending waits for the disk.
void VelmoraGame::StoreGameAndSettings()
{
    // Lowered here and not by the caller, so a save on deactivation also settles a request that
    // Update has not reached yet.
    savePending = false;
    auto& settings = Settings();
    if (GameModelUI* board = Board()) {
        // Evaluated at each call, and both parts are needed: a screen that is visible but
        // disabled, or the reverse, does not count as the one being played.
        const auto showing = [board] { return board->Enabled() && board->Visible(); };
        // The dictionary holds exactly the game that goes on; a finished game
        // (or none) leaves it empty, so it is never reopened.
        settings.CurrentGameData.Clear();
        if (board->GameInProgress || showing())
            board->SaveSettings(settings.CurrentGameData);
        // Asks for more than the save above does. With a running game left for the main menu, the
        // game is stored but this is false, so the next start restores it and opens the menu; with
        // the board on screen it is true and the next start goes straight back to the table.
        settings.StartOnGameScreen = showing() && board->GameInProgress;
    }
    AppSettingsManager::QueueSave();
}

} // namespace game::ui
