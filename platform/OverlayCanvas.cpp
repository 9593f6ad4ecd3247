/*
 * Keeps a stack of controls over the game, draws them from the bottom up and splits a frame's
 * input between them and the game. ProcessInput turns touches and the left button into pointers,
 * lets a press be captured by the topmost control hit or by a visible modal one, and sends that
 * pointer's later events to the same control. It edits the snapshot in place, so it has to run
 * before the game reads it. Captures and hidden input last across frames, because a press and its
 * release arrive in different ones.
 */
#include "platform/OverlayCanvas.h"

#include <algorithm>

namespace platform {

// --- simple controls --------------------------------------------------------

void OverlayRectangle::Draw(OverlayCanvas& canvas, SpriteBatch& batch)
{
    batch.Begin();
    canvas.FillRectangle(batch, Bounds, Fill);
    batch.End();
}

bool OverlayImage::HitTest(Vector2 position) const
{
    if (!HitTestVisible || !Bounds.Contains(position))
        return false;
    return !Clip || Clip->Contains(position);
}

void OverlayImage::Draw(OverlayCanvas& canvas, SpriteBatch& batch)
{
    if (!Texture || Opacity <= 0)
        return;
    Rectangle oldScissor = canvas.Device().ScissorRectangle();
    RasterizerState raster;
    if (Clip) {
        canvas.Device().SetScissorRectangle(*Clip);
        raster.ScissorTestEnable = true;
    }
    batch.Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, raster, Matrix::Identity());
    batch.Draw(*Texture, Bounds, std::nullopt, Color::White() * std::clamp(Opacity, 0.0f, 1.0f));
    batch.End();
    // Put back only after End, so the whole batch is drawn under the clip and later drawing finds
    // the scissor it had.
    if (Clip)
        canvas.Device().SetScissorRectangle(oldScissor);
}

// A click needs both ends on the image: the canvas hit-tests the press, and the release is tested
// here. Moves are ignored, so dragging off and back still clicks.
void OverlayImage::OnPointer(const OverlayPointer& pointer)
{
    if (pointer.State == TouchLocationState::Pressed)
        pressedInside = true;
    else if (pointer.State == TouchLocationState::Released) {
        bool click = pressedInside && HitTest(pointer.Position);
        pressedInside = false;
        if (click)
            Clicked.Raise();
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

OverlayCanvas::~OverlayCanvas() = default;

Rectangle OverlayCanvas::Bounds() const
{
    return {0, 0, device.BackBufferWidth(), device.BackBufferHeight()};
}

// Null and a control already present are ignored; adding one again does not bring it to the top.
void OverlayCanvas::Add(std::shared_ptr<OverlayControl> control)
{
    if (!control || Contains(control.get()))
        return;
    controls.push_back(std::move(control));
}

bool OverlayCanvas::Remove(const OverlayControl* control)
{
    auto it =
        std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.get() == control; });
    if (it == controls.end())
        return false;
    controls.erase(it);
    return true;
}

bool OverlayCanvas::Contains(const OverlayControl* control) const
{
    return Owns(control);
}

// Compares addresses without reading through the pointer, so it can be asked about a control that
// is already gone.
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
    // Finds the owner of a raw pointer, to keep the control alive during its callback; null when
    // an earlier callback removed it.
    auto shared = [this](OverlayControl* c) -> std::shared_ptr<OverlayControl> {
        for (auto& s : controls)
            if (s.get() == c)
                return s;
        return nullptr;
    };

    std::vector<OverlayPointer> pointers;
    for (const auto& t : input.Touches)
        pointers.push_back({t.Id, t.State, t.Position});
    const bool mouseDown = input.Mouse.LeftButton == ButtonState::Pressed;
    const Vector2 mouse(static_cast<float>(input.Mouse.X), static_cast<float>(input.Mouse.Y));
    // The snapshot tells only whether the button is down, so press and release come from comparing
    // with the last frame.
    if (mouseDown && !mouseWasDown)
        pointers.push_back({OverlayPointer::MOUSE_ID, TouchLocationState::Pressed, mouse});
    else if (mouseDown)
        pointers.push_back({OverlayPointer::MOUSE_ID, TouchLocationState::Moved, mouse});
    else if (mouseWasDown)
        pointers.push_back({OverlayPointer::MOUSE_ID, TouchLocationState::Released, mouse});
    mouseWasDown = mouseDown;

    OverlayControl* modal = TopmostModal();
    std::set<int> hiddenTouches;
    bool hideMouse = false;
    for (const auto& p : pointers) {
        if (p.State == TouchLocationState::Pressed) {
            // Under a modal control the position does not matter: a press outside it is taken too.
            OverlayControl* target = modal ? modal : TopmostAt(p.Position);
            if (target) {
                captured[p.Id] = shared(target);
                if (p.Id == OverlayPointer::MOUSE_ID)
                    mouseSwallowed = true;
                else
                    swallowedTouches.insert(p.Id);
            }
        }
        if (p.Id == OverlayPointer::MOUSE_ID) {
            // Read before a release resets it, so the frame of the release counts as taken as
            // well.
            hideMouse = mouseSwallowed;
            if (p.State == TouchLocationState::Released)
                mouseSwallowed = false;
        } else if (swallowedTouches.count(p.Id)) {
            hiddenTouches.insert(p.Id);
            if (p.State == TouchLocationState::Released)
                swallowedTouches.erase(p.Id);
        }
        // A pointer pressed on the game has no entry, so dragging it over a control leaves it with
        // the game.
        auto it = captured.find(p.Id);
        if (it == captured.end())
            continue;
        auto control = it->second.lock();
        if (p.State == TouchLocationState::Released)
            captured.erase(it);
        if (control && Owns(control.get()))
            control->OnPointer(p);
    }

    const int wheel = input.Mouse.ScrollWheelValue;
    // The wheel value is a running total; the first frame only sets the base.
    const int delta = haveWheel ? wheel - lastWheel : 0;
    lastWheel = wheel;
    haveWheel = true;
    if (delta != 0) {
        OverlayControl* target = TopmostModal();
        if (!target)
            target = TopmostAt(mouse);
        if (target) {
            // Summed over the frames, as the wheel value is a total. Turning from 0 to 120 over a
            // control leaves the game at 0; turning on to 240 elsewhere shows it 120.
            wheelConsumed += delta;
            if (auto c = shared(target))
                c->OnWheel(delta);
        }
    }

    const KeyboardState rawKeyboard = input.Keyboard;
    // Asked again, because a pointer or wheel callback may have opened or closed a modal control.
    modal = TopmostModal();
    if (modal) {
        if (auto c = shared(modal))
            c->OnKeyboard(rawKeyboard, previousKeyboard, input.TextInput);
    }
    // Recorded without a modal control too, so a key held while one opens reads as already down,
    // not newly pressed.
    previousKeyboard = rawKeyboard;

    // The game's view of the frame.
    std::erase_if(input.Touches, [&](const TouchLocation& t) { return hiddenTouches.count(t.Id) > 0; });
    if (hideMouse)
        input.Mouse.LeftButton = ButtonState::Released;
    input.Mouse.ScrollWheelValue -= wheelConsumed;
    // The first test covers a modal control that closed itself in OnKeyboard: the key that closed
    // it is still taken, and stays hidden from the game until released.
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

// Made on first use and kept. SdlGraphicsDevice draws a one-texel texture as a plain fill when it
// is not rotated or sheared.
const Texture2D& OverlayCanvas::WhitePixel()
{
    if (!whitePixel)
        whitePixel = device.CreateTexture(1, 1, {0xFFFFFFFFu}, "overlay/white");
    return *whitePixel;
}

void OverlayCanvas::FillRectangle(SpriteBatch& b, Rectangle area, Color color)
{
    if (area.Width <= 0 || area.Height <= 0)
        return;
    b.Draw(WhitePixel(), area, std::nullopt, color);
}

} // namespace platform
