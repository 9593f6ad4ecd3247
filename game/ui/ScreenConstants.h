#pragma once
#include <array>
#include <atomic>
#include <functional>
#include <string>

#include "platform/system/Math.h"

namespace game::ui {

// Class-level data of the round-end dialog and the board screen, the review
// page, and the two jobs the screens hand to the UI queue.
struct ScreenConstants {
    // Round-end dialog (GameOverDialog): one row per seat.
    static constexpr std::array<platform::Vector2, 4> HAND_POSITIONS{
        {{55, 355}, {55, 432}, {55, 509}, {55, 586}}};
    static constexpr std::array<platform::Vector2, 4> SCORE_POSITIONS{
        {{192, 318}, {192, 395}, {192, 472}, {192, 549}}};
    static constexpr std::array<platform::Vector2, 4> BONUS_POSITIONS{
        {{296, 318}, {296, 395}, {296, 472}, {296, 549}}};
    static constexpr std::array<platform::Vector2, 4> TOTAL_POSITIONS{
        {{396, 318}, {396, 395}, {396, 472}, {396, 549}}};

    // Board screen (GameModelUI), design resolution 1366x768.
    static constexpr platform::Vector2 spinnerShiftVector{813, 541};
    static constexpr platform::Vector2 defaultScreenCenter{683, 324};
    // Design x where the left banner strip ends: a banner placed in it stays left of here,
    // whatever the window's size.
    static constexpr int LEFT_BANNER_STRIP_END = 300;
    // Display scale, logical DPI over 96. 1.0 until the first update, since
    // banner placement divides by it.
    static std::atomic<float> dpi;

    // UI thread: dpi from the window's current display.
    static void UpdateDPI_UIThread();
    static void UpdateDPI_UIThread(float logicalDpi);
    // Queue the display-scale update (every resize of the board screen).
    static void QueueDpiUpdate();
    // The page players review the game on (build setting VELMORA_REVIEW_ADDRESS) and the
    // program that opens it; with no page the menu offers no review. Tests set both.
    static std::string ReviewAddress;
    static std::string ReviewHandler;
    static bool ReviewOffered() { return !ReviewAddress.empty(); }
    // Queue the review launch. `done` runs on the UI (main) thread with
    // whether the page was handed to the desktop's handler.
    static void QueueReviewLaunch(std::function<void(bool launched)> done = {});
};

} // namespace game::ui
