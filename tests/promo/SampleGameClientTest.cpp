/*
 * Runs a small game on a headless host against the fixture's fake service and checks which client
 * callbacks reach the game. The game hooks the client to its activation events, registers its
 * handlers in Initialize and pumps the client from Update, so the tests must keep stepping frames
 * until Received has grown long enough. One test follows a normal start and a later restart, the
 * other a start with no service address.
 */
#include <gtest/gtest.h>

#include "framework/QuarloGame.h"
#include "platform/host/GameHost.h"
#include "promo/DrovelInitializer.h"
#include "promo/DrovelTasks.h"
#include "promo/PromoTestFixture.h"

using namespace promo;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A game that starts the client as the domino game does: the set-up call in
// its constructor and again when it starts the client, the pump in Update.
class ClientSampleGame : public framework::QuarloGame {
public:
    explicit ClientSampleGame(platform::GameServices& services)
        : QuarloGame(services, "Sample", ORIENTATION_LANDSCAPE_LEFT | ORIENTATION_LANDSCAPE_RIGHT,
                     platform::Color(29, 42, 101), platform::Color(215, 160, 75), false)
    {
        Subscribe();
    }

    void Initialize() override
    {
        platform::Game::Initialize();
        DrovelInitializer::PrepareForInitialization()
            .SetApplicationKeyUWPServerProduction(PromoClientTest::KEY)
            .SetHandlerNewSessionStarted([this] { Received.push_back("session"); })
            .SetHandlerMediationLoaded([this](auto) { Received.push_back("mediation"); })
            .SetHandlerAbTestLoadedLoaded([this](auto) { Received.push_back("abtest"); })
            .EnableABTests("velmora_dynamic_minimization")
            .SetLoadAdsBanner()
            .SetSupportedOrientations(3)
            .FinishInitialization();
        Subscribe();
    }

    void Update(const platform::GameTime& gameTime) override
    {
        platform::Game::Update(gameTime);
        DrovelLib::Update(gameTime.ElapsedGameTime.TotalSeconds());
    }

    // Nothing to draw: the framework's screens are not set up.
    void Draw(const platform::GameTime&) override {}

    std::vector<std::string> Received;

private:
    void Subscribe()
    {
        // Both lambdas hold this, so the client may use them only while the game is alive.
        DrovelLib::SetupDrovelParamsForGame(
            [this](std::function<void()> h) { Activated.Subscribe(std::move(h)); },
            [this](std::function<void()> h) { Deactivated.Subscribe(std::move(h)); });
    }
};

class SampleGameClientTest : public PromoClientTest {
protected:
    void SetUp() override
    {
        PromoClientTest::SetUp();
        // Only the address is set, so no ScreenSource replaces the real measurement and the
        // resolution comes out as 1366x768-100, the size given to the host.
        DrovelLib::Options o;
        o.ProductionBase = fake->BaseUrl();
        DrovelLib::ResetForTesting(o); // the game's own window is measured
    }

    // Frames until the workers' results have arrived, within the generous deadline.
    bool RunUntil(platform::HeadlessGameHost& host, const std::function<bool()>& pred)
    {
        return testsupport::WaitFor(pred, [&] {
            // The 16 ms are game time; the wait itself is bounded by WaitFor's deadline, and the
            // yield gives the worker threads a turn.
            host.RunFrame(platform::TimeSpan::FromMilliseconds(16));
            std::this_thread::yield();
        });
    }
};

TEST_F(SampleGameClientTest, HeadlessGameReceivesItsSessionAndRestartsOnActivation)
{
    platform::HeadlessGameHost host(1366, 768, /*recordOnly=*/true);
    ClientSampleGame game(host.Services());
    host.Start(game);
    ASSERT_TRUE(RunUntil(host, [&] { return game.Received.size() >= 3; }));
    EXPECT_EQ(game.Received, (std::vector<std::string>{"session", "mediation", "abtest"}));
    EXPECT_EQ(DrovelLib::ScreenResolutionString(), "1366x768-100");
    EXPECT_NO_THROW(DrovelLib::AssertThatDrovelWasFullySetup());

    host.Deactivate();
    host.Activate();
    // A quick return to the app must not start a session. Waiting for idle first means that a
    // request started by mistake would already be counted.
    ASSERT_TRUE(DrovelTasks::WaitForIdle(testsupport::WAIT_DEADLINE));
    EXPECT_EQ(fake->Journal(FakePromoService::SESSION).size(), 1u);
    host.Deactivate();
    AdvanceClock(12h);
    host.Activate();
    // Three callbacks from the first start and three from the restart make six.
    ASSERT_TRUE(RunUntil(host, [&] { return game.Received.size() >= 6; }));
    EXPECT_EQ(fake->Journal(FakePromoService::SESSION).size(), 2u);
    host.Close();
}

TEST_F(SampleGameClientTest, HeadlessGameRunsOnWithoutAService)
{
    DrovelLib::Options o; // no address at all
    DrovelLib::ResetForTesting(o);
    platform::HeadlessGameHost host(1366, 768, true);
    ClientSampleGame game(host.Services());
    host.Start(game);
    ASSERT_TRUE(RunUntil(host, [&] { return game.Received.size() >= 2; }));
    // Without a service no session is announced and the id stays -1, yet mediation and test
    // callbacks still arrive, so a game waiting for them goes on.
    EXPECT_EQ(game.Received, (std::vector<std::string>{"mediation", "abtest"}));
    EXPECT_EQ(DrovelLib::GetSessionId(), -1);
    host.Close();
}

} // namespace
