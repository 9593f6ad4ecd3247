/*
 * Checks the game's component list, the event type and some small value types. The components
 * append named lines to one shared log while a headless host runs a frame, so a single comparison
 * covers both the order and who was skipped. The event and value tests need no host.
 */
#include <gtest/gtest.h>

#include "platform/host/GameHost.h"

using namespace platform;

namespace {

// Keeps a reference to the caller's log, which must therefore outlive it.
struct Probe : DrawableGameComponent {
    explicit Probe(Game& g, std::vector<std::string>& log, std::string name)
        : DrawableGameComponent(g), log(log), name(std::move(name))
    {
    }
    void Initialize() override { log.push_back(name + ".init"); }
    void Update(const GameTime&) override { log.push_back(name + ".update"); }
    void Draw(const GameTime&) override { log.push_back(name + ".draw"); }
    // Reads the property inside the handler: "enabled=0" shows that the new value is stored before
    // the handler is called.
    void OnEnabledChanged() override { log.push_back(name + ".enabled=" + (Enabled() ? "1" : "0")); }
    void OnVisibleChanged() override { log.push_back(name + ".visible=" + (Visible() ? "1" : "0")); }
    std::vector<std::string>& log;
    std::string name;
};

// Has no Draw and logs no initialisation, so it leaves a line only for updates.
struct Updater : GameComponent {
    Updater(Game& g, std::vector<std::string>& log) : GameComponent(g), log(log) {}
    void Update(const GameTime&) override { log.push_back("updater.update"); }
    std::vector<std::string>& log;
};

TEST(Game, ComponentsRunInListOrderWhenEnabledOrVisible)
{
    HeadlessGameHost host(100, 100, true);
    Game game(host.Services());
    std::vector<std::string> log;
    Updater updater(game, log);
    Probe a(game, log, "a");
    Probe b(game, log, "b");
    game.Components().Add(&updater);
    game.Components().Add(&a);
    game.Components().Add(&b);
    EXPECT_THROW(game.Components().Add(&a), std::invalid_argument);
    EXPECT_THROW(game.Components().Add(nullptr), std::invalid_argument);

    host.Start(game);
    a.SetEnabled(false);
    a.SetEnabled(false); // no change, no handler
    b.SetVisible(false);
    host.RunFrame(TimeSpan::FromMilliseconds(16));
    // Enabled and visible act separately: a is disabled but still drawn, b is hidden but still
    // updated.
    EXPECT_EQ(log, (std::vector<std::string>{"a.init", "b.init", "a.enabled=0", "b.visible=0",
                                             "updater.update", "b.update", "a.draw"}));
    EXPECT_TRUE(game.Components().Remove(&a));
    EXPECT_FALSE(game.Components().Remove(&a));
    EXPECT_EQ(game.Components().size(), 2u);
}

TEST(Event, HandlersMayLeaveWhileItIsRaised)
{
    Event<int> e;
    std::vector<int> got;
    // Declared ahead of the first handler, which captures it by reference and reads the id only
    // when raised.
    int second = 0;
    e.Subscribe([&](int v) {
        got.push_back(v);
        e.Unsubscribe(second);
    });
    second = e.Subscribe([&](int v) { got.push_back(v * 10); });
    e.Raise(1); // the copy still calls the second handler this time
    e.Raise(2);
    EXPECT_EQ(got, (std::vector<int>{1, 10, 2}));
}

TEST(Math, MatricesComposeInRowVectorOrder)
{
    Matrix m = Matrix::CreateScale(2, 2, 1) * Matrix::CreateTranslation(100, 0, 0);
    // Scaled first, then moved: 10 * 2 + 100 = 120. The other order would give (10 + 100) * 2 =
    // 220.
    EXPECT_EQ(Transform(Vector2(10, 10), m), Vector2(120, 20));
    Matrix r = Matrix::CreateRotationZ(3.14159265f / 2);
    Vector2 p = Transform(Vector2(1, 0), r);
    EXPECT_NEAR(p.X, 0, 1e-6);
    EXPECT_NEAR(p.Y, 1, 1e-6);
    // 127.5 rounds up to 128, and alpha is scaled too. The next line shows out-of-range channels
    // clamped to 0 and 255.
    EXPECT_EQ(Color(255, 255, 255, 255) * 0.5f, Color(128, 128, 128, 128));
    EXPECT_EQ(Color(300, -5, 0, 255), Color(255, 0, 0, 255));
    // A tick is 100 ns, so a millisecond has 10,000.
    EXPECT_EQ(TimeSpan::FromMilliseconds(35).Ticks(), 350000);
    EXPECT_EQ(TimeSpan::FromSeconds(1.5).TotalMilliseconds(), 1500);
}

} // namespace
