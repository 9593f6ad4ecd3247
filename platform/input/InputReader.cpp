/*
 * Gathers SDL events into lasting input state and copies it out once per frame. The order in a
 * frame is BeginFrame, then Handle for each event, then Snapshot: BeginFrame carries out the
 * releases held back from the frame before and clears what belongs to one frame. Touches, mouse
 * buttons, keys and the gamepad's back button share one scheme, in which a release that follows a
 * press in the same frame is only marked as pending, so the snapshot still shows the press.
 * ReleaseAll ends touches and mouse buttons the same way when the focus is lost.
 */
#include "platform/input/InputReader.h"

#include <SDL.h>

namespace platform {

InputReader::InputReader()
{
    OpenFirstController();
}

InputReader::~InputReader()
{
    if (controller)
        SDL_GameControllerClose(controller);
}

// Takes the first device that opens and keeps it until it is removed. Without SDL's game
// controller subsystem it does nothing, so it can be called again later.
void InputReader::OpenFirstController()
{
    if (controller || !SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i))
            continue;
        controller = SDL_GameControllerOpen(i);
        if (controller) {
            // Later events name the device by this instance ID, not by the index i, which can
            // shift as devices come and go.
            controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
            return;
        }
    }
}

// A size of zero or less keeps the last good one, so touch positions do not all collapse to 0.
void InputReader::SetWindowSize(int w, int h)
{
    if (w > 0)
        width = w;
    if (h > 0)
        height = h;
}

// A tap within one frame runs through here twice: frame 1 shows it Pressed, the next call makes it
// Released for frame 2, and the call after that erases it.
void InputReader::BeginFrame()
{
    for (auto it = fingers.begin(); it != fingers.end();) {
        Finger& f = it->second;
        if (f.State == TouchLocationState::Released) {
            it = fingers.erase(it);
            continue;
        }
        f.PreviousState = f.State;
        f.PreviousPosition = f.Position;
        f.Existed = true;
        f.State = f.ReleasePending ? TouchLocationState::Released : TouchLocationState::Moved;
        f.ReleasePending = false;
        ++it;
    }
    // Worked out before both flags are cleared below; it holds for one frame, that of the delayed
    // release.
    mouse.LeftCancelled = leftReleasePending && leftCancelPending;
    if (leftReleasePending)
        mouse.LeftButton = ButtonState::Released;
    leftCancelPending = false;
    if (rightReleasePending)
        mouse.RightButton = ButtonState::Released;
    leftPressedThisFrame = leftReleasePending = false;
    rightPressedThisFrame = rightReleasePending = false;
    for (Keys k : keyReleasesPending)
        keyboard.SetKey(k, false);
    keyReleasesPending.clear();
    keysPressedThisFrame.clear();
    if (backReleasePending)
        backDown = false;
    backPressedThisFrame = backReleasePending = false;
    text.clear();
}

bool InputReader::Handle(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_FINGERDOWN: {
        // Each press gets a new Id, because SDL may use its finger ID again for a later touch.
        Finger f{.Id = nextTouchId++,
                 .State = TouchLocationState::Pressed,
                 .Position = {e.tfinger.x * width, e.tfinger.y * height},
                 .Existed = false,
                 .PreviousState = TouchLocationState::Invalid,
                 .PreviousPosition = {},
                 .ReleasePending = false};
        if (nextTouchId == 0x7fffffff)
            nextTouchId = 1; // that id is the mouse's
        fingers[e.tfinger.fingerId] = f;
        return true;
    }
    case SDL_FINGERMOTION: {
        auto it = fingers.find(e.tfinger.fingerId);
        if (it != fingers.end())
            it->second.Position = {e.tfinger.x * width, e.tfinger.y * height};
        return true;
    }
    case SDL_FINGERUP: {
        auto it = fingers.find(e.tfinger.fingerId);
        if (it == fingers.end())
            return true;
        it->second.Position = {e.tfinger.x * width, e.tfinger.y * height};
        Release(it->second);
        return true;
    }
    case SDL_WINDOWEVENT:
        // Touches and buttons held when the window loses the focus never see their own
        // release: end them here. The host still handles the focus change.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            ReleaseAll();
        return false;
    case SDL_MOUSEMOTION:
        // SDL can make mouse events out of touches; these are skipped, or one finger would count
        // as touch and mouse.
        if (e.motion.which == SDL_TOUCH_MOUSEID)
            return true;
        mouse.X = e.motion.x;
        mouse.Y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID)
            return true;
        mouse.X = e.button.x;
        mouse.Y = e.button.y;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        // Down and up in one frame leave the button Pressed with the release pending; a further
        // down cancels that release, so down, up, down ends as held.
        auto apply = [down](ButtonState& button, bool& pressedThisFrame, bool& releasePending) {
            if (down) {
                button = ButtonState::Pressed;
                pressedThisFrame = true;
                releasePending = false;
            } else if (pressedThisFrame) {
                releasePending = true;
            } else {
                button = ButtonState::Released;
            }
        };
        if (e.button.button == SDL_BUTTON_LEFT) {
            apply(mouse.LeftButton, leftPressedThisFrame, leftReleasePending);
            if (down)
                mouse.LeftCancelled = leftCancelPending = false;
        }
        if (e.button.button == SDL_BUTTON_RIGHT)
            apply(mouse.RightButton, rightPressedThisFrame, rightReleasePending);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID)
            return true;
        // A flipped wheel reports the opposite sign; turning it back keeps up positive. Two
        // notches up add 240.
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        mouse.ScrollWheelValue += notches * 120;
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // Letters and digits follow the layout (what the key is labelled), the rest its position.
        SDL_Keycode sym = e.key.keysym.sym;
        // Relies on A to Z and D0 to D9 being consecutive in Keys: SDLK_c is SDLK_a + 2 and so
        // gives Keys::C.
        Keys key =
            sym >= SDLK_a && sym <= SDLK_z   ? static_cast<Keys>(static_cast<int>(Keys::A) + (sym - SDLK_a))
            : sym >= SDLK_0 && sym <= SDLK_9 ? static_cast<Keys>(static_cast<int>(Keys::D0) + (sym - SDLK_0))
                                             : KeyFromScancode(e.key.keysym.scancode);
        if (key == Keys::None)
            return true;
        // Key repeats also arrive as SDL_KEYDOWN, so a release in the same frame as a repeat is
        // held back one frame too.
        if (e.type == SDL_KEYDOWN) {
            keyboard.SetKey(key, true);
            keysPressedThisFrame.insert(key);
            keyReleasesPending.erase(key);
        } else if (keysPressedThisFrame.count(key)) {
            keyReleasesPending.insert(key);
        } else {
            keyboard.SetKey(key, false);
        }
        return true;
    }
    case SDL_TEXTINPUT:
        text += e.text.text;
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        OpenFirstController();
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        // The pointer must be null before the reopening, which returns at once while a controller
        // is set. The back button is let go here since the device can no longer send its release.
        if (controller && e.cdevice.which == controllerId) {
            SDL_GameControllerClose(controller);
            controller = nullptr;
            controllerId = -1;
            backDown = false;
            OpenFirstController();
        }
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (!controller || e.cbutton.which != controllerId || e.cbutton.button != SDL_CONTROLLER_BUTTON_BACK)
            return true;
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            backDown = true;
            backPressedThisFrame = true;
            backReleasePending = false;
        } else if (backPressedThisFrame) {
            backReleasePending = true;
        } else {
            backDown = false;
        }
        return true;
    default:
        return false;
    }
}

// Ends a touch at once if it was reported before, else leaves it Pressed until the next
// BeginFrame. A second release changes nothing.
void InputReader::Release(Finger& f)
{
    if (f.State == TouchLocationState::Released)
        return;
    if (f.State == TouchLocationState::Pressed && !f.Existed)
        f.ReleasePending = true;
    else
        f.State = TouchLocationState::Released;
}

void InputReader::ReleaseAll()
{
    for (auto& [id, f] : fingers) {
        if (f.State == TouchLocationState::Released || f.ReleasePending)
            continue; // lifted before the focus went
        Release(f);
        // Set even when the release is pending; Snapshot passes it on only once the state is
        // Released.
        f.Cancelled = true;
    }
    // True when this call ended the press; the release may then be due next frame.
    auto release = [](ButtonState& button, bool pressedThisFrame, bool& releasePending) {
        if (button != ButtonState::Pressed || releasePending)
            return false;
        if (pressedThisFrame)
            releasePending = true;
        else
            button = ButtonState::Released;
        return true;
    };
    // The cancel mark must show up with the release: next frame if that is pending, now if not.
    if (release(mouse.LeftButton, leftPressedThisFrame, leftReleasePending)) {
        if (leftReleasePending)
            leftCancelPending = true;
        else
            mouse.LeftCancelled = true;
    }
    release(mouse.RightButton, rightPressedThisFrame, rightReleasePending);
}

// Changes nothing, so calling it again before the next event or BeginFrame gives the same result.
// Touches come in the order of SDL's finger IDs, not of their presses.
InputSnapshot InputReader::Snapshot() const
{
    InputSnapshot s;
    for (const auto& [sdlId, f] : fingers) {
        TouchLocation t;
        t.Id = f.Id;
        t.State = f.State;
        t.Position = f.Position;
        t.HasPrevious = f.Existed;
        t.PreviousState = f.Existed ? f.PreviousState : TouchLocationState::Invalid;
        t.PreviousPosition = f.Existed ? f.PreviousPosition : Vector2();
        t.Cancelled = f.Cancelled && f.State == TouchLocationState::Released;
        s.Touches.push_back(t);
    }
    s.Mouse = mouse;
    s.Keyboard = keyboard;
    s.GamePad.BackDown = backDown;
    s.TextInput = text;
    return s;
}

// Each range counts on Keys and SDL listing the keys in the same order: SDL_SCANCODE_F5 is F1 + 4
// and gives Keys::F5.
Keys InputReader::KeyFromScancode(int scancode)
{
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<Keys>(static_cast<int>(Keys::A) + (scancode - SDL_SCANCODE_A));
    // SDL puts 0 after 9 while Keys has D0 before D1, so 0 needs its own case below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<Keys>(static_cast<int>(Keys::D1) + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return static_cast<Keys>(static_cast<int>(Keys::F1) + (scancode - SDL_SCANCODE_F1));
    switch (scancode) {
    case SDL_SCANCODE_0:
        return Keys::D0;
    case SDL_SCANCODE_ESCAPE:
        return Keys::Escape;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return Keys::Enter;
    case SDL_SCANCODE_SPACE:
        return Keys::Space;
    case SDL_SCANCODE_TAB:
        return Keys::Tab;
    case SDL_SCANCODE_BACKSPACE:
        return Keys::Back;
    case SDL_SCANCODE_DELETE:
        return Keys::Delete;
    case SDL_SCANCODE_INSERT:
        return Keys::Insert;
    case SDL_SCANCODE_LEFT:
        return Keys::Left;
    case SDL_SCANCODE_RIGHT:
        return Keys::Right;
    case SDL_SCANCODE_UP:
        return Keys::Up;
    case SDL_SCANCODE_DOWN:
        return Keys::Down;
    case SDL_SCANCODE_HOME:
        return Keys::Home;
    case SDL_SCANCODE_END:
        return Keys::End;
    case SDL_SCANCODE_PAGEUP:
        return Keys::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
        return Keys::PageDown;
    case SDL_SCANCODE_LSHIFT:
        return Keys::LeftShift;
    case SDL_SCANCODE_RSHIFT:
        return Keys::RightShift;
    case SDL_SCANCODE_LCTRL:
        return Keys::LeftControl;
    case SDL_SCANCODE_RCTRL:
        return Keys::RightControl;
    case SDL_SCANCODE_LALT:
        return Keys::LeftAlt;
    case SDL_SCANCODE_RALT:
        return Keys::RightAlt;
    case SDL_SCANCODE_MINUS:
        return Keys::OemMinus;
    case SDL_SCANCODE_EQUALS:
        return Keys::OemPlus;
    case SDL_SCANCODE_COMMA:
        return Keys::OemComma;
    case SDL_SCANCODE_PERIOD:
        return Keys::OemPeriod;
    default:
        return Keys::None;
    }
}

} // namespace platform
