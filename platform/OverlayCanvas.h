#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"
#include "platform/GraphicsDevice.h"
#include "platform/Input.h"
#include "platform/Math.h"
#include "platform/SpriteBatch.h"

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
    virtual void Draw(SpriteBatch& batch, const std::string& font, std::string_view text, Vector2 position,
                      Color color, float scale) = 0;
};

// One pointer of a frame: a touch, or the left mouse button (Id MOUSE_ID).
struct OverlayPointer {
    static constexpr int MOUSE_ID = -1;
    int Id = 0;
    TouchLocationState State = TouchLocationState::Invalid; // Pressed, Moved or Released
    Vector2 Position;
};

// A retained control above the game, in window pixels.
class OverlayControl {
public:
    virtual ~OverlayControl() = default;

    bool Visible = true;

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

// An image with opacity and an optional clip; raises Clicked on a tap.
class OverlayImage : public OverlayControl {
public:
    std::shared_ptr<Texture2D> Texture;
    Rectangle Bounds;
    float Opacity = 1.0f;
    std::optional<Rectangle> Clip; // window pixels
    bool HitTestVisible = true;
    Event<> Clicked;

    bool HitTest(Vector2 position) const override;
    void Draw(OverlayCanvas& canvas, SpriteBatch& batch) override;
    void OnPointer(const OverlayPointer& pointer) override;

private:
    bool pressedInside = false;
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

    // Drawing helpers for controls.
    const Texture2D& WhitePixel();
    void FillRectangle(SpriteBatch& batch, Rectangle area, Color color);

private:
    OverlayControl* TopmostAt(Vector2 position) const;
    OverlayControl* TopmostModal() const;
    bool Owns(const OverlayControl* control) const;

    GraphicsDevice& device;
    IOverlayText* text;
    SpriteBatch batch;
    std::shared_ptr<Texture2D> whitePixel;
    std::vector<std::shared_ptr<OverlayControl>> controls;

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
