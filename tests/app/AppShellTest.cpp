/*
 * Tests the application shell from sorting its command-line arguments, through building the page
 * and its game, to running, failing and closing. A recording subclass of the game notes life-cycle
 * events and counts frames, and a factory passes a raw pointer to it back to the test. The
 * headless host is stepped frame by frame by the test, while the SDL host runs its own loop until
 * the game exits. Since settings, assets and the dispatcher are static, the fixture resets them
 * around each game.
 */
#include "app/App.h"
#include "app/GamePage.h"

#include "BuildConfig.h"
#include "framework/AssetHelper.h"
#include "framework/QuarloGame.h"
#include "framework/services/AppSettingsManager.h"
#include "game/ui/NewGameScreen.h"
#include "game/ui/VelmoraGame.h"
#include "framework/services/WindowsPlatformHelper.h"
#include "platform/host/GameHost.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/controls/RulesViewer.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/host/UiDispatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using app::App;

TEST(AppShell, CommandLineActivation)
{
    const std::string id = config::STORE_PRODUCT_ID;
    // An argument with the product id anywhere in it counts as Protocol, whatever its scheme and
    // even with an "x" after the id. An address or path without the id is Ignored, while an option
    // such as "--verbose" leaves a normal Launch.
    const std::vector<std::pair<std::vector<std::string>, App::Activation>> cases = {
        {{}, App::Activation::Launch},
        {{"--verbose"}, App::Activation::Launch},
        {{"velmora:open?pid=" + id}, App::Activation::Protocol},
        {{"ms-windows-store://pdp/?ProductId=" + id}, App::Activation::Protocol},
        {{"velmora:open?pid=other"}, App::Activation::Ignored},
        {{"https://example.com/" + id + "x"}, App::Activation::Protocol},
        {{"velmora:" + std::string(id.size(), 'x')}, App::Activation::Ignored},
        {{"C:/games"}, App::Activation::Ignored},
    };
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(App::ClassifyArguments(args), expected) << (args.empty() ? "(none)" : args[0]);
    // The identifier test is case-sensitive.
    std::string lower = id;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An id without capital letters would be unchanged by the loop and rightly classed as
    // Protocol, so the check is made only when lowering changed something.
    if (lower != id) {
        EXPECT_EQ(App::ClassifyArguments({"velmora:" + lower}), App::Activation::Ignored);
    }
}

// The game, recording its life-cycle events in order, on a fresh data folder.
class RecordingGame : public game::ui::VelmoraGame {
public:
    using VelmoraGame::VelmoraGame;
    std::vector<std::string> Events;
    void OnActivated() override
    {
        // Recorded before the base call, so the list keeps the order in which events arrive even
        // if the base class raises another one.
        Events.push_back("Activated");
        VelmoraGame::OnActivated();
    }
    void OnDeactivated() override
    {
        Events.push_back("Deactivated");
        VelmoraGame::OnDeactivated();
    }
    void OnSuspending() override
    {
        Events.push_back("Suspending");
        VelmoraGame::OnSuspending();
    }
    void Draw(const platform::GameTime& t) override
    {
        VelmoraGame::Draw(t);
        // Counted after the base call, so a frame whose drawing throws is not counted.
        ++FramesDrawn;
    }
    void Update(const platform::GameTime& t) override
    {
        VelmoraGame::Update(t);
        // Zero means the game does not exit by itself. With 3, the exit comes in the first update
        // after the third drawn frame.
        if (ExitAfter > 0 && FramesDrawn >= ExitAfter)
            Exit();
    }
    int ExitAfter = 0;
    int FramesDrawn = 0;
};

// Fresh statics and an empty data folder for each test.
class AppShellGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folders are redirected before the statics are reset, so whatever is loaded
        // afterwards finds the test's own empty folder.
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", data.Path().c_str(), 1);
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
        platform::UiDispatcher::Main().Clear();
    }
    void TearDown() override
    {
        // The temporary folder goes with the fixture, after TearDown, so the statics must drop
        // what they took from it first.
        framework::AssetHelper::Reset();
        framework::services::AppSettingsManager::ResetForTesting();
    }
    testsupport::TempDir data;
};

// The game belongs to whoever receives the unique_ptr. The pointer written to made is a plain
// observer, valid while that owner keeps the game, and the variable it points to must still exist
// when the factory is called.
app::GameFactory RecordingFactory(RecordingGame** made, int exitAfter = 0)
{
    return [made, exitAfter](platform::GameServices& s) -> std::unique_ptr<platform::Game> {
        auto g = std::make_unique<RecordingGame>(s);
        g->ExitAfter = exitAfter;
        *made = g.get();
        return g;
    };
}

TEST_F(AppShellGame, StartsOncePutsTheOverlayOverTheGameAndDeactivatesBeforeExit)
{
    platform::HeadlessGameHost host(683, 384, false, testsupport::ContentDir());
    RecordingGame* game = nullptr;
    // Declared after the host and so destroyed before it, which lets the page and game go while
    // the host's services still exist.
    App application(RecordingFactory(&game));
    EXPECT_TRUE(application.StartGameWindow(host.Services()));
    app::GamePage* page = application.Page();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(application.StartGameWindow(host.Services())); // a second activation finds the page
    EXPECT_EQ(application.Page(), page);
    EXPECT_EQ(app::GamePage::Current, page);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(framework::QuarloGame::PlatformHelper, &page->Helper());
    EXPECT_EQ(game->Overlay, &page->LayoutCanvas());
    EXPECT_EQ(page->Helper().GetResourceString("Rename/Title"), "Rename player");

    host.Start(*game);
    for (int i = 0; i < 3; ++i)
        host.RunFrame(platform::TimeSpan::FromMilliseconds(16));
    EXPECT_EQ(game->FramesDrawn, 3);
    // The loading screen's title is on screen over the background.
    EXPECT_NE(host.Sdl()->ReadPixel(341, 128), host.Sdl()->ReadPixel(0, 383));

    host.Close();
    // The whole list is compared, so this also shows that no activation was reported earlier.
    EXPECT_EQ(game->Events, (std::vector<std::string>{"Deactivated", "Suspending"}));
}

TEST_F(AppShellGame, WindowedRunOnTheDummyDriverDeactivatesBeforeItEnds)
{
    RecordingGame* game = nullptr;
    platform::SdlGameHost host(testsupport::ContentDir());
    App application(RecordingFactory(&game, 3));
    application.StartGameWindow(host.Services());
    ASSERT_NE(game, nullptr);
    // Run returns because the factory was told to exit after three frames.
    EXPECT_EQ(host.Run(application.Page()->Game()), 0);
    EXPECT_GE(game->FramesDrawn, 3);
    // Only the last two events are checked, since the window may have raised others before them.
    // The size check keeps the unsigned size() - 2 from wrapping round.
    ASSERT_GE(game->Events.size(), 2u);
    EXPECT_EQ(game->Events[game->Events.size() - 2], "Deactivated");
    EXPECT_EQ(game->Events.back(), "Suspending");
}

TEST_F(AppShellGame, AVariantsHelpShowsThatVariantsRulesPageThroughTheDesktopHelper)
{
    platform::HeadlessGameHost host(683, 384, true, testsupport::ContentDir());
    RecordingGame* game = nullptr;
    App application(RecordingFactory(&game));
    ASSERT_TRUE(application.StartGameWindow(host.Services()));
    ASSERT_NE(game, nullptr);
    host.Start(*game);
    auto& ui = platform::UiDispatcher::Main();
    const auto frame = [&] {
        host.RunFrame(platform::TimeSpan::FromMilliseconds(16));
        ui.Drain();
    };
    // A screen counts as reached when the transition to it is over and it is enabled; acting
    // earlier could hit a screen that is still changing.
    const auto on = [&](const std::string& screen) {
        return !game->IsTransitioning && game->TransitionSource == screen && game->Item(screen)->Enabled();
    };
    ASSERT_TRUE(testsupport::WaitFor([&] { return on("mainMenu"); }, frame));
    game->StartTransition("newGame");
    ASSERT_TRUE(testsupport::WaitFor([&] { return on("newGame"); }, frame));
    auto* screen = dynamic_cast<game::ui::NewGameScreen*>(game->Item("newGame"));
    ASSERT_NE(screen, nullptr);
    // Calls the button's handler directly, so the test does not depend on where the button is
    // drawn. The frame after it runs any work this has posted.
    screen->ButtonSelected(game::ui::NewGameScreen::BLOCK_HELP_BUTTON);
    frame();
    const auto* view = application.Page()->Helper().InstructionsView();
    ASSERT_NE(view, nullptr);
    // Calling front() on an empty list is undefined, so the test stops here if the page has no
    // blocks.
    ASSERT_FALSE(view->Blocks().empty());
    EXPECT_EQ(view->Blocks().front().Runs.front().Text, "Block");
    host.Close();
}

// A run that ends in an error lets the page go before the window it draws in.
TEST_F(AppShellGame, ARunThatFailsEndsWithItsErrorAndNothingUsedAfterItGoes)
{
    // Fails after a frame has been drawn, so the error comes out of a running game and not out of
    // its start.
    struct FailingGame : RecordingGame {
        using RecordingGame::RecordingGame;
        void Update(const platform::GameTime& t) override
        {
            RecordingGame::Update(t);
            if (FramesDrawn > 0)
                throw std::runtime_error("the game failed");
        }
    };
    // Main is given no host by the test, so the content folder is passed through the environment.
    setenv("VELMORA_CONTENT_DIR", testsupport::ContentDir().c_str(), 1);
    {
        App application([](platform::GameServices& s) -> std::unique_ptr<platform::Game> {
            return std::make_unique<FailingGame>(s);
        });
        try {
            application.Main({});
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "the game failed");
        }
        // Checked while the application still exists: the page was released on the way out of
        // Main, not by the application's destructor.
        EXPECT_EQ(application.Page(), nullptr);
    }
    unsetenv("VELMORA_CONTENT_DIR");
}

TEST(AppShell, FailingPageIsReportedWithItsName)
{
    platform::HeadlessGameHost host(64, 64, true, testsupport::ContentDir());
    // The factory throws before there is a game, which makes building the page fail. The error
    // that comes out keeps the original text behind the page's class name.
    App application([](platform::GameServices&) -> std::unique_ptr<platform::Game> {
        throw std::runtime_error("no game");
    });
    try {
        application.StartGameWindow(host.Services());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to load Page app::GamePage: no game");
    }
    // The application is still alive here, so the failed start itself must leave this static
    // pointer null and not aimed at a helper that went with the page.
    EXPECT_EQ(framework::QuarloGame::PlatformHelper, nullptr);
}

} // namespace
