#pragma once
#include <array>
#include <atomic>
#include <functional>

#include "platform/Math.h"

namespace game::ui {

// Class-level data of the game class, the round-end dialog and the board
// screen, and the two jobs those screens hand to the UI queue.
struct ScreenConstants {
    // Game class (VelmoraGame).
    static const char* const DROVEL_APP_KEY;  // build setting
    static const char* const KORVANE_APP_KEY; // build setting
    static constexpr const char* KORVANE_AD_300x250 = "banner_300x250";
    static constexpr const char* KORVANE_AD_160x600 = "banner_160x600";
    static constexpr const char* KORVANE_AD_250x250 = "banner_250x250";
    static constexpr const char* KORVANE_AD_728x90 = "banner_728x90";
    static constexpr int SupportedOrientations = 3; // both landscape orientations
    static constexpr const char* ABTest_VelmoraKorvaneMinimizationTag = "velmora_dynamic_minimization";
    static constexpr const char* ABTest_Key_Ad300 = "Ad300";
    static constexpr const char* ABTest_Key_Ad160 = "Ad160";
    static constexpr const char* ABTest_Key_Ad250 = "Ad250";
    static constexpr const char* ABTest_Key_Ad728 = "Ad728";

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
    // Display scale, logical DPI over 96. 1.0 until the first update, since
    // banner placement divides by it.
    static std::atomic<float> dpi;

    // UI thread: dpi from the window's current display.
    static void UpdateDPI_UIThread();
    static void UpdateDPI_UIThread(float logicalDpi);
    // Queue the display-scale update (every resize of the board screen).
    static void QueueDpiUpdate();
    // Queue the review launch. `done` runs on the UI (main) thread with
    // whether the link was opened; there is no store here, so it is logged
    // and reported as not opened.
    static void QueueReviewLaunch(std::function<void(bool launched)> done = {});
    // "ms-windows-store:Review?PFN=" + the package family name.
    static const char* ReviewLinkPrefix() { return "ms-windows-store:Review?PFN="; }
};

} // namespace game::ui
