/*
 * These tests drive the overlay controls by hand: canvas.Advance is the clock, ProcessInput the
 * mouse, and the result is read back from counters, recorded draws or real pixels. Most canvas
 * tests use a RecordingGraphicsDevice, which keeps a list of draws, while the banner test needs an
 * SdlGraphicsDevice because it checks what stays on the back buffer. The later tests cover image
 * decoding, the null ad kit and the app focus state. UiDispatcher::Main() and AppFocusUtils are
 * shared by the whole process, so the tests that use them clear or restore them.
 */
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/host/AppFocusUtils.h"
#include "platform/images/ImageDecode.h"
#include "platform/kits/KorvaneKit.h"
#include "platform/controls/OverlayCanvas.h"
#include "platform/graphics/RecordingGraphicsDevice.h"
#include "platform/graphics/SdlGraphicsDevice.h"
#include "platform/drawing/SpriteBatch.h"
#include "platform/host/UiDispatcher.h"
#include "support/TestSupport.h"

using namespace platform;

namespace {

// Counts what the canvas tells it.
class LifeProbe : public OverlayControl {
public:
    Rectangle Area{0, 0, 100, 100};
    int loaded = 0, unloaded = 0, entered = 0, exited = 0;
    OverlayCanvas* loadedOn = nullptr;

    bool HitTest(Vector2 p) const override { return Area.Contains(p); }
    void Draw(OverlayCanvas&, SpriteBatch&) override {}
    void OnLoaded(OverlayCanvas& canvas) override
    {
        ++loaded;
        loadedOn = &canvas;
    }
    void OnUnloaded() override { ++unloaded; }
    void OnPointerEntered() override { ++entered; }
    void OnPointerExited() override { ++exited; }
};

InputSnapshot MouseAt(int x, int y)
{
    InputSnapshot in;
    in.Mouse.X = x;
    in.Mouse.Y = y;
    return in;
}

// Makes a one-colour PNG and returns its encoded bytes. The image goes through a file in a
// temporary directory, and the returned vector is filled before the stream and the directory
// object are destroyed.
std::vector<uint8_t> Png(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, a));
    testsupport::TempDir dir;
    const auto path = dir.Path() / "i.png";
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(OverlayLifetime, LoadedAndUnloadedOncePerAttachAndAtTeardown)
{
    RecordingGraphicsDevice device(800, 600);
    auto probe = std::make_shared<LifeProbe>();
    {
        OverlayCanvas canvas(device);
        canvas.Add(probe);
        canvas.Add(probe); // already there: nothing
        EXPECT_EQ(probe->loaded, 1);
        EXPECT_EQ(probe->AttachedCanvas(), &canvas);
        // Remove reports whether it took anything out, so the second call returns false and must
        // not raise a second OnUnloaded.
        EXPECT_TRUE(canvas.Remove(probe.get()));
        EXPECT_FALSE(canvas.Remove(probe.get()));
        EXPECT_EQ(probe->unloaded, 1);
        EXPECT_EQ(probe->AttachedCanvas(), nullptr);
        canvas.Add(probe);
        EXPECT_EQ(probe->loaded, 2);

        // On one canvas at a time.
        OverlayCanvas other(device);
        // The probe is still attached to the first canvas, so this Add is ignored: no OnLoaded
        // comes and the second canvas does not list it.
        other.Add(probe);
        EXPECT_EQ(probe->loaded, 2);
        EXPECT_FALSE(other.Contains(probe.get()));
    }
    // One unload came from Remove and one from the canvas's destruction. The test's own shared_ptr
    // keeps the probe alive past the canvas, so the counts can still be read here.
    EXPECT_EQ(probe->unloaded, 2); // the canvas's teardown
    EXPECT_EQ(probe->AttachedCanvas(), nullptr);
}

TEST(OverlayLifetime, HoverEntersAndLeavesTheTopmostControl)
{
    RecordingGraphicsDevice device(800, 600);
    OverlayCanvas canvas(device);
    auto below = std::make_shared<LifeProbe>();
    auto above = std::make_shared<LifeProbe>();
    // The areas overlap from 50 to 100 on both axes, so (60, 60) hits both controls and only the
    // order of adding decides which one is hovered.
    above->Area = {50, 50, 100, 100};
    canvas.Add(below);
    canvas.Add(above);
    // The expected counts are running totals over all steps so far, not changes per step.
    struct Step {
        int x, y;
        int belowEntered, belowExited, aboveEntered, aboveExited;
    } steps[] = {
        {10, 10, 1, 0, 0, 0}, {20, 20, 1, 0, 0, 0}, // moving within: nothing new
        {60, 60, 1, 1, 1, 0}, // the upper control covers the lower one
        {500, 500, 1, 1, 1, 1},
    };
    for (const auto& s : steps) {
        auto in = MouseAt(s.x, s.y);
        canvas.ProcessInput(in);
        EXPECT_EQ(below->entered, s.belowEntered);
        EXPECT_EQ(below->exited, s.belowExited);
        EXPECT_EQ(above->entered, s.aboveEntered);
        EXPECT_EQ(above->exited, s.aboveExited);
    }
    // The last step left both controls unhovered with one exit each. Moving back to (60, 60)
    // enters the upper control again, so the exit raised by Remove is its second.
    auto in = MouseAt(60, 60);
    canvas.ProcessInput(in);
    canvas.Remove(above.get()); // leaving the canvas ends the hover
    EXPECT_EQ(above->exited, 2);
}

// Checks that drawing and hit testing agree on one screen rectangle, worked out from origin,
// position, translation, scale and source clip.
TEST(OverlayImage, ShowsTheClippedPartThroughItsTransform)
{
    RecordingGraphicsDevice device(800, 600);
    OverlayCanvas canvas(device);
    auto image = std::make_shared<OverlayImage>();
    image->Texture = device.CreateTexture(30, 50, std::vector<uint32_t>(30 * 50, 0xFFFFFFFFu), "frames");
    image->SourceClip = Rectangle{0, 25, 30, 25}; // the lower half
    image->RenderScale = {2, 2};
    image->RenderTranslate = {0, -50};
    image->Position = {10, 20};
    image->Opacity = 0.5f;
    // The clip's offset inside the texture is scaled too, so the clipped part stays where it would
    // be if the whole texture were shown. X is 100 + 10 + 0 + 0 * 2 = 110, and the size is 30 * 2
    // by 25 * 2.
    const OverlayRect r = image->ScreenRect(Vector2(100, 100), 1.0f);
    EXPECT_FLOAT_EQ(r.X, 110);
    EXPECT_FLOAT_EQ(r.Y, 120); // 100 + 20 - 50 + 25 * 2
    EXPECT_FLOAT_EQ(r.Width, 60);
    EXPECT_FLOAT_EQ(r.Height, 50);
    EXPECT_TRUE(image->HitTestAt({111, 121}, {100, 100}, 1.0f));
    // The image covers y from 120 to 170, so 171 lies just below it.
    EXPECT_FALSE(image->HitTestAt({111, 171}, {100, 100}, 1.0f));

    SpriteBatch batch(device);
    image->DrawAt(canvas, batch, {100, 100}, 1.0f);
    ASSERT_EQ(device.Draws().size(), 1u);
    const auto& quad = device.Draws()[0].Quad;
    // The source rectangle stays in unscaled texture pixels; scale and translation show up only in
    // the corners.
    EXPECT_EQ(quad.Source, (Rectangle{0, 25, 30, 25}));
    EXPECT_EQ(quad.Tint, Color::White() * 0.5f);
    EXPECT_FLOAT_EQ(device.Draws()[0].Corners[0].X, 110);
    // Corner 2 is on the bottom edge: 120 + 50 = 170.
    EXPECT_FLOAT_EQ(device.Draws()[0].Corners[2].Y, 170);

    image->Opacity = 0; // a fully faded layer neither draws nor takes taps
    // Drops the draw recorded above, which would otherwise make the check for no draws fail.
    device.Reset();
    image->Draw(canvas, batch);
    EXPECT_TRUE(device.Draws().empty());
    EXPECT_FALSE(image->HitTestAt({111, 121}, {100, 100}, 1.0f));
}

// A press belongs to the image that took it until the button is released, even if the image has
// become fully transparent in between. Only the place of the release then decides whether it
// counts as a click.
TEST(OverlayImage, APressItTookKeepsItsClickThroughAFadeToNothing)
{
    RecordingGraphicsDevice device(800, 600);
    OverlayCanvas canvas(device);
    auto image = std::make_shared<OverlayImage>();
    image->Texture = device.CreateTexture(40, 40, std::vector<uint32_t>(40 * 40, 0xFFFFFFFFu), "frame");
    canvas.Add(image);
    int clicks = 0;
    image->Clicked.Subscribe([&] { ++clicks; });
    auto fade = std::make_shared<OverlayStoryboard>();
    // A child lists its target, start opacity, end opacity, begin time and duration; this one
    // fades from 1 to 0 over 0.5 s without waiting.
    fade->Children = {{image, 1.0f, 0.0f, TimeSpan(), TimeSpan::FromSeconds(0.5)}};
    // Sends one mouse state through the canvas. ProcessInput changes the snapshot it is given: a
    // press that a control takes is no longer Pressed afterwards, which is how the game is kept
    // from reacting to it.
    auto button = [&](int x, int y, bool down) {
        InputSnapshot in = MouseAt(x, y);
        in.Mouse.LeftButton = down ? ButtonState::Pressed : ButtonState::Released;
        canvas.ProcessInput(in);
        return in.Mouse.LeftButton == ButtonState::Pressed; // whether the game still sees it
    };
    struct Case {
        const char* name;
        // The image is 40 pixels wide, so x = 20 is on it and x = 60 is beside it.
        int releaseX;
        int clicks;
    } cases[] = {{"released on it", 20, 1}, {"released beside it", 60, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        // The case before left the image at 0, so the opacity is put back and the same storyboard
        // begun again.
        image->Opacity = 1;
        fade->Begin(canvas);
        // At 0.4 s of a 0.5 s fade the opacity is about 0.2, so the image can still take the
        // press.
        canvas.Advance(TimeSpan::FromSeconds(0.4));
        EXPECT_FALSE(button(20, 20, true));
        canvas.Advance(TimeSpan::FromSeconds(0.2));
        // 0.4 + 0.2 s is past the end of the fade, which must land on exactly 0 and not merely
        // near it.
        ASSERT_EQ(image->Opacity, 0.0f);
        button(c.releaseX, 20, false);
        EXPECT_EQ(clicks, c.clicks);
    }
    // Once faded out it no longer takes a press: the game gets it.
    clicks = 0;
    EXPECT_TRUE(button(20, 20, true));
    button(20, 20, false);
    EXPECT_EQ(clicks, 0);
}

// The timer counts only the time handed to canvas.Advance while it is running, and gives at most
// one tick per Advance.
TEST(OverlayTimer, TicksEachIntervalOnceAndStopsWithItsOwner)
{
    RecordingGraphicsDevice device(800, 600);
    OverlayCanvas canvas(device);
    int ticks = 0;
    // Held by unique_ptr so that the test can destroy the timer while its canvas lives on.
    auto timer = std::make_unique<OverlayTimer>(canvas, TimeSpan::FromSeconds(2), [&] { ++ticks; });
    canvas.Advance(TimeSpan::FromSeconds(5));
    EXPECT_EQ(ticks, 0); // not started
    timer->Start();
    canvas.Advance(TimeSpan::FromSeconds(1.5));
    EXPECT_EQ(ticks, 0);
    // 1.5 + 0.5 s reaches the 2 s interval exactly, which is enough for a tick.
    canvas.Advance(TimeSpan::FromSeconds(0.5));
    EXPECT_EQ(ticks, 1);
    // Nine seconds hold four full intervals, yet only one tick is raised.
    canvas.Advance(TimeSpan::FromSeconds(9)); // a stalled frame does not burst
    EXPECT_EQ(ticks, 2);
    timer->Stop();
    canvas.Advance(TimeSpan::FromSeconds(5));
    EXPECT_EQ(ticks, 2);
    timer->Start();
    // Destroyed while running: the canvas goes on advancing, but the callback must not be called
    // again.
    timer.reset();
    canvas.Advance(TimeSpan::FromSeconds(5));
    EXPECT_EQ(ticks, 2);
}

TEST(OverlayStoryboard, HoldsUntilItsBeginTimeThenFadesAndCompletesOnce)
{
    RecordingGraphicsDevice device(800, 600);
    OverlayCanvas canvas(device);
    auto image = std::make_shared<OverlayImage>();
    image->Opacity = 0.8f;
    auto story = std::make_shared<OverlayStoryboard>();
    story->Children = {{image, 1.0f, 0.0f, TimeSpan::FromSeconds(1), TimeSpan::FromSeconds(1)}};
    int completed = 0;
    story->Completed.Subscribe([&] { ++completed; });
    story->Begin(canvas);
    canvas.Advance(TimeSpan::FromSeconds(0.9));
    // The child starts from 1.0, but until its begin time the image keeps its own 0.8.
    EXPECT_FLOAT_EQ(image->Opacity, 0.8f);
    canvas.Advance(TimeSpan::FromSeconds(0.6));
    // 0.9 + 0.6 = 1.5 s, which is halfway through a fade running from 1 s to 2 s, so the opacity
    // is 0.5.
    EXPECT_NEAR(image->Opacity, 0.5f, 1e-4);
    // Goes far past the end at 2 s: the opacity stops at the end value and Completed is raised
    // once, not again by later advances.
    canvas.Advance(TimeSpan::FromSeconds(3));
    EXPECT_FLOAT_EQ(image->Opacity, 0.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(story->IsRunning());
    canvas.Advance(TimeSpan::FromSeconds(3));
    EXPECT_EQ(completed, 1);
    // Begin again restarts from the start; Stop ends it where it is.
    story->Begin(canvas);
    // A quarter of the way into the second fade. Stop then freezes the opacity there and does not
    // raise Completed, so the count stays at 1.
    canvas.Advance(TimeSpan::FromSeconds(1.25));
    story->Stop();
    const float held = image->Opacity;
    canvas.Advance(TimeSpan::FromSeconds(3));
    EXPECT_FLOAT_EQ(image->Opacity, held);
    EXPECT_EQ(completed, 1);
}

// The own image banner over a still board, as the banner control sets it up:
// two layers of a two-frame image whose storyboards hold 4.5 s, then fade
// 0.5 s and hand over to each other. While it holds no frame is drawn; each
// fade frame is drawn, but only where the banner is: a mark on the back
// buffer away from it survives the whole cycle.
TEST(OverlayStoryboard, ACrossFadingBannerRedrawsOnlyItselfAndNothingWhileItHolds)
{
    SdlGraphicsDevice device(320, 200);
    // With this on, a frame equal to the one before is not counted in PresentedFrames, and the
    // counts below rely on that.
    device.SkipUnchangedFrames(true);
    OverlayCanvas canvas(device);
    SpriteBatch board(device);
    std::vector<uint32_t> boardPixels(64 * 48);
    for (size_t i = 0; i < boardPixels.size(); ++i)
        boardPixels[i] = Color(static_cast<uint8_t>(i * 7), 60, static_cast<uint8_t>(i / 5)).PackedValue();
    auto boardTexture = device.CreateTexture(64, 48, boardPixels, "board");
    const uint32_t upper = Color(220, 90, 30).PackedValue(), lower = Color(20, 110, 170).PackedValue();
    std::vector<uint32_t> bannerPixels(60 * 80, upper);
    // The first 60 * 40 pixels are the upper frame and the rest the lower one, matching the two
    // source clips below.
    std::fill(bannerPixels.begin() + 60 * 40, bannerPixels.end(), lower);
    auto bannerTexture = device.CreateTexture(60, 80, bannerPixels, "banner");

    auto top = std::make_shared<OverlayImage>();
    auto bottom = std::make_shared<OverlayImage>();
    // The bottom layer is added first so that the top one lies over it.
    for (auto& layer : {bottom, top}) {
        layer->Texture = bannerTexture;
        layer->Position = {200, 100};
        canvas.Add(layer);
    }
    top->SourceClip = Rectangle{0, 0, 60, 40};
    bottom->SourceClip = Rectangle{0, 40, 60, 40};
    // Cancels the clip's offset: 100 - 40 + 40 = 100, so both layers cover the same 60 by 40 area
    // at (200, 100).
    bottom->RenderTranslate = {0, -40};
    bottom->Opacity = 0;
    const TimeSpan hold = TimeSpan::FromSeconds(4.5), fade = TimeSpan::FromSeconds(0.5);
    auto topStory = std::make_shared<OverlayStoryboard>();
    auto bottomStory = std::make_shared<OverlayStoryboard>();
    topStory->Children = {{top, 1, 0, hold, fade}, {bottom, 0, 1, hold, fade}};
    bottomStory->Children = {{bottom, 1, 0, hold, fade}, {top, 0, 1, hold, fade}};
    // Each story starts the other when it completes, which makes the cycle endless. The lambdas
    // capture by reference, so the two stories do not keep each other alive.
    topStory->Completed.Subscribe([&] { bottomStory->Begin(canvas); });
    bottomStory->Completed.Subscribe([&] { topStory->Begin(canvas); });
    topStory->Begin(canvas);

    const TimeSpan step = TimeSpan::FromMilliseconds(16);
    TimeSpan now;
    // One whole game frame: time moves on, then the board and the overlay are drawn in full. It is
    // up to the device to find out what has really changed.
    auto frame = [&] {
        canvas.Advance(step);
        now = TimeSpan(now.Ticks() + step.Ticks());
        device.Clear(Color::Black());
        board.Begin();
        board.Draw(*boardTexture, Rectangle{0, 0, 320, 200}, std::nullopt, Color::White());
        board.End();
        canvas.Draw();
        device.Present();
    };
    // Fills the back buffer once before the mark goes on it; this first frame is also left out of
    // the counts below.
    frame();
    // The mark is painted straight through SDL, behind the device's back, so a redraw of that spot
    // would wipe it out. Blending is off so that the exact colour is written.
    SDL_SetRenderDrawBlendMode(device.Renderer(), SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(device.Renderer(), 255, 0, 255, 255);
    const SDL_Rect mark{20, 20, 1, 1};
    SDL_RenderFillRect(device.Renderer(), &mark);
    auto markKept = [&] { return device.ReadPixel(20, 20) == 0xFFFF00FFu; };
    // Forces the alpha byte to opaque so that only the colour is compared. The point (230, 120) is
    // inside the banner.
    auto bannerPixel = [&] { return device.ReadPixel(230, 120) | 0xFF000000u; };
    EXPECT_EQ(bannerPixel(), upper);

    // Frames until the given time on the clock; how many of them were drawn.
    auto framesUntil = [&](double seconds) {
        const long before = device.PresentedFrames();
        while (now.Ticks() < TimeSpan::FromSeconds(seconds).Ticks())
            frame();
        return device.PresentedFrames() - before;
    };
    // The fade starts at 4.5 s. With 16 ms steps the loop stops at 4.464 s, safely inside the
    // hold.
    EXPECT_EQ(framesUntil(4.45), 0) << "the upper frame holds";
    // A fade of 0.5 s spans about 31 steps of 16 ms, so at least 10 drawn frames is a loose lower
    // bound.
    EXPECT_GE(framesUntil(5.05), 10) << "the first fade";
    EXPECT_EQ(bannerPixel(), lower);
    // The second story begins when the first completes, at about 5.0 s, so its hold lasts until
    // about 9.5 s.
    EXPECT_EQ(framesUntil(9.45), 0) << "the lower frame holds";
    EXPECT_GE(framesUntil(10.05), 10) << "the fade back";
    EXPECT_EQ(bannerPixel(), upper);
    EXPECT_TRUE(markKept()) << "a fade frame drew the whole window again";
}

TEST(ImageDecode, DecodesPremultipliedPixels)
{
    const auto bytes = Png(4, 3, 200, 100, 50, 128);
    const DecodedImage image = DecodeImage(bytes);
    EXPECT_EQ(image.Width, 4);
    EXPECT_EQ(image.Height, 3);
    ASSERT_EQ(image.Pixels.size(), 12u);
    // Each colour is multiplied by alpha / 255: 200 * 128 / 255 is about 100, 100 gives 50 and 50
    // gives 25. Alpha itself stays 128.
    EXPECT_EQ(image.Pixels[0], Color(100, 50, 25, 128).PackedValue());
}

TEST(ImageDecode, RefusesGarbageAndOversizedImagesCleanly)
{
    auto big = Png(8, 8, 1, 2, 3, 255);
    // The same PNG claiming 5000 pixels a side in its header.
    auto claimsHuge = big;
    // The width follows the 8-byte signature, the chunk length and the chunk type, so it sits at
    // bytes 16 to 19, high byte first: 0x1388 is 5000.
    claimsHuge[16] = 0, claimsHuge[17] = 0, claimsHuge[18] = 0x13, claimsHuge[19] = 0x88;
    auto truncated = big;
    // Signature and header chunk take 33 bytes, so the cut falls inside the chunk after them.
    truncated.resize(40);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // The limits are the largest byte count, then the largest side in pixels. Each cap case
        // breaks just one of them, by a single byte or a single pixel.
        ImageDecodeLimits limits;
    } cases[] = {
        {"empty", {}, {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, {}},
        {"claims 5000 px", claimsHuge, {}},
        {"truncated", truncated, {}},
        {"over the byte cap", big, {big.size() - 1, 4096}},
        {"over the side cap", big, {5 * 1024 * 1024, 7}},
        {"jpeg without a frame", {0xFF, 0xD8, 0xFF, 0xD9, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(DecodeImage(c.bytes, c.limits), ImageDecodeError);
    }
    // Both limits are inclusive: an image of exactly the allowed byte count and side still
    // decodes.
    EXPECT_NO_THROW(DecodeImage(big, ImageDecodeLimits{big.size(), 8}));
}

TEST(NullKorvaneKit, ReportsThroughTheUiQueueAndNeverFills)
{
    // Drops work queued by earlier tests, which the Drain below would otherwise run.
    UiDispatcher::Main().Clear();
    NullKorvaneKit kit;
    std::vector<KorvaneStatus> statuses;
    kit.SubscribeStatus([&](const KorvaneStatus& s) { statuses.push_back(s); });
    kit.Initialize({});
    // The success flag is set as soon as Initialize returns, while the status callback waits for
    // the queue.
    EXPECT_TRUE(kit.HasInitializationFinishedSuccessfully());
    EXPECT_TRUE(statuses.empty());
    auto banner = kit.CreateBannerControl();
    int requests = 0;
    std::vector<int32_t> errors;
    banner->AdRequestEvent.Subscribe([&](const KorvaneEventArg*) { ++requests; });
    banner->AdErrorEvent.Subscribe([&](const KorvaneBannerErrorEventArg* e) { errors.push_back(e->ErrorCode); });
    banner->SetupAd("unit", 300, 250, false);
    EXPECT_TRUE(errors.empty()); // never on the caller's stack
    // One drain delivers the status, the ad request and the no-fill error.
    UiDispatcher::Main().Drain();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(statuses[0].IsInitialized);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(errors, std::vector<int32_t>{NullKorvaneKit::NO_FILL});

    // A banner dropped before the queue runs raises nothing.
    banner->SetupAd("unit", 300, 250, false);
    banner.reset();
    UiDispatcher::Main().Drain();
    EXPECT_EQ(errors.size(), 1u);
}

// The callback is raised when the combined state, focused and not minimised, changes in either
// direction. Focus gained while minimised leaves it false and raises nothing.
TEST(AppFocusUtils, FocusedMeansWindowFocusAndNotMinimised)
{
    int changes = 0;
    // The first step expects no change, so the app must count as focused when the test starts.
    const int id = AppFocusUtils::SubscribeActivated([&] { ++changes; });
    struct Step {
        bool focus, minimised, expected;
        int changes;
    } steps[] = {
        {true, false, true, 0}, {false, false, false, 1}, {true, true, false, 1},
        {true, false, true, 2}, {true, false, true, 2},
    };
    for (const auto& s : steps) {
        AppFocusUtils::SetWindowState(s.focus, s.minimised);
        EXPECT_EQ(AppFocusUtils::IsAppInFocus(), s.expected);
        EXPECT_EQ(changes, s.changes);
    }
    // The callback refers to a local counter, so it has to be removed before the test returns. The
    // next line puts the shared state back to focused.
    AppFocusUtils::UnsubscribeActivated(id);
    AppFocusUtils::SetWindowState(true, false);
}
