/*
 * Steps the sample game through whole frames and checks what QuarloGame does in each: start-up and
 * scheduled loading, sliding between screens, background fades, raw touches and taps, key queries,
 * and the routing of back actions and updates to dialogs. Frames are given explicit lengths, or
 * last 20 ms by default, so transitions can be checked at exact points. Most tests first run to
 * the menu, which leaves the loading screen behind and makes the menu the current screen. The
 * asset registry is reached through static calls, so a test that builds a game by hand resets it
 * before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "SampleGame.h"
#include "framework/GraphicsUtil.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

namespace {

using framework::AssetHelper;
using framework::QuarloGame;
using platform::Keys;
using platform::TimeSpan;
using platform::TouchLocationState;
using sample::SampleSession;

// Draws of one texture in the recorder's current frame.
std::vector<platform::RecordedDraw> DrawsOf(SampleSession& s, const std::string& texture)
{
    // The draws are copied out, so a result stays usable after the recorder is reset for the next
    // frame.
    std::vector<platform::RecordedDraw> out;
    for (const auto& d : s.Host().Recorder()->Draws())
        if (d.TextureName == texture)
            out.push_back(d);
    return out;
}

TEST(QuarloGameTest, ConstructionRegistersLoadingScreenAndSoundEngineFirst)
{
    // No frame is run here: everything checked below is already in place once the session is
    // built.
    SampleSession s;
    auto& game = s.Game();
    EXPECT_EQ(QuarloGame::Instance, &game);
    EXPECT_EQ(QuarloGame::MAIN_COLOR, platform::Color(29, 42, 101));
    EXPECT_EQ(game.TargetElapsedTime, TimeSpan::FromMilliseconds(35));
    EXPECT_FALSE(game.IsFixedTimeStep);
    EXPECT_EQ(s.Helper.InitializeCalls, 1);
    // The sound engine and three screens. Only the screens have names, so the component map
    // checked below has three entries in registration order.
    ASSERT_EQ(game.Components().size(), 4u);
    EXPECT_EQ(game.Components()[0], static_cast<platform::GameComponent*>(&game.SoundsEngine()));
    EXPECT_EQ(game.Components()[1], static_cast<platform::GameComponent*>(&game.Loading));
    EXPECT_TRUE(game.Loading.Enabled() && game.Loading.Visible());
    EXPECT_FALSE(game.Menu.Enabled() || game.Menu.Visible());
    // The loading screen counts as the current screen from the start, so the first transition
    // slides away from it.
    EXPECT_EQ(game.TransitionSource, QuarloGame::LOADING_SCREEN);
    std::vector<std::string> names;
    for (const auto& [name, c] : game.ComponentMap())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"loadingScreen", "menu", "board"}));
}

TEST(QuarloGameTest, InitializePreloadsAndPresentsTheSplashOnce)
{
    SampleSession s;
    auto* rec = s.Host().Recorder();
    // Preload entries and the first normal one.
    EXPECT_EQ(AssetHelper::Index(), 3);
    EXPECT_TRUE(AssetHelper::DoneFirstLoad);
    // Exactly one image is presented during start-up, before the first update has run.
    EXPECT_EQ(rec->PresentCount(), 1);
    EXPECT_TRUE(rec->Clears().empty()); // the splash does not clear
    ASSERT_EQ(DrawsOf(s, "background0").size(), 1u);
    auto title = DrawsOf(s, "title");
    ASSERT_EQ(title.size(), 1u);
    // The title goes through the loading screen's own design transform, so the splash already has
    // the layout of the later frames.
    EXPECT_EQ(title[0].Quad.Transform, s.Game().Loading.DrawMode->Transform());
    EXPECT_EQ(s.Game().Loading.Draws, 1);
}

TEST(QuarloGameTest, InitializeWithoutLoadingScreenFails)
{
    // Built by hand instead of through SampleSession, because the session's game registers a
    // loading screen and the plain QuarloGame here has none.
    platform::HeadlessGameHost host(320, 200, true, testsupport::ContentDir());
    // The registry is static: entries left by an earlier test would mix with the ones defined
    // below, and those of this test must not outlive its local game.
    AssetHelper::Reset();
    QuarloGame game(host.Services(), "Bare", 0, platform::Color(), platform::Color(), false);
    AssetHelper::DefineAssets(&game, game.Content(), sample::SampleAssets());
    EXPECT_THROW(host.Start(game), std::out_of_range);
    AssetHelper::Reset();
}

TEST(QuarloGameTest, LoadScheduleOfTheFirstUpdates)
{
    // Static, so that the clock callback set below can read it without capturing anything. It is
    // set to zero separately because a static is initialised only once per process.
    static TimeSpan now;
    now = TimeSpan::Zero();
    // Builds an entry whose loading does no work but moves the fake clock forward, so the time
    // budget can be tested without sleeping.
    auto step = [](double ms) {
        return framework::Asset(
            [ms](QuarloGame*, platform::ContentManager&) { now += TimeSpan::FromMilliseconds(ms); });
    };
    std::vector<framework::Asset> assets = {
        {"background0", framework::AssetType::Texture, framework::LoadType::PreLoad},
        {"title", framework::AssetType::Texture, framework::LoadType::PreLoad},
        {"buttons/button", framework::AssetType::Texture, framework::LoadType::Normal},
        step(30), // alone longer than the 17.5 ms budget
        step(10),
        step(10),
        step(5),
    };
    SampleSession s(960, 540, true, assets);
    // Set after the session is built, so start-up has already handled the two preload entries and
    // the first normal one; the four timed steps are left.
    AssetHelper::SetClock([] { return now; });

    // The budget is checked after each entry. Update 3 loads the 30 ms step and stops at once.
    // Update 4 is at 10 ms after one step, goes on, and stops at 20. Update 5 takes the last 5 ms
    // step. The request for platform assets is made in the first loading update and not repeated.
    struct Row {
        int update, index, platformCalls;
    } rows[] = {
        {1, 3, 0},            // the first two updates load nothing
        {2, 3, 0}, {3, 4, 1}, // at least one entry, even over budget
        {4, 6, 1},            // 10 ms, then 20 ms: over 17.5
        {5, 7, 1},            // the last entry
        {6, 7, 1},            // nothing left: the step is skipped
    };
    for (const auto& r : rows) {
        s.Frame();
        SCOPED_TRACE(r.update);
        EXPECT_EQ(AssetHelper::Index(), r.index);
        EXPECT_EQ(s.Helper.LoadPlatformSpecificAssetsCalls, r.platformCalls);
    }
    EXPECT_TRUE(AssetHelper::Loaded());
}

TEST(QuarloGameTest, ListDoneAtStartUpNeverAsksForPlatformAssets)
{
    // One preload entry and one normal one, which is just what start-up loads by itself, so no
    // loading update is left to make the platform request.
    std::vector<framework::Asset> assets = {
        {"background0", framework::AssetType::Texture, framework::LoadType::PreLoad},
        {"title", framework::AssetType::Texture, framework::LoadType::Normal},
    };
    SampleSession s(960, 540, true, assets);
    EXPECT_TRUE(AssetHelper::Loaded());
    s.Frames(4);
    EXPECT_EQ(s.Helper.LoadPlatformSpecificAssetsCalls, 0);
}

TEST(QuarloGameTest, TransitionSlidesByRegistrationOrderWithCubicEaseOut)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& game = s.Game();
    const float W = 960;

    // The second row depends on the first, as it starts from the board on which that transition
    // ended.
    struct Row {
        const char* from;
        const char* to;
    } directions[] = {{"menu", "board"}, {"board", "menu"}};
    for (const auto& d : directions) {
        SCOPED_TRACE(d.to);
        auto* source = game[d.from];
        auto* dest = game[d.to];
        // The later registered screen enters from the right and the earlier one from the left, so
        // going back reverses the movement.
        bool fromRight = std::string(d.to) == "board"; // registered after the menu
        game.StartTransition(d.to);
        EXPECT_TRUE(dest->Visible());
        // Both screens are drawn during the slide but neither is enabled, so no input reaches them
        // until it is over.
        EXPECT_FALSE(dest->Enabled());
        EXPECT_FALSE(source->Enabled());

        // Values of 1 - (1 - t) cubed at a quarter, a half and three quarters of the 800 ms. At a
        // quarter, 0.75 cubed is 0.421875, which leaves 0.578125.
        const double eased[] = {0.578125, 0.875, 0.984375};
        for (double e : eased) {
            s.Host().Recorder()->Reset();
            s.Frame({}, 200);
            EXPECT_NEAR(game.GetEasedTransitionFrame(), e, 1e-6);
            // Both screens move by the same distance and stay edge to edge. At the first step
            // towards the board 0.578125 x 960 is 555, so the board is at 405 and the menu at
            // -555.
            float destOffset = fromRight ? W - e * W : -W + e * W;
            float sourceOffset = fromRight ? -e * W : e * W;
            EXPECT_NEAR(dest->DrawMode->TransitionTransform.M41, destOffset, 1e-2);
            EXPECT_NEAR(source->DrawMode->TransitionTransform.M41, sourceOffset, 1e-2);
            EXPECT_TRUE(source->Visible() && dest->Visible());
            EXPECT_FALSE(source->Enabled() || dest->Enabled());
        }
        // The slide is applied after the design transform, in window pixels.
        auto panel = DrawsOf(s, "dialog/panel"); // drawn by the board only
        ASSERT_EQ(panel.size(), 1u);
        // The slide is simply added to the translation. Were it applied before the design
        // transform it would be scaled too, and the screens would not cover the window width.
        EXPECT_NEAR(panel[0].Quad.Transform.M41,
                    game.Board.DrawMode->Translate.X + game.Board.DrawMode->TransitionTransform.M41, 1e-2);
        EXPECT_NEAR(panel[0].Quad.Transform.M11, game.Board.DrawMode->Scale.X, 1e-5);

        // This transition ends at exactly 800 ms, whereas a dialog's fade needs more than its full
        // time.
        s.Frame({}, 200); // 800 ms: the end
        EXPECT_FALSE(game.IsTransitioning);
        // The source now names the screen arrived at, which is what the next transition starts
        // from.
        EXPECT_EQ(game.TransitionSource, d.to);
        EXPECT_FALSE(source->Visible());
        EXPECT_TRUE(dest->Enabled() && dest->Visible());
        // The slide has to be cleared at the end, or the screen would be drawn and touched with an
        // offset.
        EXPECT_EQ(dest->DrawMode->TransitionTransform, platform::Matrix::Identity());
    }
}

TEST(QuarloGameTest, SecondTransitionIsDroppedAndUnknownOrCurrentTargetsAreRefused)
{
    SampleSession s;
    s.RunToMenu();
    auto& game = s.Game();
    // The inner try checks the message and throws again, so that the outer macro can still check
    // the type.
    EXPECT_THROW(
        {
            try {
                game.StartTransition("nowhere");
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Unknown Transition Targets");
                throw;
            }
        },
        std::runtime_error);
    // The unknown name is refused before any state changes, so a caller that catches the exception
    // can go on.
    EXPECT_FALSE(game.IsTransitioning);

    // Onto the current screen: nothing happens (it would hide the menu).
    game.StartTransition("menu");
    EXPECT_FALSE(game.IsTransitioning);
    // 50 frames are 1000 ms, longer than the 800 ms of a transition, so one started by mistake
    // would have finished and shown its effect.
    s.Frames(50);
    EXPECT_TRUE(game.Menu.Visible() && game.Menu.Enabled());

    game.StartTransition("board");
    // Halfway through the slide, when a second request must not change the destination.
    s.Frame({}, 400);
    game.StartTransition("menu"); // dropped, not queued
    EXPECT_EQ(game.TransitionDest, "board");
    s.Frame({}, 400);
    EXPECT_EQ(game.TransitionSource, "board");
    // Again long enough for a whole transition, in case the dropped request had been kept for
    // later.
    s.Frames(50);
    EXPECT_EQ(game.TransitionSource, "board");
    EXPECT_FALSE(game.Menu.Visible());
}

TEST(QuarloGameTest, DuplicateNameIsAnsweredByTheLaterObject)
{
    SampleSession s;
    auto& game = s.Game();
    sample::RecordingComponent second(game);
    second.InitializeDrawMode(std::make_shared<framework::DrawMode>(480, 800));
    game.AddQuarloComponent("menu", &second);
    EXPECT_EQ(game["menu"], &second);
    // The component list grows to 5 because the earlier menu object stays in it; only the name now
    // leads to the new one.
    EXPECT_EQ(game.Components().size(), 5u);
    EXPECT_EQ(game.ComponentMap()[1].first, "menu"); // replaced in place
    // Looking up an unknown name gives null instead of throwing, so a caller has to check the
    // result.
    EXPECT_EQ(game["nothing"], nullptr);
    EXPECT_THROW(game.AddQuarloComponent("", &second), std::invalid_argument);

    s.RunToMenu();
    EXPECT_TRUE(second.Visible() && second.Enabled());
    EXPECT_GT(second.Updates, 0);
    // The replaced object still sits among the components but nothing enables or shows it any
    // more, hence its zero updates and draws.
    EXPECT_FALSE(game.Menu.Visible() || game.Menu.Enabled());
    EXPECT_EQ(game.Menu.Updates, 0);
    EXPECT_EQ(game.Menu.Draws, 0);
}

TEST(QuarloGameTest, BackgroundSequenceWithCrossFade)
{
    SampleSession s;
    s.RunToMenu();
    auto& game = s.Game();
    auto* rec = s.Host().Recorder();
    auto frame = [&](double ms) {
        rec->Reset();
        s.Frame({}, ms);
    };

    // background0 was the first call (at construction); the second does not fade.
    game.SetBackgroundImage("background1");
    // Zero means that no fade is running; the new image replaces the old one in the next frame.
    EXPECT_EQ(game.BackgroundTransitionTime(), TimeSpan::Zero());
    frame(20);
    EXPECT_TRUE(DrawsOf(s, "background0").empty());
    ASSERT_EQ(DrawsOf(s, "background1").size(), 1u);

    // From the third call on a change fades from the image current before it.
    game.SetBackgroundImage("background2");
    EXPECT_EQ(game.BackgroundTransitionTime(), TimeSpan::FromMilliseconds(800));
    // Alpha after 200, 400 and 600 of the 800 ms, rising linearly: 255 x 0.25 is 63.75, so about
    // 64. At 800 ms the fade is over and the old image is no longer drawn.
    struct Row {
        int newAlpha; // -1: the fade is over
    } rows[] = {{64}, {128}, {191}, {-1}};
    for (const auto& r : rows) {
        frame(200);
        SCOPED_TRACE(r.newAlpha);
        const auto& draws = rec->Draws();
        // Position in draw order, or -1 if the texture was not drawn. The order matters because
        // the new image must lie on top of the old one.
        auto index = [&](const char* name) {
            auto it = std::find_if(draws.begin(), draws.end(),
                                   [&](const auto& d) { return d.TextureName == name; });
            return it == draws.end() ? -1 : int(it - draws.begin());
        };
        int old = index("background1"), now = index("background2");
        ASSERT_GE(now, 0);
        if (r.newAlpha < 0) {
            EXPECT_EQ(old, -1);
            EXPECT_EQ(draws[now].Quad.Tint, platform::Color::White());
        } else {
            ASSERT_GE(old, 0);
            EXPECT_LT(old, now); // the old image opaque underneath
            EXPECT_EQ(draws[old].Quad.Tint, platform::Color::White());
            EXPECT_NEAR(draws[now].Quad.Tint.A, r.newAlpha, 1);
            // The colour is scaled together with the alpha, as premultiplied blending needs; full
            // white at a low alpha would come out too bright.
            EXPECT_EQ(draws[now].Quad.Tint.R, draws[now].Quad.Tint.A);
        }
    }
    // The same key again starts no fade.
    game.SetBackgroundImage("background2");
    // The earlier fade's duration must not remain set, or the image would fade in over itself.
    EXPECT_EQ(game.BackgroundTransitionTime(), TimeSpan::Zero());

    // A key the registry does not hold is refused; the background stays.
    game.SetBackgroundImage("no/such/background");
    EXPECT_EQ(game.BackgroundImage(), "background2");
    frame(20);
    EXPECT_EQ(DrawsOf(s, "background2").size(), 1u);
}

TEST(QuarloGameTest, BackgroundCoversTheWindowCentred)
{
    SampleSession s(1000, 1000);
    auto bg = DrawsOf(s, "background0"); // the splash
    ASSERT_EQ(bg.size(), 1u);
    // 1366x768 into 1000x1000: the height decides.
    EXPECT_NEAR(bg[0].Quad.Scale.X, 1000.0f / 768, 1e-4);
    EXPECT_EQ(bg[0].Quad.Position, platform::Vector2(500, 500));
    // The origin is the centre of the texture and the position the centre of the window, so the
    // scaling keeps the image centred.
    EXPECT_EQ(bg[0].Quad.Origin, platform::Vector2(683, 384));
}

TEST(QuarloGameTest, LeftMouseButtonIsOneMoreTouchOverFourFrames)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& game = s.Game();
    // 540/800 gives the scale 0.675. The design area is then 324 pixels wide, and (960 - 324)/2
    // leaves 318 on each side.
    const auto& mode = *game.Menu.DrawMode; // 0.675, (318, 0)
    // Design point to window point. Y needs no offset, as the design area fills the height of this
    // window.
    auto at = [&](float x, float y) {
        return platform::Vector2(x * mode.Scale.X + mode.Translate.X, y * mode.Scale.Y);
    };
    platform::Vector2 p1 = at(100, 200), p2 = at(120, 260);

    // One row per frame: the button goes down, moves while held, goes up, and then the touch is
    // gone. Each previous position is where the mouse was in the frame before.
    struct Row {
        platform::Vector2 pos;
        bool down;
        bool present;
        TouchLocationState state;
        platform::Vector2 design, previousDesign;
    } rows[] = {
        {p1, true, true, TouchLocationState::Pressed, {100, 200}, {0, 0}},
        {p2, true, true, TouchLocationState::Moved, {120, 260}, {100, 200}},
        {p2, false, true, TouchLocationState::Released, {120, 260}, {120, 260}},
        {p2, false, false, TouchLocationState::Invalid, {}, {}},
    };
    // The frame before the press had the mouse at the window origin.
    rows[0].previousDesign = {(0 - mode.Translate.X) / mode.Scale.X, 0};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(i);
        s.Frame(sample::MouseAt(r.pos.X, r.pos.Y, r.down));
        auto touches = game.GetRawTouchState(&mode);
        if (!r.present) {
            EXPECT_TRUE(touches.empty());
            continue;
        }
        ASSERT_EQ(touches.size(), 1u);
        // The largest int serves as the mouse's touch id.
        EXPECT_EQ(touches[0].Id, 2147483647);
        EXPECT_EQ(touches[0].State, r.state);
        // The mouse reports Moved as its previous state even in the frame of the press, so this
        // field cannot be used to detect a new stroke.
        EXPECT_EQ(touches[0].PreviousState, TouchLocationState::Moved);
        // One window pixel is 1/0.675, about 1.48 design units, so the tolerance allows for an
        // error of one pixel.
        EXPECT_NEAR(touches[0].Position.X, r.design.X, 1.5f);
        EXPECT_NEAR(touches[0].Position.Y, r.design.Y, 1.5f);
        // In the first row the previous point is the window origin, left of the design area: (0 -
        // 318)/0.675 is about -471. Points outside are mapped, not clamped.
        EXPECT_NEAR(touches[0].PreviousPosition.X, r.previousDesign.X, 1.5f);
        EXPECT_NEAR(touches[0].PreviousPosition.Y, r.previousDesign.Y, 1.5f);
    }
    EXPECT_TRUE(game.GetRawTouchState(nullptr).empty());
}

TEST(QuarloGameTest, TouchesAreMappedWithTheirPreviousLocation)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& game = s.Game();
    platform::InputSnapshot input;
    // 67.5 pixels right of the border and 135 down, divided by 0.675, is the design point (100,
    // 200).
    auto moved = sample::Touch(7, TouchLocationState::Moved, {318 + 67.5f, 135});
    moved.HasPrevious = true;
    moved.PreviousState = TouchLocationState::Pressed;
    // The corner of the design area, which maps to (0, 0).
    moved.PreviousPosition = {318, 0};
    input.Touches = {moved, sample::Touch(8, TouchLocationState::Pressed, {318, 540})};
    s.Frame(input);
    auto touches = game.GetRawTouchState(game.Menu.DrawMode.get());
    ASSERT_EQ(touches.size(), 2u);
    EXPECT_EQ(touches[0].Id, 7);
    EXPECT_NEAR(touches[0].Position.X, 100, 1e-3);
    EXPECT_NEAR(touches[0].Position.Y, 200, 1e-3);
    EXPECT_EQ(touches[0].PreviousState, TouchLocationState::Pressed);
    EXPECT_NEAR(touches[0].PreviousPosition.X, 0, 1e-3);
    EXPECT_EQ(touches[1].PreviousState, TouchLocationState::Invalid);
    // Without a previous location the position is plain zero. It is not mapped, since that would
    // have given an X of about -471.
    EXPECT_EQ(touches[1].PreviousPosition, platform::Vector2(0, 0));
    EXPECT_NEAR(touches[1].Position.Y, 800, 1e-3);
}

// A release is a tap only when its stroke went down in view and never went
// the slop (window pixels) or more from there; for fingers and the mouse alike.
TEST(QuarloGameTest, AReleaseIsATapOnlyNearWhereItsStrokeWentDown)
{
    using platform::Vector2;
    // Checked at compile time: changing one of the two distances without the other stops the
    // build.
    static_assert(QuarloGame::TAP_SLOP == platform::FlickRecognizer::MIN_FLICK_DISTANCE);
    struct Case {
        const char* Name;
        std::vector<Vector2> Path; // window offsets, one frame each; down at the first, up at the last
        bool Tap;
    };
    // The limit is 20 window pixels, so 19 is still a tap and 20 is not. Distance counts from
    // where the stroke went down: in the jitter case the last step, from (0, -12) to (19, 0), is
    // over 22 long, yet no point is 20 from the start. The last case ends where it began but had
    // gone 150 away, so returning does not make it a tap again.
    const Case cases[] = {
        {"still", {{0, 0}, {0, 0}}, true},
        {"jitter inside the slop", {{0, 0}, {12, 0}, {0, -12}, {19, 0}}, true},
        {"up at the slop", {{0, 0}, {20, 0}}, false},
        {"slow drag held still", {{0, 0}, {100, 0}, {200, 0}, {300, 0}, {300, 0}, {300, 0}}, false},
        {"out and back", {{0, 0}, {0, 150}, {0, 0}}, false},
    };
    for (const bool finger : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (finger ? ", finger" : ", mouse"));
            // A fresh session for each case, so no stroke carries anything over from the one
            // before.
            SampleSession s(960, 540);
            s.RunToMenu();
            auto& game = s.Game();
            const auto& mode = *game.Menu.DrawMode;
            const Vector2 start = SampleSession::ToWindow(game.Menu, {240, 300});
            const auto frame = [&](Vector2 offset, TouchLocationState state) {
                const Vector2 at = start + offset;
                platform::InputSnapshot input;
                if (finger)
                    input.Touches = {sample::Touch(5, state, at)};
                else
                    input = sample::MouseAt(at.X, at.Y, state != TouchLocationState::Released);
                s.Frame(input);
            };
            frame(c.Path.front(), TouchLocationState::Pressed);
            // Runs over the points between the first and the last; a path of two points has none
            // and goes straight from press to release.
            for (size_t i = 1; i + 1 < c.Path.size(); ++i)
                frame(c.Path[i], TouchLocationState::Moved);
            frame(c.Path.back(), TouchLocationState::Released);
            const auto touches = game.GetRawTouchState(&mode);
            ASSERT_EQ(touches.size(), 1u);
            ASSERT_EQ(touches[0].State, TouchLocationState::Released);
            EXPECT_EQ(touches[0].IsTap(), c.Tap);
            // TapStart is read only for taps, as it need not hold a point otherwise.
            if (c.Tap) {
                EXPECT_NEAR(touches[0].TapStart->X, 240, 1.5f) << "in design coordinates";
                EXPECT_NEAR(touches[0].TapStart->Y, 300, 1.5f);
            }
        }
    }
}

// A stroke whose start was not seen, or that was under way when a dialog
// opened, started elsewhere: its release is no tap. The next one is.
TEST(QuarloGameTest, AStrokeUnderWayWhenADialogOpensIsNoTap)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& game = s.Game();
    const platform::Vector2 at = SampleSession::ToWindow(game.Menu, {240, 660});
    // A finger and the mouse, both still at the same point.
    const auto frame = [&](TouchLocationState finger, bool mouseDown) {
        platform::InputSnapshot input = sample::MouseAt(at.X, at.Y, mouseDown);
        input.Touches = {sample::Touch(9, finger, at)};
        s.Frame(input);
        return game.GetRawTouchState(game.Menu.DrawMode.get());
    };
    // The finger first appears as Moved, so the game never saw where it went down.
    frame(TouchLocationState::Moved, false);
    EXPECT_FALSE(frame(TouchLocationState::Released, false).at(0).IsTap()) << "no press seen";

    frame(TouchLocationState::Pressed, true);
    // Opened between press and release. Neither pointer moves, so distance cannot be what rules
    // out the tap.
    game.Menu.Dialog->ChildPopIn();
    auto released = frame(TouchLocationState::Released, false);
    // The finger comes first and the mouse is appended after it; the indices below rely on that
    // order.
    ASSERT_EQ(released.size(), 2u);
    EXPECT_FALSE(released[0].IsTap()) << "finger";
    EXPECT_FALSE(released[1].IsTap()) << "mouse";

    // Same point, with the dialog still open: an open dialog does not prevent taps, only strokes
    // that began before it are excluded.
    frame(TouchLocationState::Pressed, true);
    released = frame(TouchLocationState::Released, false);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_TRUE(released[0].IsTap()) << "finger";
    EXPECT_TRUE(released[1].IsTap()) << "mouse";
}

// Held on a menu button when the window loses the focus: the release that ends
// the stroke is cancelled, so it is no tap and presses nothing, and the button
// is not left held. The next click presses it.
TEST(QuarloGameTest, AStrokeAFocusLossEndsIsNoTapAndPressesNoButton)
{
    using platform::Vector2;
    using sample::SampleMenuScreen;
    for (const bool finger : {false, true}) {
        SCOPED_TRACE(finger ? "finger" : "mouse");
        SampleSession s(960, 540);
        s.RunToMenu();
        auto& game = s.Game();
        auto& menu = game.Menu;
        const Vector2 play = SampleSession::ToWindow(menu, {240, 300});
        // Sends one frame for whichever pointer is under test. The cancelled flag replaces the
        // ordinary touch with one that was ended from outside.
        const auto frame = [&](TouchLocationState state, bool cancelled = false) {
            platform::InputSnapshot input;
            if (finger)
                input.Touches = {cancelled ? sample::CancelledTouch(4, play) : sample::Touch(4, state, play)};
            else
                input = cancelled ? sample::MouseCancelledAt(play.X, play.Y)
                                  : sample::MouseAt(play.X, play.Y, state != TouchLocationState::Released);
            s.Frame(input);
        };
        frame(TouchLocationState::Pressed);
        frame(TouchLocationState::Moved);
        // The button has to be held at this point, or the checks after the cancelled release would
        // prove nothing.
        ASSERT_TRUE(menu.PressedButtons().at(SampleMenuScreen::PLAY));
        frame(TouchLocationState::Released, true);
        const auto touches = game.GetRawTouchState(menu.DrawMode.get());
        ASSERT_EQ(touches.size(), 1u);
        // A cancelled stroke still reports Released, so code that acts on a release must look at
        // Cancelled or IsTap as well as the state.
        EXPECT_EQ(touches[0].State, TouchLocationState::Released);
        EXPECT_TRUE(touches[0].Cancelled);
        EXPECT_FALSE(touches[0].IsTap());
        EXPECT_FALSE(menu.PressedButtons().at(SampleMenuScreen::PLAY));
        // An extra frame without input, so a selection that arrived one update late would be
        // noticed too.
        s.Frame();
        EXPECT_TRUE(menu.Selected.empty());

        // An ordinary click at the same place selects exactly once, which shows that the cancelled
        // stroke left nothing behind that blocks the button.
        frame(TouchLocationState::Pressed);
        frame(TouchLocationState::Released);
        EXPECT_EQ(menu.Selected, std::vector<int>{SampleMenuScreen::PLAY});
    }
}

TEST(QuarloGameTest, KeyQueriesCompareWithThePreviousFrame)
{
    SampleSession s;
    auto& game = s.Game();
    // The wheel value is a running total, not a movement per frame. Going from 120 to -240 gives a
    // delta of -360, and a total that stays at 120 gives 0.
    struct Row {
        bool spaceDown;
        int wheel;
        bool pressed, down, released;
        int wheelDelta;
    } rows[] = {
        {true, 0, true, true, false, 0},
        {true, 120, false, true, false, 120},
        {false, 120, false, false, true, 0},
        {false, -240, false, false, false, -360},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(i);
        platform::InputSnapshot input;
        input.Keyboard.SetKey(Keys::Space, r.spaceDown);
        input.Mouse.ScrollWheelValue = r.wheel;
        s.Frame(input);
        EXPECT_EQ(game.IsKeyPressed(Keys::Space), r.pressed);
        EXPECT_EQ(game.IsKeyDown(Keys::Space), r.down);
        EXPECT_EQ(game.IsKeyJustReleased(Keys::Space), r.released);
        EXPECT_EQ(game.GetScrollWheelDelta(), r.wheelDelta);
    }
}

TEST(QuarloGameTest, BackActionAndUpdatesReachOnlyTheDeepestEnabledDialog)
{
    SampleSession s;
    s.RunToMenu();
    auto& game = s.Game();
    auto& menu = game.Menu;
    auto& dialog = *menu.Dialog;
    sample::RecordingComponent inner(game);
    inner.InitializeDrawMode(std::make_shared<framework::DrawMode>(480, 800));
    // Builds a chain of three: the menu, its dialog, and a dialog of that dialog.
    dialog.RegisterChild(inner);
    auto escape = sample::KeysDown({Keys::Escape});

    // No dialog: the screen gets the back action and its update.
    int updates = menu.Updates;
    s.Frame(escape);
    EXPECT_EQ(menu.BackButtons, 1);
    EXPECT_EQ(menu.Updates, updates + 1);
    // A frame without keys, so that the next Escape is a new press and not one still held.
    s.Frame();

    // Dialog and a dialog of the dialog: only the inner one.
    dialog.ChildPopIn();
    inner.ChildPopIn();
    // The counts are taken after opening, so the comparisons below cover only the frames that
    // follow.
    updates = menu.Updates;
    int dialogUpdates = dialog.Updates;
    s.Frame(escape);
    EXPECT_EQ(inner.BackButtons, 1);
    EXPECT_EQ(inner.Updates, 0); // closed by its back action: no more input this frame
    EXPECT_EQ(dialog.BackButtons, 0);
    EXPECT_EQ(dialog.Updates, dialogUpdates);
    EXPECT_EQ(menu.Updates, updates);
    EXPECT_EQ(dialog.ActiveChild, nullptr);
    s.Frame();
    // With the inner dialog gone the outer one is the deepest again and gets its first update,
    // while the menu still gets none.
    EXPECT_EQ(dialog.Updates, dialogUpdates + 1);
    EXPECT_EQ(menu.Updates, updates);
    dialog.ChildPopOut();

    // A sliding (disabled) dialog gets only its transition update.
    dialog.ChildSlideIn();
    dialogUpdates = dialog.Updates;
    // Escape is down in every second frame, so it is pressed anew 18 times during the slide and
    // none of the presses may reach the dialog.
    for (int i = 0; i < 35; ++i)
        s.Frame(i % 2 ? platform::InputSnapshot{} : escape); // 700 ms
    // 35 x 20 is exactly 700 ms, which still counts as sliding; the next frame ends it.
    EXPECT_EQ(dialog.GetTransitionMode(), framework::TransitionMode::SlidingIn);
    EXPECT_EQ(dialog.Updates, dialogUpdates);
    EXPECT_EQ(dialog.BackButtons, 0);
    EXPECT_EQ(menu.Updates, updates);
    s.Frame();
    EXPECT_EQ(dialog.GetTransitionMode(), framework::TransitionMode::SlidIn);
    EXPECT_TRUE(dialog.Enabled());
    // The dialog is enabled early enough in that frame to receive its ordinary update in it as
    // well.
    EXPECT_EQ(dialog.Updates, dialogUpdates + 1);
}

TEST(QuarloGameTest, DialogOfAScreenThatWasLeftTakesNoInput)
{
    SampleSession s;
    s.RunToMenu();
    auto& game = s.Game();
    auto& dialog = *game.Menu.Dialog;
    // Left open on purpose: the menu is hidden later while it still has an active child.
    dialog.ChildPopIn();
    game.StartTransition("board");
    // 41 frames are 820 ms, just past the 800 ms of the transition.
    s.Frames(41);
    ASSERT_FALSE(game.Menu.Visible());
    int updates = dialog.Updates;
    s.Frame(sample::KeysDown({Keys::Escape}));
    EXPECT_EQ(dialog.Updates, updates);
    EXPECT_EQ(dialog.BackButtons, 0);
    // The back action follows the current screen, so the board gets it and not the dialog that is
    // still attached to the hidden menu.
    EXPECT_EQ(game.Board.BackButtons, 1);
}

TEST(QuarloGameTest, BackActionOnlyInTheFrameTheKeyOrButtonGoesDown)
{
    SampleSession s;
    s.RunToMenu();
    auto& menu = s.Game().Menu;
    menu.DefaultBack = false;
    platform::InputSnapshot gamepad;
    gamepad.GamePad.BackDown = true;
    struct Row {
        const char* name;
        platform::InputSnapshot held;
    } rows[] = {{"escape", sample::KeysDown({Keys::Escape})}, {"gamepad", gamepad}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        int before = menu.BackButtons;
        // Held for four frames, but only the first one, where the key or button goes down, counts.
        for (int i = 0; i < 4; ++i)
            s.Frame(r.held);
        EXPECT_EQ(menu.BackButtons, before + 1);
        // The action can fire again only after a frame in which the key or button is up.
        s.Frame();
        s.Frame(r.held);
        EXPECT_EQ(menu.BackButtons, before + 2);
        // Releases the input before the next row, which starts with its own press.
        s.Frame();
    }
}

TEST(QuarloGameTest, QueuedActionsRunInOrderInTheNextUpdateAndFailuresDoNotStopTheQueue)
{
    SampleSession s;
    auto& game = s.Game();
    std::vector<int> ran;
    // Queues from another thread. Joining it before the frame fixes the order of the three actions
    // and keeps the two threads from touching the list at the same time.
    std::thread producer([&] {
        game.EnqueueTaskOnGameThread([&] {
            ran.push_back(1);
            // Queued while the queue is being worked off. It runs in the same update, after the
            // actions already waiting, so 4 comes after 3.
            game.EnqueueTaskOnGameThread([&] { ran.push_back(4); });
        });
        game.EnqueueTaskOnGameThread([] { throw std::runtime_error("queued failure"); });
        game.EnqueueTaskOnGameThread([&] { ran.push_back(3); });
    });
    producer.join();
    // Queuing alone runs nothing; the actions wait for the game's own update.
    EXPECT_TRUE(ran.empty());
    s.Frame();
    // The second action threw and left no number, and the ones after it still ran.
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(game.FrameCount(), 1); // the rest of the update ran
}

TEST(QuarloGameTest, DeactivationRaisesTheEventThenEveryRegisteredComponentsHook)
{
    SampleSession s;
    s.RunToMenu();
    auto& game = s.Game();
    int raised = 0;
    // Starts at -1, so a handler that never ran is not confused with one that saw zero hook calls.
    int loadingAtRaise = -1;
    game.Deactivated.Subscribe([&] {
        ++raised;
        loadingAtRaise = game.Loading.Deactivations;
    });
    s.Host().Deactivate();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(loadingAtRaise, 0); // the event first, then the hooks
    EXPECT_EQ(game.Loading.Deactivations, 1);
    // The menu and the board are both notified although only the menu is on screen, so a
    // component's hook cannot assume that it is visible.
    EXPECT_EQ(game.Menu.Deactivations, 1);
    EXPECT_EQ(game.Board.Deactivations, 1);
    EXPECT_EQ(game.Menu.Dialog->Deactivations, 0); // dialogs are not registered
}

TEST(QuarloGameTest, ForwardersReachThePlatformHelper)
{
    SampleSession s;
    // The sample helper answers with the key itself, which is enough to show that the call reached
    // it.
    EXPECT_EQ(s.Game().GetResourceString("Menu/Play"), "Menu/Play");
    EXPECT_EQ(s.Game().GetVersionString(), "Sample|1.0.0");
}

} // namespace
