#pragma once
#include <functional>

namespace platform {

// Whether the game's window counts as in use: it has the keyboard focus and
// is not minimised. The host reports window changes (main thread); anyone may ask.
class AppFocusUtils {
public:
    static bool IsAppInFocus();

    // Host side: the window's state now. Raises the activation handlers
    // when the answer of IsAppInFocus changes.
    static void SetWindowState(bool hasFocus, bool minimised);
    static void SetFocused(bool hasFocus);
    static void SetMinimised(bool minimised);

    // Main-thread handlers of activation changes; the id removes one.
    static int SubscribeActivated(std::function<void()> handler);
    static void UnsubscribeActivated(int id);
    static int ActivatedSubscriberCount();
};

} // namespace platform
