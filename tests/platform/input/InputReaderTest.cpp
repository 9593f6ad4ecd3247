/*
 * Feeds hand-built SDL events to an InputReader frame by frame and checks the touches, mouse,
 * keyboard and text that the snapshots report. The fixture runs a frame in the fixed order
 * BeginFrame, Handle, Snapshot, and its reader lives through a whole test, so later frames are
 * judged against state left by earlier ones. The rule behind many expectations is that a press
 * must show in a snapshot before its release does, so a release or focus loss in the frame of the
 * press comes out one frame later. The gamepad test goes through SDL's own event queue instead.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "platform/input/InputReader.h"

using namespace platform;

namespace {

// SDL gives finger positions as fractions of the window, so x and y run from 0 to 1 here and the
// reader has to scale them.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y)
{
    SDL_Event e = {};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Mouse positions are window pixels already: an x of 10 must come out of the snapshot as 10,
// unscaled.
SDL_Event Button(Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event e = {};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The scancode names the physical key and the keycode what the layout puts on it. They are
// separate parameters so that a test can make them disagree.
SDL_Event Key(Uint32 type, SDL_Scancode code, SDL_Keycode sym)
{
    SDL_Event e = {};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    return e;
}

class InputReaderTest : public ::testing::Test {
protected:
    InputReader reader;
    // Must come before the first finger event, which is scaled by this size. The sides differ so
    // that mixing them up shows: (0.1, 0.2) gives (100, 100), but would give (50, 200) with width
    // and height swapped.
    void SetUp() override { reader.SetWindowSize(1000, 500); }
    // Plays one whole frame. An empty list is a frame without input, in which a release held back
    // from the frame before comes out. The result of Handle is dropped, so a test that needs it
    // has to run the three steps itself.
    InputSnapshot Frame(std::initializer_list<SDL_Event> events)
    {
        reader.BeginFrame();
        for (const auto& e : events)
            reader.Handle(e);
        return reader.Snapshot();
    }
};

TEST_F(InputReaderTest, TouchesCarryIdsStatesAndPreviousPositions)
{
    auto s1 = Frame({Finger(SDL_FINGERDOWN, 77, 0.1f, 0.2f)});
    ASSERT_EQ(s1.Touches.size(), 1u);
    EXPECT_EQ(s1.Touches[0].State, TouchLocationState::Pressed);
    EXPECT_EQ(s1.Touches[0].Position, Vector2(100, 100));
    EXPECT_FALSE(s1.Touches[0].HasPrevious);
    // Kept to compare with later frames. The id is not expected to equal SDL's 77, just to stay
    // the same while this finger is down.
    int id = s1.Touches[0].Id;

    auto s2 = Frame({Finger(SDL_FINGERMOTION, 77, 0.3f, 0.2f)});
    ASSERT_EQ(s2.Touches.size(), 1u);
    EXPECT_EQ(s2.Touches[0].Id, id);
    EXPECT_EQ(s2.Touches[0].State, TouchLocationState::Moved);
    EXPECT_TRUE(s2.Touches[0].HasPrevious);
    EXPECT_EQ(s2.Touches[0].PreviousState, TouchLocationState::Pressed);
    // The previous state and position are those of the last snapshot, here the press at (100,
    // 100).
    EXPECT_EQ(s2.Touches[0].PreviousPosition, Vector2(100, 100));
    EXPECT_EQ(s2.Touches[0].Position, Vector2(300, 100));

    auto s3 = Frame({Finger(SDL_FINGERUP, 77, 0.3f, 0.4f)});
    ASSERT_EQ(s3.Touches.size(), 1u);
    EXPECT_EQ(s3.Touches[0].State, TouchLocationState::Released);
    EXPECT_EQ(s3.Touches[0].PreviousState, TouchLocationState::Moved);
    // A released touch is reported in one snapshot and is gone from the next.
    EXPECT_TRUE(Frame({}).Touches.empty());

    // A second finger gets a new id.
    auto s4 = Frame({Finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f)});
    ASSERT_EQ(s4.Touches.size(), 1u);
    // The same SDL finger id 77 is used again on purpose: taking it over as the touch id would
    // make two separate touches look like one.
    EXPECT_NE(s4.Touches[0].Id, id);
}

TEST_F(InputReaderTest, ATapWithinOneFrameIsSeenOverTwo)
{
    auto s1 = Frame({Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f), Finger(SDL_FINGERUP, 1, 0.5f, 0.5f),
                     Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20),
                     Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20),
                     Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
                     Key(SDL_KEYUP, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)});
    ASSERT_EQ(s1.Touches.size(), 1u);
    EXPECT_EQ(s1.Touches[0].State, TouchLocationState::Pressed);
    EXPECT_EQ(s1.Mouse.LeftButton, ButtonState::Pressed);
    EXPECT_EQ(s1.Mouse.X, 10);
    EXPECT_TRUE(s1.Keyboard.IsKeyDown(Keys::Escape));

    // No events arrive here. The releases come from the frame before, where they were held back
    // because the presses had not been shown yet.
    auto s2 = Frame({});
    ASSERT_EQ(s2.Touches.size(), 1u);
    EXPECT_EQ(s2.Touches[0].State, TouchLocationState::Released);
    EXPECT_EQ(s2.Mouse.LeftButton, ButtonState::Released);
    EXPECT_FALSE(s2.Keyboard.IsKeyDown(Keys::Escape));
    EXPECT_TRUE(Frame({}).Touches.empty());
}

// A finger or button held when the window loses the focus never sees its own
// release: it is reported released and cancelled, so nothing acts on it.
TEST_F(InputReaderTest, LosingTheFocusCancelsEveryHeldTouchAndButton)
{
    SDL_Event focusLost = {};
    focusLost.type = SDL_WINDOWEVENT;
    focusLost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    Frame({Finger(SDL_FINGERDOWN, 5, 0.2f, 0.2f), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 30, 40)});
    // Lets a frame pass so that the presses are already shown when the focus goes. The cancelled
    // release can then appear at once, unlike in the next part of the test.
    Frame({});
    // Written out instead of calling Frame because the return value of Handle matters here.
    reader.BeginFrame();
    EXPECT_FALSE(reader.Handle(focusLost)) << "the host must still see the focus change";
    auto lost = reader.Snapshot();
    ASSERT_EQ(lost.Touches.size(), 1u);
    EXPECT_EQ(lost.Touches[0].State, TouchLocationState::Released);
    EXPECT_TRUE(lost.Touches[0].Cancelled);
    EXPECT_EQ(lost.Mouse.LeftButton, ButtonState::Released);
    EXPECT_TRUE(lost.Mouse.LeftCancelled);
    auto after = Frame({});
    EXPECT_TRUE(after.Touches.empty());
    EXPECT_FALSE(after.Mouse.LeftCancelled) << "only in the frame of the release";

    // Pressed in the very frame the focus goes: seen pressed, then cancelled.
    auto s1 =
        Frame({Finger(SDL_FINGERDOWN, 6, 0.4f, 0.4f), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1),
               Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 1), focusLost});
    ASSERT_EQ(s1.Touches.size(), 1u);
    EXPECT_EQ(s1.Touches[0].State, TouchLocationState::Pressed);
    EXPECT_FALSE(s1.Touches[0].Cancelled);
    EXPECT_EQ(s1.Mouse.LeftButton, ButtonState::Pressed);
    EXPECT_FALSE(s1.Mouse.LeftCancelled);
    EXPECT_EQ(s1.Mouse.RightButton, ButtonState::Pressed);
    // The release was put off by a frame, and the cancelled mark has to travel with it.
    auto s2 = Frame({});
    ASSERT_EQ(s2.Touches.size(), 1u);
    EXPECT_EQ(s2.Touches[0].State, TouchLocationState::Released);
    EXPECT_TRUE(s2.Touches[0].Cancelled);
    EXPECT_EQ(s2.Mouse.LeftButton, ButtonState::Released);
    EXPECT_TRUE(s2.Mouse.LeftCancelled);
    EXPECT_EQ(s2.Mouse.RightButton, ButtonState::Released);

    // What the player let go of before the focus went keeps its own release
    // (a click that opens another window, say). Finger 5 held, lifted, then
    // the focus goes; finger 6 and the mouse go down and up in that frame.
    Frame({Finger(SDL_FINGERDOWN, 5, 0.2f, 0.2f)});
    // Finger 5 was shown pressed a frame ago, so its release appears now. Finger 6 goes down and
    // up within this frame, so it appears pressed now and released in s4. Both were lifted before
    // focusLost in the list, so neither may be marked cancelled.
    auto s3 = Frame({Finger(SDL_FINGERUP, 5, 0.2f, 0.2f), Finger(SDL_FINGERDOWN, 6, 0.4f, 0.4f),
                     Finger(SDL_FINGERUP, 6, 0.4f, 0.4f), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1),
                     Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1), focusLost});
    ASSERT_EQ(s3.Touches.size(), 2u);
    EXPECT_EQ(s3.Touches[0].State, TouchLocationState::Released);
    EXPECT_FALSE(s3.Touches[0].Cancelled);
    auto s4 = Frame({});
    ASSERT_EQ(s4.Touches.size(), 1u);
    EXPECT_EQ(s4.Touches[0].State, TouchLocationState::Released);
    EXPECT_FALSE(s4.Touches[0].Cancelled);
    EXPECT_EQ(s4.Mouse.LeftButton, ButtonState::Released);
    EXPECT_FALSE(s4.Mouse.LeftCancelled);

    // Held when the focus goes, pressed again before the next frame: that press is live.
    Frame({Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1)});
    // The order in the list matters: the focus loss ends the old hold, then the new press arrives.
    // The cancellation belongs to the old hold and must not stick to the new one.
    auto s5 = Frame({focusLost, Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 2)});
    EXPECT_EQ(s5.Mouse.LeftButton, ButtonState::Pressed);
    EXPECT_FALSE(s5.Mouse.LeftCancelled);
}

TEST_F(InputReaderTest, MouseWheelKeysAndText)
{
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    SDL_Event flipped = wheel;
    flipped.wheel.y = 1;
    // SDL marks the event this way when the wheel values are reversed, so a y of 1 counts as -1.
    flipped.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    // The UTF-8 bytes of an h and an e with acute accent, three in all. Text and terminator must
    // fit the event's fixed array.
    std::strcpy(text.text.text, "h\xc3\xa9");

    // The physical Q key carries the keycode of A, as on a French layout. One wheel notch counts
    // 120, so a y of 2 gives 240; the flipped notch in the next frame takes it back to 240 - 120 =
    // 120.
    auto s1 = Frame({wheel, Key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_a),
                     Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), text});
    EXPECT_EQ(s1.Mouse.ScrollWheelValue, 240);
    EXPECT_TRUE(s1.Keyboard.IsKeyDown(Keys::A)) << "letters follow the layout";
    EXPECT_FALSE(s1.Keyboard.IsKeyDown(Keys::Q));
    EXPECT_TRUE(s1.Keyboard.IsKeyDown(Keys::Back));
    EXPECT_EQ(s1.TextInput, "h\xc3\xa9");

    auto s2 = Frame({flipped, Key(SDL_KEYUP, SDL_SCANCODE_Q, SDLK_a)});
    EXPECT_EQ(s2.Mouse.ScrollWheelValue, 120) << "accumulated";
    EXPECT_FALSE(s2.Keyboard.IsKeyDown(Keys::A));
    EXPECT_TRUE(s2.Keyboard.IsKeyDown(Keys::Back)) << "held keys stay down";
    EXPECT_EQ(s2.TextInput, "") << "text is per frame";
}

TEST(InputReader, ScancodeTable)
{
    // Both Enter keys share one value, and a key without a counterpart gives None. Zero has its
    // own row because SDL numbers the digit keys 1 to 9 and then 0, so one offset cannot cover all
    // ten.
    struct Case {
        SDL_Scancode Code;
        Keys Key;
    } cases[] = {{SDL_SCANCODE_RETURN, Keys::Enter}, {SDL_SCANCODE_KP_ENTER, Keys::Enter},
                 {SDL_SCANCODE_0, Keys::D0},         {SDL_SCANCODE_9, Keys::D9},
                 {SDL_SCANCODE_F12, Keys::F12},      {SDL_SCANCODE_LSHIFT, Keys::LeftShift},
                 {SDL_SCANCODE_Z, Keys::Z},          {SDL_SCANCODE_KP_9, Keys::None}};
    for (const auto& c : cases)
        EXPECT_EQ(InputReader::KeyFromScancode(c.Code), c.Key) << c.Code;
}

} // namespace

namespace {

// SDL's virtual joystick stands in for a gamepad.
TEST(InputReader, FirstGamepadsBackButton)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // Six axes, every standard button and no hats. The result is a device index, negative on
    // failure.
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(stick, nullptr);

    InputReader reader;
    auto frame = [&] {
        reader.BeginFrame();
        // Makes SDL compare the virtual buttons with their last state and queue the changes. It
        // has to run before the poll loop, or a change would surface a frame late.
        SDL_JoystickUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            reader.Handle(e);
        return reader.Snapshot();
    };
    // Takes in the events SDL queued for the newly attached device before anything is checked.
    frame();
    EXPECT_FALSE(frame().GamePad.BackDown);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_BACK, 1);
    EXPECT_TRUE(frame().GamePad.BackDown);
    EXPECT_TRUE(frame().GamePad.BackDown) << "held down";
    // A goes down in the same frame as Back comes up, so a reader that took any held button for
    // Back would fail here.
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_BACK, 0);
    EXPECT_FALSE(frame().GamePad.BackDown);

    // Undone in reverse order: the handle is closed before its device is detached, and the
    // subsystem goes last.
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

} // namespace
