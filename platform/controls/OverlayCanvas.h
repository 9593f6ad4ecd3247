#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/Event.h"
#include "platform/graphics/Texture2D.h"
#include "platform/graphics/GraphicsDevice.h"
#include "platform/input/Input.h"
#include "platform/system/Math.h"
#include "platform/drawing/SpriteBatch.h"

namespace platform {

class OverlayCanvas;

// Text and art for overlay controls. platform/ has no fonts or art of its own; the
// framework implements this with its bitmap fonts and the game's content. Sizes are
// window pixels at scale 1.
class IOverlayText {
public:
    virtual ~IOverlayText() = default;
    // A texture of the content by key; null when there is none (controls then draw flat).
    virtual std::shared_ptr<Texture2D> Image(const std::string&) { return nullptr; }
    virtual Vector2 Measure(const std::string& font, std::string_view text) = 0;
    virtual float LineHeight(const std::string& font) = 0;
    // From a line's top down to the baseline its glyphs stand on.
    virtual float Baseline(const std::string& font) = 0;
    virtual void Draw(SpriteBatch& batch, const std::string& font, std::string_view text, Vector2 position,
                      Color color, float scale) = 0;
};

// A rectangle in fractional window pixels.
struct OverlayRect {
    float X = 0, Y = 0, Width = 0, Height = 0;
    bool Contains(Vector2 p) const { return p.X >= X && p.X < X + Width && p.Y >= Y && p.Y < Y + Height; }
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
};

// One pointer of a frame: a touch, or the left mouse button (Id MOUSE_ID).
struct OverlayPointer {
    static constexpr int MOUSE_ID = -1;
    int Id = 0;
    TouchLocationState State = TouchLocationState::Invalid; // Pressed, Moved or Released
    Vector2 Position;
    bool Cancelled = false; // released by a focus loss: ends the press, acts on nothing
};

// A retained control above the game, in window pixels.
class OverlayControl {
public:
    virtual ~OverlayControl() = default;

    bool Visible = true;

    // The canvas the control is on, none while it is not on one.
    OverlayCanvas* AttachedCanvas() const { return attached; }
    // Raised by the canvas once per attach and once per detach (teardown included).
    virtual void OnLoaded(OverlayCanvas&) {}
    virtual void OnUnloaded() {}
    // The mouse came over the control, or left it (or the control left the canvas).
    virtual void OnPointerEntered() {}
    virtual void OnPointerExited() {}

    // Whether a pointer pressed here belongs to the control rather than the game.
    virtual bool HitTest(Vector2 position) const = 0;
    // A modal control takes all input while it is visible.
    virtual bool IsModal() const { return false; }
    // Drawn with its own Begin/End on the canvas's batch.
    virtual void Draw(OverlayCanvas& canvas, SpriteBatch& batch) = 0;

    // A pointer this control captured (pressed on it, or any while it is modal).
    virtual void OnPointer(const OverlayPointer&) {}
    // Wheel notches times 120 while the mouse is over the control; up is positive.
    virtual void OnWheel(int) {}
    // Keys and typed text; only the topmost modal control receives them.
    virtual void OnKeyboard(const KeyboardState& now, const KeyboardState& previous, const std::string& text)
    {
        (void)now, (void)previous, (void)text;
    }

private:
    friend class OverlayCanvas;
    OverlayCanvas* attached = nullptr;
};

// A filled rectangle.
class OverlayRectangle : public OverlayControl {
public:
    Rectangle Bounds;
    Color Fill = Color::Black();
    bool HitTestVisible = false;

    bool HitTest(Vector2 position) const override { return HitTestVisible && Bounds.Contains(position); }
    void Draw(OverlayCanvas& canvas, SpriteBatch& batch) override;
};

// An image at its own size, placed in its parent's coordinates: the image's
// pixel p lands at Position + RenderTranslate + p * RenderScale, and only the
// part inside SourceClip (image pixels, before the transform) is shown. A
// panel that holds the image passes its own origin and scale on drawing and
// hit-testing. Raises Clicked on a tap released over it.
//
// A fully transparent image takes no press, but a press it took keeps its
// click when a fade brings it to opacity 0 before the release.
class OverlayImage : public OverlayControl {
public:
    std::shared_ptr<Texture2D> Texture;
    std::string Name;
    Vector2 Position;
    Vector2 RenderScale = Vector2::One();
    Vector2 RenderTranslate;
    std::optional<Rectangle> SourceClip;
    float Opacity = 1.0f;
    bool HitTestVisible = true;
    Event<> Clicked;

    // The shown part in window pixels under a parent at origin with scale;
    // empty without a texture.
    OverlayRect ScreenRect(Vector2 origin = Vector2(), float scale = 1.0f) const;
    // Takes a press: on the shown part and not fully transparent.
    bool HitTestAt(Vector2 position, Vector2 origin, float scale) const;
    // Ends the click of a press it took: on the shown part, whatever the opacity.
    bool ReleaseHitsAt(Vector2 position, Vector2 origin, float scale) const;
    void DrawAt(OverlayCanvas& canvas, SpriteBatch& batch, Vector2 origin, float scale);

    bool HitTest(Vector2 position) const override { return HitTestAt(position, Vector2(), 1.0f); }
    void Draw(OverlayCanvas& canvas, SpriteBatch& batch) override { DrawAt(canvas, batch, Vector2(), 1.0f); }
    void OnPointer(const OverlayPointer& pointer) override;

private:
    bool pressedInside = false;
    Vector2 lastOrigin;
    float lastScale = 1.0f;
};

// Something the canvas advances once a frame by the frame's elapsed time.
class OverlayTicker {
public:
    virtual ~OverlayTicker() = default;
    virtual void Advance(TimeSpan elapsed) = 0;
};

// A repeating timer on the main thread, driven by the canvas's frames. The
// owner holds it; destroying or stopping it ends the ticks.
class OverlayTimer {
public:
    OverlayTimer(OverlayCanvas& canvas, TimeSpan interval, std::function<void()> tick);
    ~OverlayTimer();
    OverlayTimer(const OverlayTimer&) = delete;
    OverlayTimer& operator=(const OverlayTimer&) = delete;

    // Starts a full interval from now.
    void Start();
    void Stop();
    bool IsRunning() const;
    TimeSpan Interval() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

// Opacity of one image from From to To over Duration, after BeginTime.
struct OpacityAnimation {
    std::weak_ptr<OverlayImage> Target;
    float From = 0;
    float To = 1;
    TimeSpan BeginTime;
    TimeSpan Duration;
};

// A set of opacity animations run together. Before an animation's begin time
// its target keeps its value; at the end each target holds its To value and
// Completed is raised (a handler may begin another storyboard).
class OverlayStoryboard : public OverlayTicker, public std::enable_shared_from_this<OverlayStoryboard> {
public:
    std::vector<OpacityAnimation> Children;
    Event<> Completed;

    // Starts (again) from the beginning on the canvas's clock.
    void Begin(OverlayCanvas& canvas);
    void Stop();
    bool IsRunning() const { return running; }
    TimeSpan Elapsed() const { return elapsed; }
    void Advance(TimeSpan delta) override;

private:
    bool running = false;
    bool registered = false;
    TimeSpan elapsed;
};

// A line of text.
class OverlayTextBlock : public OverlayControl {
public:
    std::string Text;
    std::string Font;
    Vector2 Position;
    Color Foreground = Color::White();
    float Scale = 1.0f;

    bool HitTest(Vector2) const override { return false; }
    void Draw(OverlayCanvas& canvas, SpriteBatch& batch) override;
};

// The layer of retained controls over the game. The host routes each frame's
// input through ProcessInput before the game's update, so pointers and keys a
// control takes never reach the game, and calls Draw after the game's draw.
class OverlayCanvas {
public:
    OverlayCanvas(GraphicsDevice& device, IOverlayText* text = nullptr);
    ~OverlayCanvas();

    GraphicsDevice& Device() const { return device; }
    IOverlayText* Text() const { return text; }
    void SetText(IOverlayText* value) { text = value; }
    // The window, in window pixels.
    Rectangle Bounds() const;

    // Controls lie in the order added, the last on top.
    void Add(std::shared_ptr<OverlayControl> control);
    bool Remove(const OverlayControl* control);
    bool Contains(const OverlayControl* control) const;
    size_t Count() const { return controls.size(); }
    const std::vector<std::shared_ptr<OverlayControl>>& Controls() const { return controls; }

    // Hands the frame's input to the controls and removes what they took from
    // the game's view: captured touches, a captured mouse button, the wheel over
    // a control, and under a modal control every key (until released) and typed text.
    void ProcessInput(InputSnapshot& input);
    void Draw();
    // Moves the canvas clock on: timers and storyboards (main thread, once a frame).
    void Advance(TimeSpan elapsed);
    // Timers and storyboards register here; they are held weakly.
    void AddTicker(std::weak_ptr<OverlayTicker> ticker);

    // Drawing helpers for controls.
    const Texture2D& WhitePixel();
    void FillRectangle(SpriteBatch& batch, Rectangle area, Color color);

private:
    void Detach(OverlayControl& control);
    OverlayControl* TopmostAt(Vector2 position) const;
    OverlayControl* TopmostModal() const;
    bool Owns(const OverlayControl* control) const;

    GraphicsDevice& device;
    IOverlayText* text;
    SpriteBatch batch;
    std::shared_ptr<Texture2D> whitePixel;
    std::vector<std::shared_ptr<OverlayControl>> controls;
    std::vector<std::weak_ptr<OverlayTicker>> tickers;
    std::weak_ptr<OverlayControl> hoveredControl;

    // Pointer id -> the control that captured it.
    std::map<int, std::weak_ptr<OverlayControl>> captured;
    std::set<int> swallowedTouches; // hidden from the game until released
    bool mouseSwallowed = false;
    bool mouseWasDown = false;
    int lastWheel = 0;
    bool haveWheel = false;
    int wheelConsumed = 0; // subtracted from the game's wheel value
    KeyboardState previousKeyboard;
    std::set<Keys> swallowedKeys;
};

} // namespace platform
