/*
 * Draws a stack of controls over the game and takes from the game's input what they use. Controls
 * are drawn in the order added and hit-tested in reverse, so the latest is on top. ProcessInput
 * passes pointers, wheel and keys to the controls and then edits the snapshot, so it must run
 * before the game reads it. Advance drives timers and storyboards through weak references, which
 * lapse with their owners. Exceptions from loading, unloading and ticking are logged, and the rest
 * carries on.
 */
#include "platform/controls/OverlayCanvas.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/system/Log.h"

namespace platform {

// --- simple controls --------------------------------------------------------

void OverlayRectangle::Draw(OverlayCanvas& canvas, SpriteBatch& batch)
{
    batch.Begin();
    canvas.FillRectangle(batch, Bounds, Fill);
    batch.End();
}

// A clipped part stays where it lies in the whole picture. With origin 0, Position (10, 20), scale
// 2, RenderScale 1 and a 16 by 16 clip at (4, 0), the corner is (20 + 8, 40) and the size 32 by
// 32. Empty without a texture or when the clip misses it.
OverlayRect OverlayImage::ScreenRect(Vector2 origin, float scale) const
{
    if (!Texture)
        return {};
    Rectangle source{0, 0, Texture->Width(), Texture->Height()};
    if (SourceClip)
        source = Rectangle::Intersect(source, *SourceClip);
    if (source.IsEmpty())
        return {};
    const Vector2 s = RenderScale * scale;
    const Vector2 topLeft = origin + (Position + RenderTranslate) * scale +
                            Vector2(static_cast<float>(source.X), static_cast<float>(source.Y)) * s;
    return {topLeft.X, topLeft.Y, source.Width * s.X, source.Height * s.Y};
}

bool OverlayImage::HitTestAt(Vector2 position, Vector2 origin, float scale) const
{
    return Opacity > 0 && ReleaseHitsAt(position, origin, scale);
}

// Leaves out the opacity, so an image that fades away between press and release still gets its
// click.
bool OverlayImage::ReleaseHitsAt(Vector2 position, Vector2 origin, float scale) const
{
    return HitTestVisible && Visible && ScreenRect(origin, scale).Contains(position);
}

void OverlayImage::DrawAt(OverlayCanvas&, SpriteBatch& batch, Vector2 origin, float scale)
{
    // Stored before the early return, because OnPointer is given no origin and tests the release
    // against these.
    lastOrigin = origin;
    lastScale = scale;
    if (!Texture || Opacity <= 0 || !Visible)
        return;
    Rectangle source{0, 0, Texture->Width(), Texture->Height()};
    if (SourceClip)
        source = Rectangle::Intersect(source, *SourceClip);
    if (source.IsEmpty())
        return;
    const OverlayRect dest = ScreenRect(origin, scale);
    batch.Begin();
    batch.Draw(*Texture, Vector2(dest.X, dest.Y), source, Color::White() * std::clamp(Opacity, 0.0f, 1.0f), 0,
               Vector2(), RenderScale * scale, SpriteEffects::None, 0);
    batch.End();
}

void OverlayImage::OnPointer(const OverlayPointer& pointer)
{
    // No position test is needed here: the canvas chose this control for the press. The release
    // must land on the image and not be cancelled to count as a click, and it clears the flag
    // either way.
    if (pointer.State == TouchLocationState::Pressed)
        pressedInside = true;
    else if (pointer.State == TouchLocationState::Released) {
        bool click =
            !pointer.Cancelled && pressedInside && ReleaseHitsAt(pointer.Position, lastOrigin, lastScale);
        pressedInside = false;
        if (click)
            Clicked.Raise();
    }
}

// --- timers and storyboards -------------------------------------------------

struct OverlayTimer::State : OverlayTicker {
    TimeSpan interval;
    TimeSpan sinceTick;
    bool running = false;
    bool registered = false;
    std::function<void()> tick;
    OverlayCanvas* canvas = nullptr;

    void Advance(TimeSpan elapsed) override
    {
        if (!running || interval.Ticks() <= 0)
            return;
        // With an interval of 100 and 90 gathered, a frame of 250 makes 340: one tick, and 40
        // carried over. The check above also keeps a zero interval from the division.
        sinceTick = TimeSpan(sinceTick.Ticks() + elapsed.Ticks());
        if (sinceTick.Ticks() < interval.Ticks())
            return;
        // One tick however long the frame was: a stalled frame does not burst.
        sinceTick = TimeSpan(sinceTick.Ticks() % interval.Ticks());
        auto copy = tick;
        copy();
    }
};

OverlayTimer::OverlayTimer(OverlayCanvas& canvas, TimeSpan interval, std::function<void()> tick)
    : state(std::make_shared<State>())
{
    state->interval = interval;
    state->tick = std::move(tick);
    state->canvas = &canvas;
}

OverlayTimer::~OverlayTimer()
{
    state->running = false;
}

void OverlayTimer::Start()
{
    // Registered once, as a second entry would advance the timer twice a frame. The canvas must
    // still exist at the first Start.
    if (!state->registered) {
        state->canvas->AddTicker(state);
        state->registered = true;
    }
    state->sinceTick = TimeSpan();
    state->running = true;
}

void OverlayTimer::Stop()
{
    state->running = false;
}

bool OverlayTimer::IsRunning() const
{
    return state->running;
}

TimeSpan OverlayTimer::Interval() const
{
    return state->interval;
}

// The storyboard must be owned by a shared_ptr: otherwise the weak pointer is empty and nothing
// advances it. Beginning again while running starts over from zero.
void OverlayStoryboard::Begin(OverlayCanvas& canvas)
{
    if (!registered) {
        canvas.AddTicker(weak_from_this());
        registered = true;
    }
    elapsed = TimeSpan();
    running = true;
}

void OverlayStoryboard::Stop()
{
    running = false;
}

void OverlayStoryboard::Advance(TimeSpan delta)
{
    if (!running)
        return;
    elapsed = TimeSpan(elapsed.Ticks() + delta.Ticks());
    int64_t end = 0;
    // The end is taken before the target is looked up, so a child whose target is gone still
    // counts towards the length. From 0 to 1, beginning at 100 for 200, the opacity at 150 is 50 /
    // 200 = 0.25. A finished child goes on writing its last value until the storyboard ends.
    for (const auto& a : Children) {
        end = std::max(end, a.BeginTime.Ticks() + a.Duration.Ticks());
        if (elapsed.Ticks() < a.BeginTime.Ticks())
            continue;
        auto target = a.Target.lock();
        if (!target)
            continue;
        const int64_t into = elapsed.Ticks() - a.BeginTime.Ticks();
        const float t =
            a.Duration.Ticks() <= 0
                ? 1.0f
                : std::min(1.0f, static_cast<float>(into) / static_cast<float>(a.Duration.Ticks()));
        target->Opacity = a.From + (a.To - a.From) * t;
    }
    // Without children the end is 0, so the first Advance completes it. Running is cleared before
    // the event, so a handler may Begin again.
    if (elapsed.Ticks() >= end) {
        running = false;
        Completed.Raise();
    }
}

void OverlayTextBlock::Draw(OverlayCanvas& canvas, SpriteBatch& batch)
{
    if (!canvas.Text() || Text.empty())
        return;
    batch.Begin();
    canvas.Text()->Draw(batch, Font, Text, Position, Foreground, Scale);
    batch.End();
}

// --- canvas -----------------------------------------------------------------

OverlayCanvas::OverlayCanvas(GraphicsDevice& device, IOverlayText* text)
    : device(device), text(text), batch(device)
{
}

OverlayCanvas::~OverlayCanvas()
{
    // Teardown detaches what is still here, so every Loaded has its Unloaded.
    auto remaining = std::move(controls);
    controls.clear();
    for (auto& c : remaining)
        Detach(*c);
}

// The caller has already taken the control off the list and keeps it alive through these calls.
// Exceptions stop here, since the canvas destructor runs this too.
void OverlayCanvas::Detach(OverlayControl& control)
{
    control.attached = nullptr;
    try {
        if (hoveredControl.lock().get() == &control) {
            hoveredControl.reset();
            control.OnPointerExited();
        }
        control.OnUnloaded();
    } catch (const std::exception& e) {
        Log::Write(std::string("overlay control failed to unload: ") + e.what());
    } catch (...) {
        Log::Write("overlay control failed to unload");
    }
}

Rectangle OverlayCanvas::Bounds() const
{
    return {0, 0, device.BackBufferWidth(), device.BackBufferHeight()};
}

// Null, a duplicate or a control attached to a canvas is ignored. It is listed and attached before
// OnLoaded, so it can already remove itself there; if OnLoaded throws, it stays on the canvas.
void OverlayCanvas::Add(std::shared_ptr<OverlayControl> control)
{
    if (!control || Contains(control.get()) || control->attached)
        return;
    controls.push_back(control);
    control->attached = this;
    try {
        control->OnLoaded(*this);
    } catch (const std::exception& e) {
        Log::Write(std::string("overlay control failed to load: ") + e.what());
    } catch (...) {
        Log::Write("overlay control failed to load");
    }
}

// The pointer is compared, not followed, so one to a control already destroyed just gives false.
bool OverlayCanvas::Remove(const OverlayControl* control)
{
    auto it =
        std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.get() == control; });
    if (it == controls.end())
        return false;
    auto keep = *it; // alive through its Unloaded
    controls.erase(it);
    Detach(*keep);
    return true;
}

bool OverlayCanvas::Contains(const OverlayControl* control) const
{
    return Owns(control);
}

bool OverlayCanvas::Owns(const OverlayControl* control) const
{
    return std::any_of(controls.begin(), controls.end(), [&](const auto& c) { return c.get() == control; });
}

OverlayControl* OverlayCanvas::TopmostAt(Vector2 position) const
{
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if ((*it)->Visible && (*it)->HitTest(position))
            return it->get();
    return nullptr;
}

OverlayControl* OverlayCanvas::TopmostModal() const
{
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if ((*it)->Visible && (*it)->IsModal())
            return it->get();
    return nullptr;
}

void OverlayCanvas::ProcessInput(InputSnapshot& input)
{
    // Finds the owner of a raw pointer by address. Null when a handler has removed the control
    // meanwhile.
    auto shared = [this](OverlayControl* c) -> std::shared_ptr<OverlayControl> {
        for (auto& s : controls)
            if (s.get() == c)
                return s;
        return nullptr;
    };

    std::vector<OverlayPointer> pointers;
    for (const auto& t : input.Touches)
        pointers.push_back({t.Id, t.State, t.Position, t.Cancelled});
    const bool mouseDown = input.Mouse.LeftButton == ButtonState::Pressed;
    const Vector2 mouse(static_cast<float>(input.Mouse.X), static_cast<float>(input.Mouse.Y));
    // The mouse has a state but no events, so press and release come from comparing with the last
    // frame. While held it sends Moved each frame, even when still.
    if (mouseDown && !mouseWasDown)
        pointers.push_back({OverlayPointer::MOUSE_ID, TouchLocationState::Pressed, mouse});
    else if (mouseDown)
        pointers.push_back({OverlayPointer::MOUSE_ID, TouchLocationState::Moved, mouse});
    else if (mouseWasDown)
        pointers.push_back(
            {OverlayPointer::MOUSE_ID, TouchLocationState::Released, mouse, input.Mouse.LeftCancelled});
    mouseWasDown = mouseDown;

    // A visible modal takes each new press wherever it lands. One opened by a handler in the loop
    // below takes presses from the next frame.
    OverlayControl* modal = TopmostModal();
    std::set<int> hiddenTouches;
    bool hideMouse = false;
    for (const auto& p : pointers) {
        if (p.State == TouchLocationState::Pressed) {
            OverlayControl* target = modal ? modal : TopmostAt(p.Position);
            if (target) {
                captured[p.Id] = shared(target);
                if (p.Id == OverlayPointer::MOUSE_ID)
                    mouseSwallowed = true;
                else
                    swallowedTouches.insert(p.Id);
            }
        }
        // A pointer whose press was taken stays hidden from the game until its release, that frame
        // included: the hiding is noted before the mark is cleared.
        if (p.Id == OverlayPointer::MOUSE_ID) {
            hideMouse = mouseSwallowed;
            if (p.State == TouchLocationState::Released)
                mouseSwallowed = false;
        } else if (swallowedTouches.count(p.Id)) {
            hiddenTouches.insert(p.Id);
            if (p.State == TouchLocationState::Released)
                swallowedTouches.erase(p.Id);
        }
        auto it = captured.find(p.Id);
        if (it == captured.end())
            continue;
        auto control = it->second.lock();
        if (p.State == TouchLocationState::Released)
            captured.erase(it);
        // The control that took the press gets the moves and the release even outside its area,
        // unless it has left the canvas.
        if (control && Owns(control.get()))
            control->OnPointer(p);
    }

    // Hover: the topmost control under the mouse hears when it arrives and leaves.
    {
        OverlayControl* over = TopmostAt(mouse);
        auto previous = hoveredControl.lock();
        if (previous.get() != over) {
            // Cleared before the call, so that a control removing itself in OnPointerExited is not
            // told twice.
            hoveredControl.reset();
            if (previous && Owns(previous.get()))
                previous->OnPointerExited();
            if (auto now = shared(over)) {
                hoveredControl = now;
                now->OnPointerEntered();
            }
        }
    }

    // The wheel value is a running total, so the first frame sets the base and gives no delta.
    // What controls use is taken off for good: if they use 120 of 240 the game sees 120, and at
    // 360 it sees 240.
    const int wheel = input.Mouse.ScrollWheelValue;
    const int delta = haveWheel ? wheel - lastWheel : 0;
    lastWheel = wheel;
    haveWheel = true;
    if (delta != 0) {
        OverlayControl* target = TopmostModal();
        if (!target)
            target = TopmostAt(mouse);
        if (target) {
            wheelConsumed += delta;
            if (auto c = shared(target))
                c->OnWheel(delta);
        }
    }

    // Copied before keys are hidden below, so controls compare real key states from frame to
    // frame. The modal is looked up again because pointer handlers may have opened or closed one.
    const KeyboardState rawKeyboard = input.Keyboard;
    modal = TopmostModal();
    if (modal) {
        if (auto c = shared(modal))
            c->OnKeyboard(rawKeyboard, previousKeyboard, input.TextInput);
    }
    previousKeyboard = rawKeyboard;

    // The game's view of the frame.
    std::erase_if(input.Touches, [&](const TouchLocation& t) { return hiddenTouches.count(t.Id) > 0; });
    if (hideMouse)
        input.Mouse.LeftButton = ButtonState::Released;
    input.Mouse.ScrollWheelValue -= wheelConsumed;
    // Both checks count, so the key that closes a modal is swallowed as well. A swallowed key
    // stays hidden until it is let go, even with no modal left.
    if (modal || TopmostModal()) {
        for (int k = 1; k < static_cast<int>(Keys::Count); ++k)
            if (rawKeyboard.IsKeyDown(static_cast<Keys>(k)))
                swallowedKeys.insert(static_cast<Keys>(k));
        input.TextInput.clear();
    }
    for (auto it = swallowedKeys.begin(); it != swallowedKeys.end();) {
        if (rawKeyboard.IsKeyDown(*it)) {
            input.Keyboard.SetKey(*it, false);
            ++it;
        } else {
            it = swallowedKeys.erase(it);
        }
    }
}

void OverlayCanvas::Draw()
{
    auto snapshot = controls; // a control may remove itself while drawing
    for (auto& c : snapshot)
        if (c->Visible)
            c->Draw(*this, batch);
}

void OverlayCanvas::AddTicker(std::weak_ptr<OverlayTicker> ticker)
{
    tickers.push_back(std::move(ticker));
}

// A ticker added during a tick waits for the next frame, and one destroyed by an earlier tick is
// skipped. The locked pointer keeps each alive through its own call.
void OverlayCanvas::Advance(TimeSpan elapsed)
{
    std::erase_if(tickers, [](const auto& t) { return t.expired(); });
    auto snapshot = tickers; // a tick may start or stop others
    for (auto& weak : snapshot) {
        auto t = weak.lock();
        if (!t)
            continue;
        try {
            t->Advance(elapsed);
        } catch (const std::exception& e) {
            Log::Write(std::string("overlay timer failed: ") + e.what());
        } catch (...) {
            Log::Write("overlay timer failed");
        }
    }
}

// Made at first use and kept; stretched and tinted, it fills any rectangle.
const Texture2D& OverlayCanvas::WhitePixel()
{
    if (!whitePixel)
        whitePixel = device.CreateTexture(1, 1, {0xFFFFFFFFu}, "overlay/white");
    return *whitePixel;
}

// Must be called between the batch's Begin and End, as OverlayRectangle does.
void OverlayCanvas::FillRectangle(SpriteBatch& b, Rectangle area, Color color)
{
    if (area.Width <= 0 || area.Height <= 0)
        return;
    b.Draw(WhitePixel(), area, std::nullopt, color);
}

} // namespace platform
