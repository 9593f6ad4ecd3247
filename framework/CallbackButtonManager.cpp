/*
 * Turns touches, mouse position and navigation keys into button callbacks, and draws the buttons
 * with the resulting state. Update handles touches before keys, so the key step works on the list
 * and states that click callbacks leave behind. A touch is tied to a button by its id on press,
 * followed while it moves, and becomes a click on release if it still qualifies. Keyboard focus is
 * an index into the registration list, which is renumbered on each change so that drawing can
 * recognise the focused button.
 */
#include "framework/CallbackButtonManager.h"

#include <algorithm>
#include <cmath>

#include "framework/GraphicsUtil.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSounds.h"

namespace framework {

using platform::Keys;
using platform::TouchLocationState;
using platform::Vector2;

// The button starts in DEFAULT_GROUP, as no group is taken here; DrawButtonsWithGroupID selects by
// GroupID.
GameButtonWithCallback::GameButtonWithCallback(float allowClickIfTouchMovedLessThanThisAmountOfPixels,
                                               Callbacks callbacks, GameButtonState initialState,
                                               Vector2 position, std::string buttonTex, std::string caption,
                                               std::string font, std::optional<platform::Color> captionColor,
                                               bool captionMultiline, std::string sound, float scale,
                                               std::optional<platform::Rectangle> textRectangle,
                                               bool canKeyboardSelectThisButton)
    : GameButton(position, std::move(buttonTex), std::move(caption), std::move(font), captionColor,
                 captionMultiline, std::move(sound), scale, DEFAULT_GROUP, textRectangle),
      CallbackDesc(std::move(callbacks)), State(initialState),
      CanKeyboardSelectThisButton(canKeyboardSelectThisButton),
      AllowClickIfTouchMovedLessThanThisAmountOfPixels(allowClickIfTouchMovedLessThanThisAmountOfPixels)
{
}

void GameButtonWithCallback::OnClick()
{
    // Each callback is optional; invoking an empty std::function would throw, hence the test here
    // and in OnHold and OnHover.
    if (CallbackDesc.OnClickCallback)
        CallbackDesc.OnClickCallback(*this);
}

void GameButtonWithCallback::OnHold()
{
    if (CallbackDesc.OnHoldCallback)
        CallbackDesc.OnHoldCallback(*this);
}

void GameButtonWithCallback::OnHover()
{
    if (CallbackDesc.OnHoverCallback)
        CallbackDesc.OnHoverCallback(*this);
}

void CallbackButtonManager::RegisterButton(std::shared_ptr<GameButtonWithCallback> button)
{
    if (!button)
        return;
    _buttons.push_back(std::move(button));
    RecomputeKeyboardButtonIndexes();
}

void CallbackButtonManager::UnregisterButton(const std::shared_ptr<GameButtonWithCallback>& button)
{
    // Matches by pointer identity; a button that isn't registered leaves the list as it was.
    auto it = std::find(_buttons.begin(), _buttons.end(), button);
    if (it != _buttons.end())
        _buttons.erase(it);
    RecomputeKeyboardButtonIndexes();
}

// Keeps each button's KeyboardOrderIndex equal to its position in _buttons, which DrawButton
// compares with the focus index. Must run after every change to the list.
void CallbackButtonManager::RecomputeKeyboardButtonIndexes()
{
    for (size_t i = 0; i < _buttons.size(); ++i)
        _buttons[i]->KeyboardOrderIndex = int(i);
}

void CallbackButtonManager::Update(QuarloGame& game, bool areKeyboardButtonsEnabled,
                                   const platform::TouchCollection& touches,
                                   const QuarloGameComponent* activeChild, Vector2 gameMouseVec)
{
    UpdateButtonTouches(game, touches, activeChild, gameMouseVec);
    if (areKeyboardButtonsEnabled)
        UpdateKeyboardButtonSelection(game);
}

void CallbackButtonManager::UpdateButtonTouches(QuarloGame& game, const platform::TouchCollection& touches,
                                                const QuarloGameComponent* activeChild, Vector2 mouseVec)
{
    // A callback may unregister buttons: walk a copy of the list.
    auto buttons = _buttons;
    // Of overlapping buttons only the first registered one hovers. OnHover runs on every call
    // while the mouse stays over it, not just on entry, and also while a child is active.
    bool hovered = false;
    for (auto& b : buttons) {
        b->IsMouseHovering = !hovered && b->Contains(mouseVec);
        if (b->IsMouseHovering) {
            hovered = true;
            b->OnHover();
        }
    }
    // Forgetting the touch ids means a touch held when a child becomes active can't click later:
    // its release finds no holder.
    if (touches.empty() || activeChild) {
        for (auto& b : buttons) {
            b->IsSelected = false;
            b->TouchID = GameButtonWithCallback::INVALID_TOUCH_ID;
        }
        return;
    }
    // Shared by all touches of this call, so two fingers released together give one click.
    bool clickedThisFrame = false;
    // Finds the button a touch was pressed on, or null when the press hit no clickable button or
    // the hold was cleared.
    auto holder = [&](int id) -> GameButtonWithCallback* {
        for (auto& b : buttons)
            if (b->TouchID == id)
                return b.get();
        return nullptr;
    };
    for (const auto& touch : touches) {
        switch (touch.State) {
        case TouchLocationState::Pressed:
            for (auto& b : buttons) {
                if (!b->Contains(touch.Position))
                    continue;
                b->AmountPixelsTouchMovedWhileHoldingButton = 0;
                // The first button under the touch ends the search even when it isn't clickable,
                // so it shields overlapping buttons registered after it.
                if (IsClickable(b->State)) {
                    b->IsSelected = true;
                    b->TouchID = touch.Id;
                }
                break;
            }
            break;
        case TouchLocationState::Moved:
            if (auto* b = holder(touch.Id)) {
                if (touch.HasPrevious) {
                    float dx = touch.Position.X - touch.PreviousPosition.X;
                    float dy = touch.Position.Y - touch.PreviousPosition.Y;
                    // Adds up the path length, not the distance from the start: a move by (3, 4)
                    // and back counts as 10, though the finger ends where it began.
                    b->AmountPixelsTouchMovedWhileHoldingButton += std::sqrt(dx * dx + dy * dy);
                }
                // Sliding off deselects the button but keeps its TouchID, so sliding back on
                // selects it again. OnHold runs for each Moved touch inside the button.
                b->IsSelected = b->Contains(touch.Position);
                if (b->IsSelected)
                    b->OnHold();
            }
            break;
        case TouchLocationState::Released:
            if (auto* b = holder(touch.Id)) {
                // The state is read at release, so a button made unclickable during the hold
                // doesn't click. The movement limit is inclusive: with a limit of 10, a path of 10
                // clicks and 11 does not.
                bool click = !touch.Cancelled && b->IsSelected && IsClickable(b->State) &&
                             b->AmountPixelsTouchMovedWhileHoldingButton <=
                                 b->AllowClickIfTouchMovedLessThanThisAmountOfPixels &&
                             !clickedThisFrame;
                // The hold is cleared whether or not it clicks, and before OnClick, so the
                // callback sees a button that is already released.
                b->IsSelected = false;
                b->TouchID = GameButtonWithCallback::INVALID_TOUCH_ID;
                if (click) {
                    clickedThisFrame = true;
                    if (!b->Sound.empty())
                        game.SoundsEngine().PlaySoundEffect(b->Sound);
                    b->OnClick();
                }
            }
            break;
        default:
            break;
        }
    }
}

// Grey and highlighted clickable buttons are stops regardless of CanKeyboardSelectThisButton; only
// the normal state depends on it. The index must lie within _buttons.
bool CallbackButtonManager::IsFocusStop(int index) const
{
    const auto& b = *_buttons[index];
    return b.State == GameButtonState::ClickableGrey || b.State == GameButtonState::ClickableHighlighted ||
           (b.State == GameButtonState::ClickableNormal && b.CanKeyboardSelectThisButton);
}

CallbackButtonManager::KeyInput CallbackButtonManager::ReadKeys(QuarloGame& game)
{
    KeyInput keys;
    keys.Back = game.IsKeyPressed(Keys::Left) || game.IsKeyPressed(Keys::Up);
    keys.Forward = game.IsKeyPressed(Keys::Right) || game.IsKeyPressed(Keys::Down);
    keys.Tab = game.IsKeyPressed(Keys::Tab);
    // Shift is read as held while the other keys must be newly pressed, so a Shift held since
    // earlier frames still reverses a fresh Tab.
    keys.Shift = game.IsKeyDown(Keys::LeftShift) || game.IsKeyDown(Keys::RightShift);
    keys.Select = game.IsKeyPressed(Keys::Space) || game.IsKeyPressed(Keys::Enter);
    return keys;
}

void CallbackButtonManager::UpdateKeyboardButtonSelection(QuarloGame& game)
{
    UpdateKeyboardButtonSelection(ReadKeys(game));
}

void CallbackButtonManager::UpdateKeyboardButtonSelection(const KeyInput& keys)
{
    // A callback may unregister buttons: select through a copy.
    auto buttons = _buttons;
    // Stops are tested on the live list but selection uses the copy. The indexes agree because one
    // call either looks for stops or selects, never both.
    MoveKeyboardFocus(
        _curKeyboardButton, int(buttons.size()), keys, [this](int i) { return IsFocusStop(i); },
        [&buttons](int i) { buttons[i]->OnClick(); });
}

void MoveKeyboardFocus(int& current, int count, const CallbackButtonManager::KeyInput& keys,
                       const std::function<bool(int)>& isStop, const std::function<void(int)>& select)
{
    const int n = count;
    // The key that gives focus does nothing else: Enter without focus moves to the first stop and
    // a second press selects it.
    if (current == -1) {
        if ((keys.Back || keys.Forward || keys.Tab || keys.Select) && n > 0) {
            current = n - 1;
            for (int i = 0; i < n; ++i)
                if (isStop(i)) {
                    current = i;
                    break;
                }
        }
        return;
    }
    // Walks from the focus to the nearest stop in the given direction. A focus past the end is
    // first pulled back: at 5 with 3 buttons it starts from 2, so forward tries 0 first and back
    // tries 1.
    auto step = [&](int direction) {
        // The focus may point past the end after buttons went away.
        int index = std::min(current, n - 1);
        // The n-th step returns to the start, so a sole stop keeps the focus, and without stops
        // current stays unchanged.
        for (int k = 0; k < n; ++k) {
            // Adding n keeps the dividend from going negative, since % keeps its sign: from 0 back
            // with n = 4 gives 3.
            index = (index + direction + n) % n;
            if (isStop(index)) {
                current = index;
                return;
            }
        }
    };
    // One action per call: back beats forward and both beat select. Shift+Tab must be tested
    // before the plain Tab below. The n > 0 checks keep step from dividing by zero.
    if (keys.Back || (keys.Tab && keys.Shift)) {
        if (n > 0)
            step(-1);
    } else if (keys.Forward || keys.Tab) {
        if (n > 0)
            step(+1);
    } else if (keys.Select) {
        // A focus left past the end selects nothing.
        if (current < n)
            select(current);
    }
}

void CallbackButtonManager::DrawButton(const GameButtonWithCallback& button, QuarloGame& game,
                                       QuarloSpriteBatch& batch, Vector2,
                                       const QuarloGameComponent* activeChild) const
{
    if (IsInvisible(button.State))
        return;
    // Touch hold, highlighted state and keyboard focus share one selected look. A button with the
    // invalid index never counts as focused, whatever _curKeyboardButton holds.
    bool selected = button.IsSelected || IsHighlighted(button.State) ||
                    (button.KeyboardOrderIndex != GameButtonWithCallback::INVALID_KEYBOARD_INDEX &&
                     button.KeyboardOrderIndex == _curKeyboardButton);
    // Hover comes from the flag set by the last UpdateButtonTouches, not from the mouse position
    // passed in, and is not shown while a child is active.
    game.Util->DrawButton(batch, button, selected, IsDrawnEnabled(button.State), platform::Color::White(),
                          button.IsMouseHovering && !activeChild);
}

void CallbackButtonManager::DrawAllButtons(QuarloGame& game, QuarloSpriteBatch& batch, Vector2 mouseVec,
                                           const QuarloGameComponent* activeChild) const
{
    for (const auto& b : _buttons)
        DrawButton(*b, game, batch, mouseVec, activeChild);
}

void CallbackButtonManager::DrawButtonsWithGroupID(QuarloGame& game, QuarloSpriteBatch& batch,
                                                   Vector2 mouseVec, const QuarloGameComponent* activeChild,
                                                   int groupId) const
{
    for (const auto& b : _buttons)
        if (b->GroupID == groupId)
            DrawButton(*b, game, batch, mouseVec, activeChild);
}

// Draws in the caller's order and skips null entries; the buttons need not be registered here.
void CallbackButtonManager::DrawSpecifiedButtons(
    QuarloGame& game, QuarloSpriteBatch& batch, Vector2 mouseVec, const QuarloGameComponent* activeChild,
    const std::vector<std::shared_ptr<GameButtonWithCallback>>& buttons) const
{
    for (const auto& b : buttons)
        if (b)
            DrawButton(*b, game, batch, mouseVec, activeChild);
}

} // namespace framework
