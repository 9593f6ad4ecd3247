/*
 * Boots a small game without a window and lets a test drive it frame by frame. OfferSession builds
 * the host and an OfferGame, then runs frames until the menu is showing. The test fills
 * ScriptedLibraries with offers, sends input in design points, and reads back what the dialogs
 * recorded there. The dialogs reach that object through callbacks holding its address, so it has
 * to outlive the game. The asset helper, the settings manager and the platform helper are static,
 * so a second session takes them over from a first one that is still alive.
 */
#pragma once
// A headless game whose one screen hosts the cross-promotion grid button, the
// carousel dialog and the pop-up dialog as the main menu does, over scripted
// promotion and pop-up libraries. Frames are driven by hand with a fixed step.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/SampleGame.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/system/WallClock.h"
#include "promo/ads/AdCrossPromoDialogUI.h"
#include "promo/ads/AdPopupDialogUI.h"
#include "promo/ads/GridButtonWidget.h"
#include "harness/PngBytes.h"

namespace offertest {

using platform::Color;
using platform::Vector2;
using promo::PopupResult;
using promo::PromoResult;
using PromoPtr = std::shared_ptr<PromoResult>;
using PopupPtr = std::shared_ptr<const PopupResult>;

// What the dialogs asked of the libraries, and what the libraries answer.
struct ScriptedLibraries {
    // The callbacks read these fields at the moment of each call. A test can therefore change an
    // answer after the dialogs have been built, and the next call sees it.
    std::vector<PromoPtr> Ready;
    PromoPtr Top;
    int TopCalls = 0;
    // Each list keeps the order of the calls, with repeats. A promotion without an id is recorded
    // as an empty string.
    std::vector<std::string> Views, Clicks, Invalidated;
    int HomepageOpens = 0;
    bool CollectionPage = true; // the build names the maker's collection page

    bool PopupsEnabled = true;
    std::string Language = "en-US";
    PopupPtr Popup;
    int PopupChecks = 0;
    std::vector<int64_t> PopupViews, PopupClicks, PopupInvalidated;

    // Each call returns a fresh set of callbacks over the same object. The carousel and the grid
    // button each take one, so their views and clicks land in the same lists. The callbacks hold
    // this, so the object must stay at its address.
    promo::ads::PromoLibraryCalls PromoCalls()
    {
        promo::ads::PromoLibraryCalls c;
        c.GetReadyPromoResults = [this] { return Ready; };
        c.GetTopPromoResult = [this] {
            ++TopCalls;
            return Top;
        };
        c.InvalidatePromo = [this](const PromoPtr& p) { Invalidated.push_back(p->id.value_or("")); };
        c.LogPromoView = [this](const PromoPtr& p) { Views.push_back(p->id.value_or("")); };
        c.DoPromoClick = [this](const PromoPtr& p) { Clicks.push_back(p->id.value_or("")); };
        c.RedirectToZvqHomepage = [this] { ++HomepageOpens; };
        c.CanOpenCollection = [this] { return CollectionPage; };
        return c;
    }
    promo::ads::PopupLibraryCalls PopupCalls()
    {
        promo::ads::PopupLibraryCalls c;
        c.LoadPopupAds = [this] { return PopupsEnabled; };
        c.GetLanguageCode = [this] { return Language; };
        // The same pop-up is offered at every check until the test replaces it or sets it to null.
        // Tests that want it to stay closed after a tap clear it first.
        c.CheckIfPopupShouldBeShown = [this] {
            ++PopupChecks;
            return Popup;
        };
        c.LogPopupView = [this](const PopupPtr& p) { PopupViews.push_back(p->id); };
        c.DoPopupClick = [this](const PopupPtr& p) { PopupClicks.push_back(p->id); };
        c.InvalidatePopupImage = [this](const PopupPtr& p) { PopupInvalidated.push_back(p->id); };
        return c;
    }
};

// A picture for an offer: a vertical gradient between two colours with a
// lighter band, so a person sees the images move.
inline std::vector<uint8_t> Picture(int w, int h, Color top, Color bottom)
{
    return testsupport::PngBytes(w, h, [=](int x, int y) {
        const float t = float(y) / float(h);
        // Blends one colour channel by the row's share of the height. From 240 to 160 in a picture
        // 200 high, row 100 has t = 0.5 and gives 200.
        auto mix = [t](int a, int b) { return int(float(a) + (float(b) - float(a)) * t); };
        Color c(mix(top.R, bottom.R), mix(top.G, bottom.G), mix(top.B, bottom.B));
        // The band is centred a third of the way across, in whole pixels. For w = 800 the centre
        // is 266 and the limit 20, so columns 247 to 285 are lighter. Below a width of 40 the
        // limit is 0 and there is no band.
        if (std::abs(x - w / 3) < w / 40)
            c = Color(std::min(255, c.R + 60), std::min(255, c.G + 60), std::min(255, c.B + 60));
        return c;
    });
}

// Builds a promotion with real encoded pictures, so the dialogs go through their normal decoding.
// The w and h arguments size the landscape picture alone; the portrait and grid pictures keep
// fixed sizes.
inline PromoPtr MakePromo(const std::string& id, Color top, Color bottom,
                          nlohmann::ordered_json landscapeButton = nullptr, int w = 800, int h = 450)
{
    auto p = std::make_shared<PromoResult>();
    p->id = id;
    p->marketId = "market-" + id;
    p->landscapeImageBytes = Picture(w, h, top, bottom);
    p->portraitImageBytes = Picture(420, 700, top, bottom);
    p->gridImageBytes = Picture(160, 160, top, bottom);
    // The default argument is a JSON null, which leaves the button data as a new PromoResult has
    // it.
    if (!landscapeButton.is_null())
        p->landscapeButtonData = landscapeButton;
    return p;
}

// The image may be empty, for a pop-up without a picture. Title and subtitle are always set as
// objects with a text member, even for empty strings. The result points to a const object, so a
// test that needs other text data copies it first.
inline PopupPtr MakePopup(int64_t id, std::vector<uint8_t> image, const std::string& title,
                          const std::string& subtitle)
{
    auto p = std::make_shared<PopupResult>();
    p->id = id;
    p->marketId = "popup-market";
    p->imageBytes = std::move(image);
    p->titleTextData = nlohmann::ordered_json{{"text", title}};
    p->subtitleTextData = nlohmann::ordered_json{{"text", subtitle}};
    return p;
}

// The host screen: 480 x 800 like the main menu, drawing the grid button at
// (430, 92.5) at half scale and asking for a pop-up every update.
class OfferMenu : public framework::QuarloGameComponent {
public:
    OfferMenu(framework::QuarloGame& game, ScriptedLibraries& libs) : QuarloGameComponent(game), libs(libs) {}

    void Initialize() override
    {
        QuarloGameComponent::Initialize();
        InitializeDrawMode(std::make_shared<framework::DrawMode>(480, 800),
                           std::vector<std::shared_ptr<framework::GameButton>>{std::make_shared<framework::GameButton>(
                               Vector2(240, 400), "ads_popup/buttonGreen")});
        // The carousel has to exist before the grid button, whose constructor takes a reference to
        // it.
        Carousel = std::make_unique<promo::ads::AdCrossPromoDialogUI>(game, libs.PromoCalls());
        Grid = std::make_unique<promo::ads::GridButtonWidget>(*this, "ads_crosspromo/defaultgrid",
                                                              "ads_crosspromo/gridglow", 1.4f, 1.0f, *Carousel,
                                                              "sounds/button", libs.PromoCalls());
        RegisterChild(*Carousel);
        Popup = std::make_unique<promo::ads::AdPopupDialogUI>(game, libs.PopupCalls());
        // The two dialogs are registered as children but the grid button is not, which is why
        // Update and Draw below call it by hand.
        RegisterChild(*Popup);
    }
    // The host's one button leaves for the other screen, as the menu's buttons do.
    void ButtonSelected(int) override { game.StartTransition("other"); }
    void Update(const platform::GameTime& t) override
    {
        QuarloGameComponent::Update(t);
        Grid->Update(game, t);
        // Called every frame, although the dialog asks the library far less often: it counts the
        // elapsed time down itself, first a tenth of a second, then a second.
        Popup->CheckIfPopupShouldBeShown(t, false);
    }
    void Draw(const platform::GameTime& t) override
    {
        DrawAllButtons();
        Grid->Draw(game, *batch, t, Vector2(430, 92.5f), 0.5f);
    }

    // These are null until Initialize has run. They are destroyed in reverse order, so the grid
    // button goes before the carousel it was built on.
    std::unique_ptr<promo::ads::AdCrossPromoDialogUI> Carousel;
    std::unique_ptr<promo::ads::GridButtonWidget> Grid;
    std::unique_ptr<promo::ads::AdPopupDialogUI> Popup;

private:
    ScriptedLibraries& libs;
};

inline std::vector<framework::Asset> OfferAssets()
{
    using framework::Asset;
    using framework::AssetType;
    using framework::LoadType;
    std::vector<Asset> assets = {{"background0", AssetType::Texture, LoadType::PreLoad},
                                 {"title", AssetType::Texture, LoadType::PreLoad},
                                 {"fonts/calibribold40", AssetType::BMFont, LoadType::Normal},
                                 {"sounds/button", AssetType::SoundEffect, LoadType::Normal, 2}};
    for (const char* key : {"button", "arrowleft", "arrowright", "close_cross", "dialog", "dialog_vert", "selected",
                            "unselected", "defaultgrid", "gridglow", "zvq_guy"})
        assets.push_back({std::string("ads_crosspromo/") + key, AssetType::Texture, LoadType::Normal});
    for (const char* key : {"popup_dialog", "buttonGreen", "buttonRed", "close_cross"})
        assets.push_back({std::string("ads_popup/") + key, AssetType::Texture, LoadType::Normal});
    // The last entry is a step rather than a file: it puts fresh settings in place and then sends
    // the game to the menu. Without a game it does the settings alone.
    assets.emplace_back(framework::AssetLoad([](framework::QuarloGame* game, platform::ContentManager&) {
        framework::services::AppSettingsManager::SetQuarloSettings(
            std::make_unique<framework::services::QuarloSettings>());
        if (game)
            game->StartTransition("menu");
    }));
    return assets;
}

class OfferGame : public framework::QuarloGame {
public:
    OfferGame(platform::GameServices& services, ScriptedLibraries& libs)
        : QuarloGame(services, "Offers", ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT,
                     platform::Color(29, 42, 101), platform::Color(215, 160, 75), false),
          Loading(*this), Other(*this), Menu(*this, libs)
    {
        // The asset list is defined while the game is being constructed, so the session must reset
        // the asset helper before this and not after.
        framework::AssetHelper::DefineAssets(this, Content(), OfferAssets());
        AddLoadingScreenComponent(&Loading);
        // The names are what StartTransition takes: "menu" from the last loading step and "other"
        // from the host's button. The session also waits for "menu" by name.
        AddQuarloComponent("menu", &Menu);
        AddQuarloComponent("other", &Other);
        SetBackgroundImage("background0");
    }
    sample::SampleLoadingScreen Loading;
    // A second loading screen serves as a plain place to go when the menu is left.
    sample::SampleLoadingScreen Other;
    OfferMenu Menu;
};

// Resource strings: the English texts of the dialogs; other keys as themselves.
class OfferPlatformHelper : public sample::FakePlatformHelper {
public:
    std::map<std::string, std::string> Strings = {
        {"Crosspromo/Title", "More games"},       {"Crosspromo/Homepage", "Visit our homepage"},
        {"Crosspromo/Loading", "Loading..."},     {"Crosspromo/Play", "Play"},
        {"Crosspromo/Yes", "Yes"},                {"Crosspromo/No", "No thanks"}};
    // A key missing from the map comes back unchanged, so a test can add a text to Strings to make
    // a resource exist.
    std::string GetResourceString(const std::string& id) override
    {
        auto it = Strings.find(id);
        return it == Strings.end() ? id : it->second;
    }
};

class OfferSession {
public:
    // Game time per frame, not real time: 25 frames make one second.
    static constexpr double FRAME_MS = 40;

    explicit OfferSession(bool recordOnly = true, int width = 1366, int height = 768)
        : host(width, height, recordOnly, testsupport::ContentDir())
    {
        // The statics are reset and the helper is set before the game is built, since its
        // constructor already defines the assets.
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        framework::QuarloGame::PlatformHelper = &Helper;
        game = std::make_unique<OfferGame>(host.Services(), Libs);
        host.Start(*game);
        // Runs until the assets are loaded, the transition is over and the menu is the current
        // screen. The limit of 400 frames is 16 seconds of game time.
        for (int i = 0; i < 400 && !(framework::AssetHelper::Loaded() && !game->IsTransitioning &&
                                     game->TransitionSource == "menu");
             ++i)
            Frame();
    }
    ~OfferSession()
    {
        // The game goes first, while the host, the libraries and the helper it uses still exist.
        // The static pointer is cleared at the end because Helper is a member and dies with the
        // session.
        game.reset();
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        framework::QuarloGame::PlatformHelper = nullptr;
    }

    OfferGame& Game() { return *game; }
    OfferMenu& Menu() { return game->Menu; }
    promo::ads::AdCrossPromoDialogUI& Carousel() { return *game->Menu.Carousel; }
    promo::ads::AdPopupDialogUI& Popup() { return *game->Menu.Popup; }
    promo::ads::GridButtonWidget& Grid() { return *game->Menu.Grid; }
    platform::HeadlessGameHost& Host() { return host; }
    platform::RecordingGraphicsDevice& Recorder() { return *host.Recorder(); }

    void Frame(const platform::InputSnapshot& input = {}, double ms = FRAME_MS)
    {
        host.RunFrame(platform::TimeSpan::FromMilliseconds(ms), input);
    }
    void Frames(int n, double ms = FRAME_MS)
    {
        for (int i = 0; i < n; ++i)
            Frame({}, ms);
    }
    // Frames until done holds, waiting for the workers in real time with a
    // generous deadline (decodes run on the shared pool).
    bool RunUntil(const std::function<bool()>& done, const platform::InputSnapshot& input = {}, double ms = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The condition is tested before the first frame, so one that already holds runs none.
        // With the default step of 0 ms game time stands still during the wait, so a condition
        // that depends on a countdown or animation needs a step, such as 40.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame(input, ms);
            // Gives the workers a chance to run, since frames without real waiting would otherwise
            // keep this thread busy.
            std::this_thread::yield();
        }
        return true;
    }
    Vector2 ToWindow(const framework::QuarloGameComponent& c, Vector2 design)
    {
        return sample::SampleSession::ToWindow(c, design);
    }
    void Click(const framework::QuarloGameComponent& c, Vector2 design)
    {
        const Vector2 w = ToWindow(c, design);
        // Press and release are two frames at the same point, 80 ms of game time together.
        Frame(sample::MouseAt(w.X, w.Y, true));
        Frame(sample::MouseAt(w.X, w.Y, false));
    }
    // A stroke through design points of the component's current mode, one
    // frame each: down at the first, held still at the last for holdFrames,
    // then up there (or ended there by a focus loss). With the mouse, or as finger 3.
    void Stroke(const framework::QuarloGameComponent& c, const std::vector<Vector2>& path, int holdFrames = 0,
                bool finger = false, bool focusLost = false)
    {
        // Sends one frame of the stroke. A focus loss changes just the released frame, which
        // becomes a cancelled touch or a cancelled mouse.
        const auto frame = [&](Vector2 design, platform::TouchLocationState state) {
            const Vector2 w = ToWindow(c, design);
            const bool up = state == platform::TouchLocationState::Released;
            platform::InputSnapshot input;
            if (finger)
                input.Touches = {up && focusLost ? sample::CancelledTouch(3, w) : sample::Touch(3, state, w)};
            else
                input = up && focusLost ? sample::MouseCancelledAt(w.X, w.Y) : sample::MouseAt(w.X, w.Y, !up);
            Frame(input);
        };
        // The path needs at least one point, because its first and last are read unchecked. Four
        // points with holdFrames at 8 make 1 press, 3 moves, 8 held frames and 1 release, 13
        // frames or 520 ms.
        frame(path.front(), platform::TouchLocationState::Pressed);
        for (size_t i = 1; i < path.size(); ++i)
            frame(path[i], platform::TouchLocationState::Moved);
        // Held frames repeat the last point, so the pointer has stopped moving before it goes up.
        for (int i = 0; i < holdFrames; ++i)
            frame(path.back(), platform::TouchLocationState::Moved);
        frame(path.back(), platform::TouchLocationState::Released);
    }
    // The carousel open, set up and at rest, on the given promotion (none: the top one).
    bool OpenCarousel(PromoPtr on = nullptr)
    {
        Carousel().ShowDialog(std::move(on));
        // Waits with a step of 0 ms, so no game time passes while the pictures are decoded.
        // Returns false if the set-up misses the deadline.
        return RunUntil([&] { return Carousel().IsSetUp(); });
    }

    // Declared before the host and the game, so both exist when the constructor passes them on and
    // are destroyed after the game that refers to them.
    OfferPlatformHelper Helper;
    ScriptedLibraries Libs;

private:
    platform::HeadlessGameHost host;
    std::unique_ptr<OfferGame> game;
};

} // namespace offertest
