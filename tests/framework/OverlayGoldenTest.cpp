// The overlay controls drawn in the game's bitmap fonts: the text-entry dialog
// driven by scripted keys, and the rules viewer, compared with golden images.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/BMFontOverlayText.h"
#include "framework/services/WindowsInputDialog.h"
#include "platform/drawing/ContentManager.h"
#include "platform/host/Game.h"
#include "platform/host/GameHost.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/controls/RulesViewer.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"
#include "platform/controls/TextEntryPanel.h"
#include "platform/host/UiDispatcher.h"
#include "support/TestSupport.h"

namespace {

using platform::Color;
using platform::InputSnapshot;
using platform::Keys;
using platform::TimeSpan;

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// Clears to a fixed colour and writes down what input reached it.
class PlainGame : public platform::Game {
public:
    using Game::Game;
    std::vector<InputSnapshot> Seen;
    void Update(const platform::GameTime&) override { Seen.push_back(CurrentInput()); }
    void Draw(const platform::GameTime&) override { Graphics().Clear(Color(40, 90, 60)); }
};

class OverlayScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::UiDispatcher::Main().Clear();
        host.Start(game);
        game.Overlay = &canvas;
    }
    void TearDown() override { platform::UiDispatcher::Main().Clear(); }

    void Frame(InputSnapshot input = {}) { host.RunFrame(TimeSpan::FromMilliseconds(16), input); }
    InputSnapshot KeyDown(Keys k)
    {
        InputSnapshot s;
        s.Keyboard.SetKey(k, true);
        return s;
    }
    InputSnapshot Typed(const std::string& text)
    {
        InputSnapshot s;
        s.TextInput = text;
        return s;
    }
    // A key pressed and released over two frames.
    void Press(Keys k)
    {
        Frame(KeyDown(k));
        Frame();
    }

    platform::HeadlessGameHost host{WIDTH, HEIGHT, false, testsupport::ContentDir()};
    PlainGame game{host.Services()};
    platform::ContentManager content{host.Services().Graphics, host.Services().Audio,
                                     testsupport::ContentDir()};
    framework::BMFontOverlayText text{content};
    platform::OverlayCanvas canvas{host.Graphics(), &text};
};

TEST_F(OverlayScene, InputDialogTypesAcceptsAndCancels)
{
    framework::services::WindowsInputDialog dialog(&canvas);
    dialog.SetTitle("Rename player");
    dialog.AddPlainInput("Name");
    dialog.SetPositiveButtonLabel("OK");
    dialog.SetNegativeButtonLabel("Cancel");
    dialog.SetInputValue(0, "Player 1");
    std::vector<std::string> accepted, rejected;
    dialog.OnAccepted.Subscribe([&](framework::InputDialog* d) {
        accepted.push_back(d->GetInputValue(0).value_or("(none)"));
        d->Hide();
    });
    dialog.OnRejected.Subscribe([&](framework::InputDialog* d) {
        rejected.push_back(d->GetInputValue(0).value_or("(none)"));
        d->Hide();
    });

    dialog.Show();
    dialog.Show();                  // ignored while open
    EXPECT_FALSE(dialog.Visible()); // opens when the UI queue runs
    Frame();
    EXPECT_TRUE(dialog.Visible());
    EXPECT_EQ(canvas.Count(), 1u);

    const size_t seenBefore = game.Seen.size();
    Frame(Typed("Ada")); // replaces the selected name
    Press(Keys::Back);
    Frame(Typed(" Lovelace"));
    ASSERT_NE(dialog.Panel(), nullptr);
    EXPECT_EQ(dialog.Panel()->Values(), std::vector<std::string>{"Ad Lovelace"});
    testsupport::ExpectMatchesGolden(*host.Sdl(), "input_dialog_typed");

    Press(Keys::Enter);
    EXPECT_EQ(accepted, std::vector<std::string>{"Ad Lovelace"});
    EXPECT_FALSE(dialog.Visible());
    Frame();
    EXPECT_EQ(canvas.Count(), 0u);
    // The game saw none of the keys or text meant for the dialog.
    for (size_t i = seenBefore; i < game.Seen.size(); ++i) {
        EXPECT_TRUE(game.Seen[i].TextInput.empty());
        EXPECT_FALSE(game.Seen[i].Keyboard.IsKeyDown(Keys::Enter));
        EXPECT_FALSE(game.Seen[i].Keyboard.IsKeyDown(Keys::Back));
    }

    // The accepted value comes back at the next Show; Escape rejects with the texts copied back.
    dialog.Show();
    Frame();
    EXPECT_EQ(dialog.Panel()->Values(), std::vector<std::string>{"Ad Lovelace"});
    Frame(Typed("Grace"));
    Frame(KeyDown(Keys::Escape));
    EXPECT_EQ(rejected, std::vector<std::string>{"Grace"});
    EXPECT_EQ(dialog.GetInputValue(0), "Grace");
    // Escape is still held after the dialog closed: the game must not see it go down.
    Frame(KeyDown(Keys::Escape));
    EXPECT_FALSE(game.Seen.back().Keyboard.IsKeyDown(Keys::Escape));
    EXPECT_EQ(accepted.size(), 1u);
}

TEST_F(OverlayScene, InputDialogClickAndEdges)
{
    framework::services::WindowsInputDialog dialog(&canvas);
    dialog.Hide(); // before any Show: nothing
    EXPECT_EQ(platform::UiDispatcher::Main().PendingCount(), 0u);
    EXPECT_THROW(dialog.SetInputValue(0, "x"), std::out_of_range);
    EXPECT_THROW(dialog.GetInputValue(-1), std::out_of_range);

    dialog.AddPlainInput("Name");
    dialog.AddSecretInput("Secret");
    EXPECT_EQ(dialog.GetInputValue(1), std::nullopt);
    int accepted = 0, rejected = 0;
    dialog.OnAccepted.Subscribe([&](framework::InputDialog*) { ++accepted; });
    dialog.OnRejected.Subscribe([&](framework::InputDialog*) { ++rejected; });

    // Show then Hide in one frame: the queue runs in order, so nothing stays open.
    dialog.Show();
    dialog.Hide();
    Frame();
    Frame();
    EXPECT_EQ(canvas.Count(), 0u);
    EXPECT_FALSE(dialog.Visible());

    dialog.Show();
    Frame();
    Frame(); // laid out at a draw
    Press(Keys::Tab);
    Frame(Typed("pw"));
    auto cancel = dialog.Panel()->NegativeButtonBounds();
    InputSnapshot down;
    down.Mouse.X = cancel.X + 5;
    down.Mouse.Y = cancel.Y + 5;
    down.Mouse.LeftButton = platform::ButtonState::Pressed;
    Frame(down);
    InputSnapshot up = down;
    up.Mouse.LeftButton = platform::ButtonState::Released;
    Frame(up);
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(dialog.GetInputValue(1), "pw");
    EXPECT_EQ(dialog.GetInputValue(0), "");
    // The click never reached the game as a pressed button.
    EXPECT_EQ(game.Seen.back().Mouse.LeftButton, platform::ButtonState::Released);
    EXPECT_EQ(game.Seen[game.Seen.size() - 2].Mouse.LeftButton, platform::ButtonState::Released);
}

TEST_F(OverlayScene, RulesViewerShowsTheMugginsPageScrolledToItsFooter)
{
    auto viewer = std::make_shared<platform::RulesViewer>();
    viewer->LoadHtml(content.ReadAllText("instructions/muggins.instructions.html"));
    viewer->SetFooter("Velmora Dominoes|1.0.0.0 | user-42 | kit-7 | pv=0.0 | wv=8 | ab=<b>\"B\"</b>");
    viewer->SetMargins(120, 0, 0, 0);
    canvas.Add(viewer);
    Frame();
    ASSERT_GT(viewer->MaxScroll(), 0.0f);

    // The wheel scrolls the page and never reaches the game.
    InputSnapshot wheel;
    wheel.Mouse.X = 400;
    wheel.Mouse.Y = 300;
    wheel.Mouse.ScrollWheelValue = -240;
    Frame(wheel);
    EXPECT_FLOAT_EQ(viewer->ScrollOffset(), 2.0f * platform::RulesViewer::WHEEL_STEP);
    EXPECT_EQ(game.Seen.back().Mouse.ScrollWheelValue, 0);

    // A drag upwards scrolls further, then coasts on from the fling; the touch
    // stays the viewer's. Frames 20 ms apart on the viewer's clock.
    double now = 0;
    viewer->Clock = [&now] { return now; };
    auto touch = [](platform::TouchLocationState state, float y) {
        InputSnapshot s;
        s.Touches.push_back({7, state, {400, y}, state, {400, y}, false});
        return s;
    };
    auto timed = [&](const InputSnapshot& input) {
        now += 0.02;
        Frame(input);
    };
    const float before = viewer->ScrollOffset();
    timed(touch(platform::TouchLocationState::Pressed, 500));
    timed(touch(platform::TouchLocationState::Moved, 400));
    EXPECT_NEAR(viewer->ScrollOffset(), before + 100.0f, 0.5f);
    timed(touch(platform::TouchLocationState::Released, 400));
    // 100 units in 20 ms, smoothed by half: 2500 a second, 50 units in the release frame.
    EXPECT_NEAR(viewer->ScrollOffset(), std::min(before + 150.0f, viewer->MaxScroll() + 100.0f), 0.5f);
    for (size_t i = game.Seen.size() - 3; i < game.Seen.size(); ++i)
        EXPECT_TRUE(game.Seen[i].Touches.empty());
    for (int i = 0; i < 200; ++i) // 0.95 to the 200th: the coasting has died out
        timed({});
    EXPECT_GT(viewer->ScrollOffset(), before + 150.0f); // it coasted on
    EXPECT_GE(viewer->ScrollOffset(), 0.0f);
    EXPECT_LE(viewer->ScrollOffset(), viewer->MaxScroll() + 0.5f); // and sprang back inside
    const float rest = viewer->ScrollOffset();
    timed({});
    EXPECT_NEAR(viewer->ScrollOffset(), rest, 0.01f);

    // Outside the inset the game keeps its input.
    InputSnapshot outside;
    outside.Touches.push_back({8, platform::TouchLocationState::Pressed, {50, 300}, {}, {}, false});
    Frame(outside);
    EXPECT_EQ(game.Seen.back().Touches.size(), 1u);

    viewer->ScrollTo(viewer->MaxScroll());
    Frame();
    testsupport::ExpectMatchesGolden(*host.Sdl(), "rules_viewer_muggins_scrolled");
}

// Bold words in paragraphs and list items, in a face with its own line height
// and baseline: they sit on the body text's line.
TEST_F(OverlayScene, RulesViewerSetsBoldWordsOnTheBodysLine)
{
    auto viewer = std::make_shared<platform::RulesViewer>();
    viewer->LoadHtml(content.ReadAllText("instructions/instructions.html"));
    canvas.Add(viewer);
    Frame();
    Frame();
    testsupport::ExpectMatchesGolden(*host.Sdl(), "rules_viewer_bold_words");
}

} // namespace
