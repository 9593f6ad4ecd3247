#pragma once
#include <cstdint>
#include <map>
#include <set>

#include "platform/input/Input.h"

union SDL_Event;
struct _SDL_GameController;

namespace platform {

// Turns SDL events into the per-frame input snapshot. A press and release
// that fall into one frame are reported over two frames, so a quick tap or
// click is never lost.
class InputReader {
public:
    InputReader();
    ~InputReader();
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Call once per frame before handing events in.
    void BeginFrame();
    // Window size in pixels, for the normalised touch positions.
    void SetWindowSize(int width, int height);
    // True when the event was an input event. A focus loss (not an input event) also
    // ends every touch and held mouse button, as cancelled (see ReleaseAll).
    bool Handle(const SDL_Event& event);
    // Ends every touch and held mouse button: each is reported released, the
    // touches and the left button as cancelled (TouchLocation::Cancelled,
    // MouseState::LeftCancelled) since the player never let go of them. What
    // was already let go keeps its own release.
    void ReleaseAll();
    // This frame's snapshot.
    InputSnapshot Snapshot() const;

    // SDL scancode (as an int) to our key; None when we have no such key.
    static Keys KeyFromScancode(int scancode);
    // Opens the first gamepad when none is open and SDL's game controllers
    // are started (made before them, the reader opens none).
    void OpenFirstController();

private:
    struct Finger {
        int Id;
        TouchLocationState State;
        Vector2 Position;
        bool Existed; // was reported last frame
        TouchLocationState PreviousState;
        Vector2 PreviousPosition;
        bool ReleasePending; // went up in the frame it went down
        bool Cancelled = false;
    };

    void Release(Finger& f);

    std::map<int64_t, Finger> fingers;
    int nextTouchId = 1;
    int width = 1;
    int height = 1;
    MouseState mouse;
    bool leftPressedThisFrame = false, leftReleasePending = false, leftCancelPending = false;
    bool rightPressedThisFrame = false, rightReleasePending = false;
    KeyboardState keyboard;
    std::set<Keys> keysPressedThisFrame;
    std::set<Keys> keyReleasesPending;
    _SDL_GameController* controller = nullptr;
    int32_t controllerId = -1;
    bool backDown = false;
    bool backPressedThisFrame = false, backReleasePending = false;
    std::string text;
};

} // namespace platform
