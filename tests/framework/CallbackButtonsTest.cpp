/*
 * Checks buttons that run callbacks on click, hold and hover, and the manager that feeds them
 * touch, mouse and keyboard input. Most tests drive a manager of their own with made-up touches,
 * one list per frame, while a running sample game supplies the textures and sounds. A press binds
 * a touch to a button by its id, and the later frames decide whether the release counts as a
 * click, so the order of frames matters. Other tests register buttons on the menu screen to check
 * drawing and update order, and the last one checks the hit rectangle alone.
 */
#include <gtest/gtest.h>

#include "SampleGame.h"
#include "framework/CallbackButtonManager.h"
#include "framework/GraphicsUtil.h"
#include "platform/audio/Audio.h"
#include "platform/graphics/RecordingGraphicsDevice.h"

namespace {

using framework::AssetHelper;
using framework::CallbackButtonManager;
using framework::GameButtonState;
using framework::GameButtonWithCallback;
using platform::TouchLocation;
using platform::TouchLocationState;
using platform::Vector2;
using sample::SampleSession;

// 80x80 "buttons/back" buttons at (100, 100) and (300, 100); both record their callbacks.
class CallbackButtonsTest : public ::testing::Test {
protected:
    // The game has to be past loading, because the lookup of the button sound throws for a key
    // that is not stored.
    void SetUp() override { s.RunToMenu(); }

    std::shared_ptr<GameButtonWithCallback> Add(Vector2 at, float allowed = 20,
                                                GameButtonState state = GameButtonState::ClickableNormal,
                                                bool keyboard = true)
    {
        // Taken before the button is registered, so it equals the button's position in the
        // manager, and it starts again at 0 when the manager is replaced by an empty one.
        int index = int(manager.Buttons().size());
        framework::Callbacks callbacks{[this, index](GameButtonWithCallback&) { clicks.push_back(index); },
                                       [this, index](GameButtonWithCallback&) { holds.push_back(index); },
                                       [this, index](GameButtonWithCallback&) { hovers.push_back(index); }};
        auto b = std::make_shared<GameButtonWithCallback>(allowed, callbacks, state, at, "buttons/back", "",
                                                          "", std::nullopt, false, "sounds/button", 1.0f,
                                                          std::nullopt, keyboard);
        manager.RegisterButton(b);
        return b;
    }
    // The default mouse position lies off the buttons, so hovering happens only in frames that ask
    // for it. The nullptr says that no child is open.
    void Frame(std::vector<TouchLocation> touches, Vector2 mouse = {-100, -100})
    {
        manager.UpdateButtonTouches(s.Game(), touches, nullptr, mouse);
    }
    // Travel is measured from the previous position, so a move built without one adds nothing to
    // it.
    static TouchLocation T(TouchLocationState state, Vector2 at, std::optional<Vector2> previous = {},
                           int id = 1)
    {
        TouchLocation t = sample::Touch(id, state, at);
        if (previous) {
            t.HasPrevious = true;
            t.PreviousPosition = *previous;
        }
        return t;
    }
    // Counted by plays, not by what still plays: a loaded machine can let
    // the short sound end before the test looks.
    static int ButtonSoundPlays()
    {
        // Sums both instances of the pool, so it does not matter which of them played.
        std::uint64_t plays = 0;
        for (int i = 0; i < 2; ++i)
            plays += AssetHelper::GetSoundEffectInstance("sounds/button", i)->Plays();
        return int(plays);
    }

    // Declared first and so destroyed last, after the manager and its buttons.
    SampleSession s;
    CallbackButtonManager manager;
    std::vector<int> clicks, holds, hovers;
};

TEST_F(CallbackButtonsTest, ClickNeedsAShortTravelAndAReleaseOnTheButton)
{
    using S = TouchLocationState;
    const Vector2 c{100, 100};
    struct Case {
        const char* name;
        // Greatest travel, summed over all moves, that still counts as a click. A sum equal to it
        // is allowed.
        float allowed;
        GameButtonState state;
        std::vector<TouchLocation> steps; // one touch per frame
        int clicks;
    };
    std::vector<TouchLocation> slowDrag{T(S::Pressed, c)};
    Vector2 at = c;
    for (int i = 0; i < 30; ++i) { // 30 steps of one unit: 30 units, though each squared step is 1
        Vector2 next{at.X + 1, at.Y};
        slowDrag.push_back(T(S::Moved, next, at));
        at = next;
    }
    // The touch ends at x = 130, still on the button, which spans 60 to 140. Only the travel of 30
    // against an allowance of 20 can prevent the click.
    slowDrag.push_back(T(S::Released, at, at));
    // Same place and state as the release in a plain click, so only the Cancelled flag makes the
    // difference.
    TouchLocation focusLost = T(S::Released, c);
    focusLost.Cancelled = true;
    // The move to (103, 104) covers sqrt(9 + 16) = 5, exactly the allowance. The zero-allowance
    // case goes back to where it started, so it is the path that counts and not the net distance.
    // In the off-button case the travel is only 5, but y = 150 is below the edge at 140.
    const Case cases[] = {
        {"short wiggle clicks",
         20,
         GameButtonState::ClickableNormal,
         {T(S::Pressed, c), T(S::Moved, {105, 100}, c), T(S::Released, {105, 100}, Vector2{105, 100})},
         1},
        {"a slow long drag is too far", 20, GameButtonState::ClickableNormal, slowDrag, 0},
        {"travel of exactly the allowance clicks",
         5,
         GameButtonState::ClickableNormal,
         {T(S::Pressed, c), T(S::Moved, {103, 104}, c), T(S::Released, {103, 104})},
         1},
        {"zero allowance: any move cancels",
         0,
         GameButtonState::ClickableNormal,
         {T(S::Pressed, c), T(S::Moved, {101, 100}, c), T(S::Moved, c, Vector2{101, 100}), T(S::Released, c)},
         0},
        {"zero allowance: a move without a previous location adds nothing",
         0,
         GameButtonState::ClickableGrey,
         {T(S::Pressed, c), T(S::Moved, {101, 100}), T(S::Released, {101, 100})},
         1},
        {"released off the button",
         20,
         GameButtonState::ClickableNormal,
         {T(S::Pressed, c), T(S::Moved, {100, 150}, Vector2{100, 145}), T(S::Released, {100, 150})},
         0},
        {"not clickable binds nothing",
         20,
         GameButtonState::NonClickableNormal,
         {T(S::Pressed, c), T(S::Released, c)},
         0},
        {"the invisible hot area clicks",
         20,
         GameButtonState::ClickableInvisible,
         {T(S::Pressed, c), T(S::Released, c)},
         1},
        {"ended by a focus loss", 20, GameButtonState::ClickableNormal, {T(S::Pressed, c), focusLost}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // An empty manager for each case: buttons left from earlier cases lie at the same place
        // and would take the touch first.
        CallbackButtonManager fresh;
        manager = fresh;
        clicks.clear();
        // Stops both instances, so a sound left over from the previous case has no influence on
        // this one.
        for (int i = 0; i < 2; ++i)
            AssetHelper::GetSoundEffectInstance("sounds/button", i)->Stop();
        // Plays is a running total, so only the difference says anything about this case.
        const int playsBefore = ButtonSoundPlays();
        auto b = Add(c, k.allowed, k.state);
        for (const auto& step : k.steps)
            Frame({step});
        EXPECT_EQ(int(clicks.size()), k.clicks);
        EXPECT_EQ(ButtonSoundPlays() - playsBefore, k.clicks); // the sound plays on the click, not the press
        // However the touch ended, the button must be unbound and ready for the next one.
        EXPECT_FALSE(b->IsSelected);
        EXPECT_EQ(b->TouchID, GameButtonWithCallback::INVALID_TOUCH_ID);
    }
}

TEST_F(CallbackButtonsTest, HoldHoverAndOverlap)
{
    using S = TouchLocationState;
    auto first = Add({100, 100});
    auto second = Add({130, 100}); // overlaps the first
    // The first button spans x from 60 to 140 and the second from 90 to 170, so 120 lies on both.
    // The one registered first takes the touch as well as the hover.
    Frame({T(S::Pressed, {120, 100})}, {120, 100});
    EXPECT_TRUE(first->IsSelected);
    EXPECT_FALSE(second->IsSelected);
    EXPECT_TRUE(first->IsMouseHovering);
    EXPECT_FALSE(second->IsMouseHovering);
    EXPECT_EQ(hovers, (std::vector<int>{0}));

    // The press itself gives no hold. This move and the later one back onto the button give one
    // each, which makes the two entries in holds.
    Frame({T(S::Moved, {120, 100}, Vector2{120, 100})});
    Frame({T(S::Moved, {120, 300}, Vector2{120, 100})}); // off the button: no hold
    EXPECT_FALSE(first->IsSelected);
    // The binding outlasts leaving the button, while IsSelected follows the position. The travel
    // is now 200 + 199 = 399, so the release below does not click although it is on the button.
    Frame({T(S::Moved, {120, 101}, Vector2{120, 300})}); // back on: selected again, but it travelled far
    EXPECT_TRUE(first->IsSelected);
    EXPECT_EQ(holds, (std::vector<int>{0, 0}));
    Frame({T(S::Released, {120, 101})});
    EXPECT_TRUE(clicks.empty());

    // No touch at all, or an open child, unbinds everything; hover stays.
    Frame({T(S::Pressed, {120, 100})});
    // The touch is still down and on the button, so it is the open child alone that unbinds it.
    // The mouse at 165 is past the first button's edge and over the second only.
    manager.UpdateButtonTouches(s.Game(), {T(S::Moved, {120, 100})}, &s.Game().Menu, {165, 100});
    EXPECT_FALSE(first->IsSelected);
    EXPECT_EQ(first->TouchID, -1);
    EXPECT_TRUE(second->IsMouseHovering);

    // Two releases in one frame: one click.
    Frame({T(S::Pressed, {60, 100}, {}, 1), T(S::Pressed, {165, 100}, {}, 2)});
    // x = 60 is on the first button only and 165 on the second only, so both buttons were bound,
    // each to its own touch id. A frame still gives one click, that of the button registered
    // first.
    Frame({T(S::Released, {60, 100}, {}, 1), T(S::Released, {165, 100}, {}, 2)});
    EXPECT_EQ(clicks, (std::vector<int>{0}));
}

TEST_F(CallbackButtonsTest, KeyboardOrder)
{
    using K = CallbackButtonManager::KeyInput;
    // The fields are, in order, back, forward, tab, shift and select.
    const K fwd{false, true}, back{true, false}, tab{false, false, true}, shiftTab{false, false, true, true},
        select{false, false, false, false, true};
    const int playsBefore = ButtonSoundPlays();
    auto a = Add({100, 100}, 20, GameButtonState::ClickableNormal, false); // skipped: normal, flag off
    auto b = Add({200, 100}, 20, GameButtonState::ClickableGrey, false); // a stop: the flag gates normal only
    auto c = Add({300, 100}, 20, GameButtonState::NonClickableNormal);   // never a stop
    auto d = Add({400, 100}, 20, GameButtonState::ClickableHighlighted);
    struct Step {
        K keys;
        int focus;
    };
    // The stops are 1 and 3. Select focuses 1, forward goes to 3 and tab wraps round to 1. Shift
    // with tab wraps back to 3, and the two back keys go to 1 and to 3 again. The last Select then
    // clicks 3.
    const Step steps[] = {{select, 1}, {fwd, 3}, {tab, 1}, {shiftTab, 3}, {back, 1}, {back, 3}, {select, 3}};
    for (const auto& step : steps) {
        manager.UpdateKeyboardButtonSelection(step.keys);
        EXPECT_EQ(manager.CurrentKeyboardButton(), step.focus);
    }
    EXPECT_EQ(clicks, (std::vector<int>{3})); // the first key only focuses; Select clicks without sound
    EXPECT_EQ(ButtonSoundPlays() - playsBefore, 0);

    manager.UnregisterButton(c);
    EXPECT_EQ(d->KeyboardOrderIndex, 2); // renumbered from 0
    EXPECT_EQ(c->KeyboardOrderIndex, 2); // the removed one keeps its index
    manager.UnregisterButton(d);
    // Two buttons are left, so a focus beyond index 1 has to be ignored instead of used to read
    // the list.
    manager.UpdateKeyboardButtonSelection(select); // the focus is past the end now
    EXPECT_EQ(clicks.size(), 1u);

    CallbackButtonManager none;
    none.UpdateKeyboardButtonSelection(fwd);
    EXPECT_EQ(none.CurrentKeyboardButton(), -1);
    CallbackButtonManager noStop;
    noStop.RegisterButton(a);
    noStop.RegisterButton(c);
    // The search for a stop has to end after the last button, or it would go round forever here.
    noStop.UpdateKeyboardButtonSelection(fwd);
    EXPECT_EQ(noStop.CurrentKeyboardButton(), 1); // no stop at all: the last index
}

TEST_F(CallbackButtonsTest, DrawingByGroupAndThroughTheComponent)
{
    auto* rec = s.Host().Recorder();
    auto& menu = s.Game().Menu;
    auto shown = std::make_shared<GameButtonWithCallback>(
        20, framework::Callbacks{}, GameButtonState::ClickableNormal, Vector2{100, 100}, "buttons/back");
    auto hidden = std::make_shared<GameButtonWithCallback>(20, framework::Callbacks{},
                                                           GameButtonState::NonClickableInvisible,
                                                           Vector2{300, 100}, "buttons/back");
    menu.RegisterButtonWithCallback(shown);
    menu.RegisterButtonWithCallback(hidden);
    // Counts the quads drawn with the buttons' texture. Reset drops earlier draws, and filtering
    // by texture name leaves out what else may be drawn.
    auto count = [&](const std::function<void()>& draw) {
        auto& batch = s.Game().GameBatch();
        rec->Reset();
        batch.Begin();
        draw();
        batch.End();
        size_t n = 0;
        for (const auto& d : rec->Draws())
            n += d.TextureName == "buttons/back";
        return n;
    };
    // Both buttons were registered without a group and answer to -1. The invisible one uses the
    // same texture, so it would show up in the count if it were drawn.
    EXPECT_EQ(count([&] { menu.DrawButtonsWithCallbackGroup(-1); }), 1u);
    EXPECT_EQ(count([&] { menu.DrawButtonsWithCallbackGroup(3); }), 0u);
    // The array is drawn as given, so a button listed twice is drawn twice.
    EXPECT_EQ(count([&] { menu.DrawButtonsWithCallbackArray({shown, shown}); }), 2u);
    shown->IsSelected = true; // drawn again as the white overlay
    EXPECT_EQ(count([&] { menu.DrawButtonsWithCallback(); }), 2u);

    // Clicked through the component's own update.
    int clicked = 0;
    // The menu shares ownership of the button, so a callback set after registration is the one
    // that runs.
    shown->CallbackDesc.OnClickCallback = [&](GameButtonWithCallback&) { ++clicked; };
    shown->IsSelected = false;
    // Button positions are in the menu's coordinates but the click is in window coordinates, so
    // the point has to be converted.
    Vector2 w = SampleSession::ToWindow(menu, {100, 100});
    s.Click(w.X, w.Y);
    EXPECT_EQ(clicked, 1);
}

TEST_F(CallbackButtonsTest, TheComponentRunsTheManagerBeforeItsOwnButtons)
{
    // A callback button over the menu's Play button: one click reaches both, the callback first.
    auto& menu = s.Game().Menu;
    // Empty until the callback runs, so a callback that was not called can be told apart from one
    // that saw an empty list.
    std::optional<std::vector<int>> selectedAtClick;
    auto over = std::make_shared<GameButtonWithCallback>(
        20, framework::Callbacks{[&](GameButtonWithCallback&) { selectedAtClick = menu.Selected; }},
        GameButtonState::ClickableNormal, Vector2{240, 300}, "buttons/back");
    menu.RegisterButtonWithCallback(over);
    menu.Selected.clear();
    Vector2 w = SampleSession::ToWindow(menu, {240, 300});
    s.Click(w.X, w.Y);
    // Play is still selected, so the callback button does not swallow the click.
    ASSERT_EQ(menu.Selected, (std::vector<int>{sample::SampleMenuScreen::PLAY}));
    ASSERT_TRUE(selectedAtClick.has_value());
    EXPECT_TRUE(selectedAtClick->empty()) << "the screen's own button was handled first";
}

TEST_F(CallbackButtonsTest, ButtonRectIsTheTextureAtTheConstructionCentre)
{
    struct Case {
        Vector2 center;
        float scale;
        platform::Rectangle rect;
    };
    // (100.9, 51.5) is cut to (100, 51), and taking off half of 80 gives (60, 11). Truncation goes
    // towards zero: -10.5 becomes -10 and gives -50, where rounding down would give -51.
    const Case cases[] = {
        {{100, 100}, 1, {60, 60, 80, 80}},
        {{100.9f, 51.5f}, 2, {60, 11, 80, 80}}, // truncated centre, scale not applied
        {{-10.5f, 0}, 1, {-50, -40, 80, 80}},
    };
    for (const auto& c : cases) {
        framework::GameButton b(c.center, "buttons/back", "", "", std::nullopt, false, "", c.scale);
        b.Center = {500, 500}; // moved later: the construction centre counts
        EXPECT_EQ(framework::GraphicsUtil::GetButtonRect(b), c.rect);
    }
    // The size comes from the texture, so an unknown key throws instead of giving an empty
    // rectangle.
    EXPECT_THROW(framework::GraphicsUtil::GetButtonRect(framework::GameButton({0, 0}, "missing/texture")),
                 std::exception);
}

} // namespace
