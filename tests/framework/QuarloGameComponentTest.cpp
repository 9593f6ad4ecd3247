/*
 * Drives components of the sample game frame by frame and checks dialogs, dimming, button presses,
 * keyboard focus and button drawing. Tests feed input through Frame, one snapshot per frame, so a
 * press and its release need two frames. Results are read from counters and lists on the
 * components and from the draws the recorder collected, which tests reset just before the frame
 * they inspect. Buttons are placed in a 480x800 design space, so ToWindow converts a design point
 * before it is used as input.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SampleGame.h"
#include "framework/GraphicsUtil.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

namespace {

using framework::AssetHelper;
using framework::DrawMode;
using framework::GameButton;
using framework::GameButtonState;
using framework::TransitionMode;
using platform::Color;
using platform::Keys;
using platform::TouchLocationState;
using platform::Vector2;
using sample::RecordingComponent;
using sample::SampleSession;

// The full-window dimming quads of the recorder's last frame.
std::vector<platform::RecordedDraw> Dimmings(SampleSession& s)
{
    // Dimming is recognised by the address of the shared pixel texture, so another quad drawn with
    // that pixel would be counted as well.
    std::vector<platform::RecordedDraw> out;
    for (const auto& d : s.Host().Recorder()->Draws())
        if (d.Quad.Texture == &s.Game().Util->Pixel())
            out.push_back(d);
    return out;
}

// Counted by plays, not by what still plays: a loaded machine can let the
// short sound end before the test looks.
int ButtonSoundPlays()
{
    // Sums instances 0 and 1, because two presses in one frame may be played by different
    // instances.
    std::uint64_t plays = 0;
    for (int i = 0; i < 2; ++i)
        plays += AssetHelper::GetSoundEffectInstance("sounds/button", i)->Plays();
    return int(plays);
}

TEST(QuarloGameComponentTest, NewComponentIsDisabledAndHiddenAndModesRegisterOnce)
{
    SampleSession s;
    RecordingComponent c(s.Game());
    EXPECT_FALSE(c.Enabled());
    EXPECT_FALSE(c.Visible());
    auto mode = std::make_shared<DrawMode>(480, 800);
    auto b = [](float x) { return std::make_shared<GameButton>(Vector2(x, 100), "buttons/back"); };
    c.InitializeDrawMode(mode, std::vector{b(50), b(150), b(250)});
    // Passing the same mode again replaces its three buttons with one, while AllDrawModes keeps a
    // single entry.
    c.InitializeDrawMode(mode, std::vector{b(50)});
    EXPECT_EQ(c.AllDrawModes.size(), 1u);
    EXPECT_EQ(mode->Buttons.size(), 1u);
    EXPECT_EQ(c.ButtonTouchIds().size(), 3u); // the lists only grow
    EXPECT_EQ(c.ButtonTouchIds(), (std::vector<int>{-1, -1, -1}));

    // Without buttons: an empty array and the group mapping left as it was.
    c.InitializeDrawMode(mode);
    EXPECT_TRUE(mode->Buttons.empty());
    ASSERT_TRUE(mode->ButtonGroupMapping.has_value());
    // The group from the second call is still there under key -1 although Buttons is now empty, so
    // code reading the mapping cannot assume that it matches the current buttons.
    EXPECT_EQ(mode->ButtonGroupMapping->at(-1).size(), 1u);
}

TEST(QuarloGameComponentTest, DemandAssetsAreLoadedOnceWhenFirstShown)
{
    auto assets = sample::SampleAssets();
    // The usual entry is swapped for a Demand one under the same key, so the texture is absent
    // until a component asks for it.
    std::erase_if(assets, [](const framework::Asset& a) { return a.Key == "background3"; });
    assets.push_back({"background3", framework::AssetType::Texture, framework::LoadType::Demand});
    // An entry can be an action instead of a file. This one stands last, so it installs the
    // settings and starts the transition to the menu after the entries before it have been
    // handled.
    assets.emplace_back([](framework::QuarloGame* game, platform::ContentManager&) {
        framework::services::AppSettingsManager::SetQuarloSettings(
            std::make_unique<framework::services::QuarloSettings>());
        game->StartTransition("menu");
    });
    SampleSession s(960, 540, true, assets);
    s.RunToMenu();
    auto& dialog = *s.Game().Menu.Dialog;
    dialog.RegisterDemandAssets({"background3"});
    EXPECT_FALSE(AssetHelper::Contains("background3"));
    dialog.ChildPopIn();
    EXPECT_TRUE(AssetHelper::Contains("background3"));
    dialog.ChildPopOut();
    // Takes the texture out of the registry again, so the next pop-in could bring it back only if
    // the dialog still held its list.
    ASSERT_TRUE(AssetHelper::UnDemand("background3"));
    dialog.ChildPopIn();
    EXPECT_FALSE(AssetHelper::Contains("background3")); // the list was dropped after the first demand
}

TEST(QuarloGameComponentTest, DimmingAlphaFollowsTheDialogsTransition)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& menu = s.Game().Menu;
    auto& dialog = *menu.Dialog;
    auto* rec = s.Host().Recorder();
    // The menu opens the dialog from its own selection callback, which puts the start of the fade
    // in the middle of an update.
    menu.OnSelected = [&](int) { dialog.ChildFadeIn(); };

    // Opened by a button inside an update: in that frame it is drawn with no dimming.
    Vector2 play = SampleSession::ToWindow(menu, {240, 300});
    s.Frame(sample::MouseAt(play.X, play.Y, true));
    rec->Reset();
    s.Frame(sample::MouseAt(play.X, play.Y, false));
    ASSERT_EQ(menu.Selected, std::vector<int>{0});
    EXPECT_EQ(dialog.GetTransitionMode(), TransitionMode::StartFadingIn);
    EXPECT_TRUE(Dimmings(s).empty());
    EXPECT_EQ(dialog.Draws, 1);

    // Each ms is the length of one frame and the times add up: 50, 350, 700 and 720 ms after the
    // fade began. The fade ends only once the time is past 700 ms, so the third row has full alpha
    // but is still FadingIn.
    struct Row {
        double ms;
        TransitionMode mode;
        int alpha;
    } rows[] = {
        {50, TransitionMode::FadingIn, 15},   // 216 x 50/700
        {300, TransitionMode::FadingIn, 108}, // halfway
        {350, TransitionMode::FadingIn, 216}, // exactly 700 ms is not yet the end
        {20, TransitionMode::FadedIn, 216},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.alpha);
        rec->Reset();
        s.Frame({}, r.ms);
        EXPECT_EQ(dialog.GetTransitionMode(), r.mode);
        auto dim = Dimmings(s);
        ASSERT_EQ(dim.size(), 1u);
        // One step of tolerance, as 216 x 50/700 is 15.43 and has to become a whole alpha value.
        EXPECT_NEAR(dim[0].Quad.Tint.A, r.alpha, 1);
        EXPECT_EQ(dim[0].Quad.Tint.R, 0);
        // No design transform is applied, because the quad is given in window pixels and must also
        // cover the borders beside the 480x800 area.
        EXPECT_EQ(dim[0].Quad.Transform, platform::Matrix::Identity());
        // Over the whole window, after the screen and before the dialog.
        auto corners = dim[0].Corners;
        EXPECT_EQ(corners[0], Vector2(0, 0));
        EXPECT_EQ(corners[2], Vector2(960, 540));
        const auto& draws = rec->Draws();
        // Index of the first draw with that texture, or the number of draws if there is none, so a
        // missing title fails the comparison below.
        auto at = [&](const char* name) {
            return std::find_if(draws.begin(), draws.end(),
                                [&](const auto& d) { return d.TextureName == name; }) -
                   draws.begin();
        };
        auto dimAt = std::find_if(draws.begin(), draws.end(),
                                  [&](const auto& d) { return d.Quad.Texture == dim[0].Quad.Texture; }) -
                     draws.begin();
        EXPECT_LT(at("title"), dimAt);
        EXPECT_GT(at("dialog/panel"), dimAt);
    }
}

TEST(QuarloGameComponentTest, OpeningModesGiveTheirDimming)
{
    SampleSession s;
    s.RunToMenu();
    auto& dialog = *s.Game().Menu.Dialog;
    struct Row {
        const char* name;
        // A pointer to member lets one loop open the same dialog in each of the ways.
        void (framework::QuarloGameComponent::*open)();
        TransitionMode mode;
        int alpha; // -1: none
    } rows[] = {
        {"pop in", &framework::QuarloGameComponent::ChildPopIn, TransitionMode::FadedIn, 216},
        {"pop in without fade", &framework::QuarloGameComponent::ChildPopInNoFade,
         TransitionMode::PoppedInNoFade, -1},
        {"slide in", &framework::QuarloGameComponent::ChildSlideIn, TransitionMode::SlidingIn, -1},
    };
    // The mode is read after one 20 ms frame. That is enough for a pop-in to report FadedIn at
    // full dimming, but far too short for a slide, which takes 700 ms.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        (dialog.*r.open)();
        s.Host().Recorder()->Reset();
        s.Frame();
        EXPECT_EQ(dialog.GetTransitionMode(), r.mode);
        auto dim = Dimmings(s);
        if (r.alpha < 0) {
            EXPECT_TRUE(dim.empty());
        } else {
            ASSERT_EQ(dim.size(), 1u);
            EXPECT_EQ(dim[0].Quad.Tint.A, r.alpha);
        }
        EXPECT_EQ(dialog.Draws > 0, true);
        // Popping out hides and disables the dialog at once, without waiting for a frame, so the
        // next row starts from a closed one.
        dialog.ChildPopOut();
        EXPECT_FALSE(dialog.Visible() || dialog.Enabled());
        s.Frame();
    }
}

TEST(QuarloGameComponentTest, ChildDialogRules)
{
    SampleSession s;
    s.RunToMenu();
    auto& game = s.Game();
    auto& menu = game.Menu;
    auto& dialog = *menu.Dialog;
    // A second child of the same menu, needed to show that an open child blocks its sibling.
    RecordingComponent other(game);
    other.InitializeDrawMode(std::make_shared<DrawMode>(480, 800));
    menu.RegisterChild(other);

    // One open child per parent.
    dialog.ChildFadeIn();
    other.ChildFadeIn();
    EXPECT_EQ(menu.ActiveChild, &dialog);
    EXPECT_FALSE(other.Visible());
    other.ChildPopOut(); // not the open child: nothing changes
    EXPECT_EQ(menu.ActiveChild, &dialog);
    EXPECT_TRUE(dialog.Visible() && dialog.Enabled());

    // Back on the dialog closes it at once; on the top-level screen it does nothing.
    dialog.OnBackButton();
    EXPECT_EQ(menu.ActiveChild, nullptr);
    menu.OnBackButton();
    EXPECT_TRUE(menu.Visible() && menu.Enabled());

    // Reopened: fades from zero again.
    s.Frame({}, 400);
    dialog.ChildFadeIn();
    s.Frame({}, 20);
    EXPECT_EQ(dialog.GetTransitionMode(), TransitionMode::FadingIn);
    // 20/700 is about 0.029. Had the closed time been carried over, the value would be 420/700, or
    // 0.6.
    EXPECT_NEAR(dialog.GetChildTransitionValue(), 20.0f / 700, 1e-4);

    // A fade-out ending in None leaves the child open.
    s.Frames(40);
    dialog.ChildPopOut();
    dialog.ChildPopIn();
    // Sets transitionMode from inside a subclass, which starts a fade-out directly instead of
    // through one of the Child methods.
    struct FadeOut : RecordingComponent {
        using RecordingComponent::RecordingComponent;
        void StartFadeOut() { transitionMode = TransitionMode::StartFadingOut; }
    };
    FadeOut fading(game);
    fading.InitializeDrawMode(std::make_shared<DrawMode>(480, 800));
    dialog.RegisterChild(fading);
    fading.ChildPopIn();
    fading.StartFadeOut();
    s.Frame({}, 350);
    EXPECT_EQ(fading.GetTransitionMode(), TransitionMode::FadingOut);
    // The value falls from 1 to 0 while fading out: 1 - 350/700 is 0.5.
    EXPECT_NEAR(fading.GetChildTransitionValue(), 0.5f, 1e-4);
    // 351 ms rather than 350, because a total of exactly 700 would still count as running.
    s.Frame({}, 351);
    EXPECT_EQ(fading.GetTransitionMode(), TransitionMode::None);
    // Only the mode has changed: the component stays the active child, visible and enabled, until
    // it is popped out explicitly.
    EXPECT_EQ(dialog.ActiveChild, &fading);
    EXPECT_TRUE(fading.Visible() && fading.Enabled());
    fading.ChildPopOut();

    // Sliding out: disabled at once, hidden and detached after 700 ms.
    dialog.ChildSlideOut();
    EXPECT_FALSE(dialog.Enabled());
    s.Frame({}, 350);
    // A slide is eased with a cube, unlike the linear fade: halfway, 0.5 cubed is 0.125, so 0.875
    // is left.
    EXPECT_NEAR(dialog.GetChildTransitionValue(), 1 - 0.125f, 1e-4);
    // The total is now 701 ms, which ends the slide; only here are the dialog hidden and the
    // menu's ActiveChild cleared.
    s.Frame({}, 351);
    EXPECT_EQ(menu.ActiveChild, nullptr);
    EXPECT_FALSE(dialog.Visible());
}

// One scripted touch: id, state, design position on the menu.
struct T {
    int id;
    TouchLocationState state;
    Vector2 at;
};
// One frame of a case. The states are written to the menu before the frame runs and stay in force
// for the later steps of that case.
struct Step {
    std::vector<T> touches;
    std::map<int, GameButtonState> states = {};
};
struct TouchCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> selected;
    // Button sounds started up to the last frame that contains a press; 0 means that the press was
    // not accepted.
    int pressSounds;
};

TEST(QuarloGameComponentTest, ButtonSelectedOnlyWhenReleasedOnItWhileClickable)
{
    // Design positions on the first and the second menu button, and above both of them.
    const Vector2 play{240, 300}, options{240, 420}, outside{240, 200};
    const auto P = TouchLocationState::Pressed, M = TouchLocationState::Moved,
               R = TouchLocationState::Released;
    // A press claims the button under it, and the release selects that button only if it lands
    // there and the button is clickable in that frame. Sliding off in between loses nothing. In
    // the last case both buttons are pressed and touch 2 is listed first among the releases, so
    // index 1 wins although 0 is lower.
    const TouchCase cases[] = {
        {"press and release on it", {{{{1, P, play}}}, {{{1, R, play}}}}, {0}, 1},
        {"slide off and release outside",
         {{{{1, P, play}}}, {{{1, M, outside}}}, {{{1, R, outside}}}},
         {},
         1},
        {"slide off and back",
         {{{{1, P, play}}}, {{{1, M, outside}}}, {{{1, M, play}}}, {{{1, R, play}}}},
         {0},
         1},
        {"up elsewhere without a move in between", {{{{1, P, play}}}, {{{1, R, outside}}}}, {}, 1},
        {"down elsewhere, up on it", {{{{1, P, outside}}}, {{{1, R, play}}}}, {}, 0},
        {"turns grey before release",
         {{{{1, P, play}}}, {{{1, R, play}}, {{0, GameButtonState::ClickableGrey}}}},
         {0},
         1},
        {"turns non-clickable before release",
         {{{{1, P, play}}}, {{{1, R, play}}, {{0, GameButtonState::NonClickableNormal}}}},
         {},
         1},
        {"non-clickable highlighted ignores the press",
         {{{{1, P, play}}, {{0, GameButtonState::NonClickableHighlighted}}}, {{{1, R, play}}}},
         {},
         0},
        {"invisible hot area",
         {{{{1, P, play}}, {{0, GameButtonState::ClickableInvisible}}}, {{{1, R, play}}}},
         {0},
         1},
        {"two releases in one frame select the first",
         {{{{1, P, play}, {2, P, options}}}, {{{2, R, options}, {1, R, play}}}},
         {1},
         2},
    };
    // One session serves all cases, so each must begin with empty selections and states, and
    // sounds are counted as a difference from the plays before it.
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& menu = s.Game().Menu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu.Selected.clear();
        menu.States.clear();
        s.Game().SoundsEngine().StopSoundEffect("sounds/button");
        const int playsBefore = ButtonSoundPlays();
        // Stays -1 if no step holds a press, which cannot be mistaken for a count of 0.
        int sounds = -1;
        for (const auto& step : c.steps) {
            for (auto [i, st] : step.states)
                menu.States[i] = st;
            platform::InputSnapshot input;
            bool press = false;
            for (const auto& t : step.touches) {
                input.Touches.push_back(sample::Touch(t.id, t.state, SampleSession::ToWindow(menu, t.at)));
                press |= t.state == P;
            }
            s.Frame(input);
            // Read right after the press frame, so a sound started later by the release would not
            // be included.
            if (press)
                sounds = ButtonSoundPlays() - playsBefore;
        }
        EXPECT_EQ(menu.Selected, c.selected);
        EXPECT_EQ(sounds, c.pressSounds);
        // Once the touches are released no button may still hold a touch id; -1 marks a free one,
        // and there is one entry per button.
        EXPECT_EQ(menu.ButtonTouchIds(), (std::vector<int>{-1, -1, -1, -1}));
        s.Frame();
    }
}

TEST(QuarloGameComponentTest, OverlappingButtonsBothPressButOnlyTheLowerIndexIsSelected)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& game = s.Game();
    RecordingComponent overlap(game);
    // The two buttons are 30 design units apart, so the point at x 215, midway between them, lies
    // on both.
    auto a = std::make_shared<GameButton>(Vector2(200, 400), "buttons/back", "", "", std::nullopt, false,
                                          GameButton::BUTTON_SOUND);
    auto b = std::make_shared<GameButton>(Vector2(230, 400), "buttons/back", "", "", std::nullopt, false,
                                          GameButton::BUTTON_SOUND);
    overlap.InitializeDrawMode(std::make_shared<DrawMode>(480, 800), std::vector{a, b});
    game.Menu.RegisterChild(overlap);
    overlap.ChildPopIn();
    Vector2 at = SampleSession::ToWindow(overlap, {215, 400});
    const int playsBefore = ButtonSoundPlays();
    s.Frame(sample::MouseAt(at.X, at.Y, true));
    EXPECT_EQ(overlap.PressedButtons(), (std::vector<bool>{true, true}));
    // Each button that accepts the press plays its own sound, even though there is a single touch.
    EXPECT_EQ(ButtonSoundPlays() - playsBefore, 2);
    EXPECT_EQ(game.Menu.Updates > 0, true);
    s.Frame(sample::MouseAt(at.X, at.Y, false));
    // One release gives one selection: the search stops at the first matching button.
    EXPECT_EQ(overlap.Selected, std::vector<int>{0});
}

TEST(QuarloGameComponentTest, OpenChildOrHidingClearsPressesAndHoverFollowsTheMouse)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& menu = s.Game().Menu;
    Vector2 play = SampleSession::ToWindow(menu, {240, 300});
    // The button is up in this frame, so only hovering is reported; the press needs the next one.
    s.Frame(sample::MouseAt(play.X, play.Y, false));
    EXPECT_EQ(menu.HoveredButtons(), (std::vector<bool>{true, false, false, false}));
    s.Frame(sample::MouseAt(play.X, play.Y, true));
    EXPECT_TRUE(menu.PressedButtons()[0]);
    menu.SetVisible(false);
    // Checked with no frame in between: SetVisible itself drops presses, hover and touch ids, so a
    // component shown again does not start with a stale press.
    EXPECT_FALSE(menu.PressedButtons()[0]);
    EXPECT_FALSE(menu.HoveredButtons()[0]);
    EXPECT_EQ(menu.ButtonTouchIds()[0], -1);
    menu.SetVisible(true);
    s.Frame(sample::MouseAt(play.X, play.Y, false)); // released without a press: nothing
    EXPECT_TRUE(menu.Selected.empty());
}

TEST(QuarloGameComponentTest, KeyboardFocusMovesOverFocusableButtonsAndSelects)
{
    SampleSession s;
    s.RunToMenu();
    auto& menu = s.Game().Menu;
    menu.EnableKeyboardButtons(true);
    using S = GameButtonState;
    // The rows depend on each other. Focus, button states and the list of selections carry over,
    // so the 3 selected by Enter is still expected in the rows after it, and button 2, made
    // non-clickable for the skip from 1 to 3, is still out of reach in the last row.
    struct Row {
        std::vector<Keys> keys;
        std::map<int, S> states;
        int focus;
        std::vector<int> selected;
    } rows[] = {
        {{Keys::Right}, {}, 0, {}}, // no focus yet: the first focusable, nothing else
        {{Keys::Right}, {}, 1, {}},
        {{Keys::Down}, {}, 2, {}},
        {{Keys::Tab}, {}, 3, {}},
        {{Keys::Tab}, {}, 0, {}}, // wraps
        {{Keys::LeftShift, Keys::Tab}, {}, 3, {}},
        {{Keys::Left}, {}, 2, {}},
        {{Keys::Up}, {}, 1, {}},
        {{Keys::Down}, {{2, S::NonClickableNormal}}, 3, {}},
        {{Keys::Enter}, {}, 3, {3}},
        {{Keys::Space}, {{3, S::NonClickableGrey}}, 3, {3}}, // not clickable: not selected
        {{Keys::Right},
         {{0, S::ClickableInvisible}, {1, S::NonClickableNormal}},
         3,
         {3}}, // nothing to move to
    };
    // Each row takes two frames, one with the keys down and one without. The second releases them,
    // so that a repeated key such as Tab after Tab counts as a new press.
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(i);
        for (auto [b, st] : r.states)
            menu.States[b] = st;
        platform::InputSnapshot input;
        for (auto k : r.keys)
            input.Keyboard.SetKey(k, true);
        s.Frame(input);
        s.Frame();
        EXPECT_EQ(menu.CurrentKeyboardButton(), r.focus);
        EXPECT_EQ(menu.Selected, r.selected);
    }

    // Hiding clears the focus; with nothing focusable the first key ends on the
    // last index, and Space does not select a button that takes no presses.
    menu.SetVisible(false);
    menu.SetVisible(true);
    EXPECT_EQ(menu.CurrentKeyboardButton(), -1);
    for (int b = 0; b < 4; ++b)
        menu.States[b] = S::NonClickableNormal;
    // Every button is non-clickable now and the focus is -1, so the search finds no target and
    // stops at index 3.
    s.Frame(sample::KeysDown({Keys::Down}));
    s.Frame();
    EXPECT_EQ(menu.CurrentKeyboardButton(), 3);
    s.Frame(sample::KeysDown({Keys::Space}));
    // The 3 comes from the Enter row, as Selected was not cleared; an unwanted selection by Space
    // would add a second entry.
    EXPECT_EQ(menu.Selected, std::vector<int>{3});

    menu.EnableKeyboardButtons(false);
    s.Frame();
    // Switching the keyboard buttons off takes effect on the focus in the next update.
    EXPECT_EQ(menu.CurrentKeyboardButton(), -1);
}

TEST(QuarloGameComponentTest, DrawAllButtonsDrawsTexturesThenCaptionGroupsInTheFirstButtonsFont)
{
    SampleSession s(960, 540);
    s.RunToMenu();
    auto& menu = s.Game().Menu;
    auto* rec = s.Host().Recorder();
    // Resets the recorder before the frame, so the helpers below see the draws of that frame
    // alone.
    auto frame = [&](const platform::InputSnapshot& input = {}) {
        rec->Reset();
        s.Frame(input);
    };
    auto texturesStartingWith = [&](const std::string& prefix) {
        std::vector<platform::RecordedDraw> out;
        // Searching backwards from position 0 can match only at the start of the name, which makes
        // this a prefix test.
        for (const auto& d : rec->Draws())
            if (d.TextureName.rfind(prefix, 0) == 0)
                out.push_back(d);
        return out;
    };

    // Options carries another font; its group is drawn in Play's font.
    menu.Buttons[1]->ButtonFont = "fonts/segoeui22";
    frame();
    auto textures = texturesStartingWith("buttons/");
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_EQ(textures[0].TextureName, "buttons/button");
    EXPECT_EQ(textures[2].TextureName, "buttons/buttongrey");
    EXPECT_EQ(textures[3].TextureName, "buttons/back");
    // Text is recorded as one draw per glyph. Play and Options share a caption group, so all 11
    // letters use Play's font and the other font is left with the 5 of About.
    EXPECT_EQ(texturesStartingWith("fonts/buttonfont").size(), std::string("PlayOptions").size());
    EXPECT_EQ(texturesStartingWith("fonts/segoeui22").size(), std::string("About").size());

    // Grey state: grey texture tint and grey caption; invisible: not drawn.
    menu.States = {{0, GameButtonState::ClickableGrey},
                   {1, GameButtonState::NonClickableInvisible},
                   {3, GameButtonState::ClickableInvisible}};
    frame();
    textures = texturesStartingWith("buttons/");
    // Buttons 1 and 3 are invisible, so the textures left are those of 0 and 2, and the 4 glyphs
    // below are the letters of Play.
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].Quad.Tint, Color(100, 100, 100, 255));
    auto glyphs = texturesStartingWith("fonts/buttonfont");
    ASSERT_EQ(glyphs.size(), 4u);
    for (const auto& g : glyphs)
        EXPECT_EQ(g.Quad.Tint, Color(100, 100, 100, 255));

    // Held: the white overlay on the texture and the faded group caption;
    // hover alone gives the lighter overlay.
    menu.States.clear();
    Vector2 play = SampleSession::ToWindow(menu, {240, 300});
    Vector2 about = SampleSession::ToWindow(menu, {240, 540});
    frame(sample::MouseAt(play.X, play.Y, true));
    auto named = [&](const std::string& name) {
        std::vector<platform::RecordedDraw> out;
        for (const auto& d : rec->Draws())
            if (d.TextureName == name)
                out.push_back(d);
        return out;
    };
    textures = named("buttons/button");
    // Play, its overlay right after it, and Options, which uses the same texture. That is why the
    // overlay is at index 1.
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(textures[1].Quad.Tint, Color(255, 255, 255, 135));
    glyphs = texturesStartingWith("fonts/buttonfont");
    // The first glyph belongs to Play and the last to Options: within one group only the held
    // button's caption fades.
    EXPECT_EQ(glyphs.front().Quad.Tint, Color(255, 255, 255, 135));
    EXPECT_EQ(glyphs.back().Quad.Tint, Color::White());
    // The first of these two frames still carries the release of the press above, at the new
    // position; only the second shows hovering alone.
    frame(sample::MouseAt(about.X, about.Y, false));
    frame(sample::MouseAt(about.X, about.Y, false));
    textures = named("buttons/buttongrey");
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[1].Quad.Tint, Color(255, 255, 255, 200));

    // A caption without a font is not drawn; DrawButton outside the array draws nothing.
    menu.Buttons[2]->ButtonFont.clear();
    frame();
    EXPECT_TRUE(texturesStartingWith("fonts/segoeui22").empty());
}

} // namespace
