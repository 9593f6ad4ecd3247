/*
 * Base behaviour of a game screen or dialog: button input, keyboard focus, opening and closing as
 * a parent's child, and button drawing. Button state lives in arrays parallel to
 * DrawMode->Buttons, so an index means the same button in the press, hover, focus and drawing
 * code. Update turns touches and keys into ButtonSelected calls, asking GetButtonState whether a
 * button may be used; subclasses override both. A dialog needs RegisterChild first, then one of
 * the ChildXxxIn openers; UpdateChildTransitions moves its fade or slide on, and
 * Parent->ActiveChild marks which dialog holds the parent's input.
 */
#include "framework/QuarloGameComponent.h"

#include <algorithm>
#include <cmath>

#include "framework/AssetHelper.h"
#include "framework/BMFont.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloGame.h"
#include "framework/QuarloSounds.h"
#include "framework/QuarloSpriteBatch.h"
#include "platform/graphics/Texture2D.h"

namespace framework {

using platform::Color;
using platform::GameTime;
using platform::Keys;
using platform::TouchLocationState;
using platform::Vector2;

QuarloGameComponent::QuarloGameComponent(QuarloGame& game) : platform::DrawableGameComponent(game), game(game)
{
    SetEnabled(false);
    SetVisible(false);
}

// ---- set-up ----

void QuarloGameComponent::Initialize()
{
    // The draw methods do nothing while batch is null, so this must run before the component can
    // draw buttons. The game's own Initialize has to come first, as it creates the batch.
    batch = &game.GameBatch();
    // The constructor's disable and hide cannot reach a subclass's handlers
    // (it is not built yet); they run once here, where the object is whole.
    if (!creationHandlersRun) {
        creationHandlersRun = true;
        OnEnabledChanged();
        OnVisibleChanged();
    }
}

// Sets a mode's buttons and records the mode in AllDrawModes once, however often it is called. No
// list empties the mode's buttons but leaves its group mapping alone; an empty list also replaces
// the mapping with an empty one.
void QuarloGameComponent::InitializeDrawMode(std::shared_ptr<framework::DrawMode> drawMode,
                                             std::optional<std::vector<std::shared_ptr<GameButton>>> buttons)
{
    if (!drawMode)
        return;
    if (!buttons) {
        drawMode->Buttons.clear();
    } else {
        drawMode->Buttons = *buttons;
        // The state arrays are shared by the modes and only grow: after modes of 5 and 3 buttons
        // they hold 5 entries, so switching modes never leaves an index without a slot. -1 means
        // no touch holds the button.
        while (buttonTouchId.size() < drawMode->Buttons.size()) {
            buttonTouchId.push_back(-1);
            buttonSelected.push_back(false);
            buttonHover.push_back(false);
        }
        std::map<int, std::vector<std::shared_ptr<GameButton>>> mapping;
        for (const auto& button : drawMode->Buttons)
            mapping[button->GroupID].push_back(button);
        // DrawAllButtons draws captions only when this mapping is set, so it is stored even if no
        // button belongs to a special group.
        drawMode->ButtonGroupMapping = std::move(mapping);
    }
    if (std::find(AllDrawModes.begin(), AllDrawModes.end(), drawMode) == AllDrawModes.end())
        AllDrawModes.push_back(drawMode);
}

// Adds to the list that the next DemandAllAssets loads. Keys registered after that call start a
// new list and load at the following opening.
void QuarloGameComponent::RegisterDemandAssets(const std::vector<std::string>& assets)
{
    if (!demandAssets)
        demandAssets.emplace();
    demandAssets->insert(demandAssets->end(), assets.begin(), assets.end());
}

void QuarloGameComponent::DemandAllAssets()
{
    if (!demandAssets)
        return;
    // Dropped first: a failing key is reported once, not at every opening.
    auto keys = std::move(*demandAssets);
    demandAssets.reset();
    for (const auto& key : keys)
        AssetHelper::Demand(key);
}

void QuarloGameComponent::RegisterChild(QuarloGameComponent& child)
{
    // Initialized before it is linked, so the child's Initialize cannot rely on Parent being set.
    child.Initialize();
    child.Parent = this;
}

// ---- per frame ----

void QuarloGameComponent::Update(const GameTime&)
{
    Vector2 mouse = GetTrueMouseVector();
    platform::TouchCollection touches = GetTrueTouchState();
    size_t n = DrawMode ? DrawMode->Buttons.size() : 0;

    // Callback buttons first, then the screen's own buttons.
    callbackButtonManager->Update(game, keyboardButtonsEnabled, touches, ActiveChild, mouse);

    // Presses from touches and the mouse.
    if (!touches.empty() && !ActiveChild && DrawMode) {
        UpdateButtonTouches(touches);
    } else {
        for (size_t i = 0; i < n; ++i) {
            buttonSelected[i] = false;
            buttonTouchId[i] = -1;
        }
    }

    // Hover.
    for (size_t i = 0; i < n; ++i)
        buttonHover[i] = DrawMode->Buttons[i]->Contains(mouse);

    // Keyboard focus.
    if (!keyboardButtonsEnabled)
        curKeyboardButton = -1;
    else
        UpdateKeyboardFocus();
}

// Follows each touch from press to release by its id. A button is selected on release, not on
// press, and at most one selection is made per call, even if two fingers lift together.
void QuarloGameComponent::UpdateButtonTouches(const platform::TouchCollection& touches)
{
    const auto& buttons = DrawMode->Buttons;
    bool selectedThisFrame = false;
    for (const auto& touch : touches) {
        switch (touch.State) {
        case TouchLocationState::Pressed:
            for (size_t i = 0; i < buttons.size(); ++i) {
                if (!buttons[i]->Contains(touch.Position) || !IsClickable(GetButtonState(int(i))))
                    continue;
                // The sound answers the press, so it plays even if the finger later slides off and
                // nothing is selected.
                if (!buttons[i]->Sound.empty())
                    game.SoundsEngine().PlaySoundEffect(buttons[i]->Sound);
                buttonSelected[i] = true;
                buttonTouchId[i] = touch.Id;
            }
            break;
        case TouchLocationState::Moved:
            for (size_t i = 0; i < buttons.size(); ++i) {
                if (buttonTouchId[i] != touch.Id)
                    continue;
                // Only the pressed look follows the finger; the touch id stays. Sliding off and
                // back on before lifting therefore still selects the button.
                buttonSelected[i] = buttons[i]->Contains(touch.Position);
                break;
            }
            break;
        case TouchLocationState::Released:
            for (size_t i = 0; i < buttons.size(); ++i) {
                if (buttonTouchId[i] != touch.Id)
                    continue;
                // Asked again at release, because the button may have stopped being clickable
                // since the press.
                GameButtonState state = GetButtonState(int(i));
                // Also where it comes up: a mouse can leave the button between
                // two frames without a move being reported.
                bool select = !touch.Cancelled && buttonSelected[i] && buttons[i]->Contains(touch.Position) &&
                              IsClickable(state) && !selectedThisFrame;
                // Cleared before ButtonSelected runs, since that handler may switch modes or close
                // the dialog and should find the button already up.
                buttonSelected[i] = false;
                buttonTouchId[i] = -1;
                if (select) {
                    selectedThisFrame = true;
                    ButtonSelected(int(i));
                }
                break;
            }
            break;
        default:
            break;
        }
        // A selection may have changed the buttons (a new mode, a closed dialog).
        if (!DrawMode || DrawMode->Buttons.size() != buttons.size())
            break;
    }
}

// Focus may rest on a button that is focusable but not clickable; activating it then does nothing.
// Without a draw mode the count is 0.
void QuarloGameComponent::UpdateKeyboardFocus()
{
    int n = DrawMode ? int(DrawMode->Buttons.size()) : 0;
    MoveKeyboardFocus(
        curKeyboardButton, n, CallbackButtonManager::ReadKeys(game),
        [this](int i) { return IsFocusable(GetButtonState(i)); },
        [this](int i) {
            // Only a button that takes presses.
            if (IsClickable(GetButtonState(i)))
                ButtonSelected(i);
        });
}

// Closes this component if it is its parent's open dialog; ChildPopOut ignores the call when
// another dialog is the active one. A component without a parent does nothing here, so a top-level
// screen must override this to react.
void QuarloGameComponent::OnBackButton()
{
    if (Parent && Parent->ActiveChild)
        ChildPopOut();
}

bool QuarloGameComponent::IsTransitioning() const
{
    if (game.IsTransitioning)
        return true;
    // The Start modes count too, so a transition is reported from the moment it is requested,
    // before UpdateChildTransitions has first run.
    switch (transitionMode) {
    case TransitionMode::StartFadingIn:
    case TransitionMode::FadingIn:
    case TransitionMode::StartFadingOut:
    case TransitionMode::FadingOut:
    case TransitionMode::StartSlidingIn:
    case TransitionMode::SlidingIn:
    case TransitionMode::StartSlidingOut:
    case TransitionMode::SlidingOut:
        return true;
    default:
        return false;
    }
}

// Undoes the mode's fit to the window: with Translate.X 100 and Scale.X 2, window x 300 becomes
// design x 100, the space in which button hit tests work. Without a mode the window position is
// returned unchanged.
Vector2 QuarloGameComponent::GetTrueMouseVector() const
{
    const auto& mouse = game.MouseState();
    if (!DrawMode)
        return {float(mouse.X), float(mouse.Y)};
    return {(mouse.X - DrawMode->Translate.X) / DrawMode->Scale.X,
            (mouse.Y - DrawMode->Translate.Y) / DrawMode->Scale.Y};
}

platform::TouchCollection QuarloGameComponent::GetTrueTouchState() const
{
    return game.GetRawTouchState(DrawMode.get());
}

// ---- child dialogs ----

bool QuarloGameComponent::OpenChild(TransitionMode startMode, bool slide)
{
    // One dialog at a time: a parent with an open child refuses another, and also refuses to
    // reopen the same one. Callers must check the result before changing transitionMode, or they
    // would disturb a dialog already showing.
    if (!Parent || Parent->ActiveChild)
        return false;
    Parent->ActiveChild = this;
    game.TouchPanel().Clear();
    game.ForgetTapStarts();
    // None means the caller sets the mode after this returns, so handlers fired by SetVisible
    // below still see the previous mode.
    if (startMode != TransitionMode::None)
        transitionMode = startMode;
    // Fitted and loaded before it becomes visible, so the first frame drawn has its scale and its
    // assets requested.
    game.SetupDrawMode(*this);
    DemandAllAssets();
    // A sliding dialog stays disabled while it moves; UpdateChildTransitions enables it on
    // arrival.
    if (slide) {
        SetEnabled(false);
        SetVisible(true);
    } else {
        SetVisible(true);
        SetEnabled(true);
    }
    return true;
}

void QuarloGameComponent::ChildFadeIn()
{
    OpenChild(TransitionMode::StartFadingIn, false);
}

// Opens at once in the state a finished fade-in leaves, so GetChildTransitionValue gives 1.
void QuarloGameComponent::ChildPopIn()
{
    if (OpenChild(TransitionMode::None, false))
        transitionMode = TransitionMode::FadedIn;
}

// Like ChildPopIn, but in a mode for which GetChildTransitionValue gives 0.
void QuarloGameComponent::ChildPopInNoFade()
{
    if (OpenChild(TransitionMode::None, false))
        transitionMode = TransitionMode::PoppedInNoFade;
}

void QuarloGameComponent::ChildSlideIn()
{
    OpenChild(TransitionMode::StartSlidingIn, true);
}

// Input stops at once, but the dialog stays visible and remains the parent's ActiveChild until the
// slide ends, so the parent's buttons cannot be pressed meanwhile.
void QuarloGameComponent::ChildSlideOut()
{
    transitionMode = TransitionMode::StartSlidingOut;
    SetEnabled(false);
}

// Closes immediately, without a transition. The check keeps a dialog that is not open from
// releasing the parent while another one holds it.
void QuarloGameComponent::ChildPopOut()
{
    if (!Parent || Parent->ActiveChild != this)
        return;
    Parent->ActiveChild = nullptr;
    SetVisible(false);
    SetEnabled(false);
}

// Must also be called while a sliding dialog is disabled, since the end of the slide is what
// enables it.
void QuarloGameComponent::UpdateChildTransitions(const GameTime& gameTime)
{
    // The first switch turns a request into a running transition with its clock at zero; the
    // second then adds this frame's time in the same call. A 16 ms first frame thus leaves the
    // clock at 16 ms, not 0.
    switch (transitionMode) {
    case TransitionMode::StartFadingIn:
        transitionMode = TransitionMode::FadingIn;
        transitionTime = {};
        break;
    case TransitionMode::StartFadingOut:
        transitionMode = TransitionMode::FadingOut;
        transitionTime = {};
        break;
    case TransitionMode::StartSlidingIn:
        transitionMode = TransitionMode::SlidingIn;
        transitionTime = {};
        break;
    case TransitionMode::StartSlidingOut:
        transitionMode = TransitionMode::SlidingOut;
        transitionTime = {};
        break;
    default:
        break;
    }
    switch (transitionMode) {
    case TransitionMode::FadingIn:
    case TransitionMode::FadingOut:
        transitionTime += gameTime.ElapsedGameTime;
        // The end of a fade changes only the mode; visibility and ActiveChild stay as they are,
        // unlike at the end of a slide out.
        if (transitionTime > TRANSITION_FADE_TIME)
            transitionMode =
                transitionMode == TransitionMode::FadingIn ? TransitionMode::FadedIn : TransitionMode::None;
        break;
    case TransitionMode::SlidingIn:
        transitionTime += gameTime.ElapsedGameTime;
        if (transitionTime > TRANSITION_SLIDE_TIME) {
            transitionMode = TransitionMode::SlidIn;
            SetEnabled(true);
        }
        break;
    case TransitionMode::SlidingOut:
        transitionTime += gameTime.ElapsedGameTime;
        if (transitionTime > TRANSITION_SLIDE_TIME) {
            transitionMode = TransitionMode::None;
            SetVisible(false);
            // The parent gets its input back only here, and only if this dialog still holds it.
            if (Parent && Parent->ActiveChild == this)
                Parent->ActiveChild = nullptr;
        }
        break;
    default:
        break;
    }
}

// The value's meaning depends on the mode. For fades it is how far the dialog is shown, 0 to 1.
// For slides it is the distance still away from the resting place: 1 is fully out, 0 in place.
float QuarloGameComponent::GetChildTransitionValue() const
{
    double f =
        std::clamp(transitionTime.TotalMilliseconds() / TRANSITION_FADE_TIME.TotalMilliseconds(), 0.0, 1.0);
    // Not clamped: UpdateChildTransitions leaves the sliding modes once the time passes
    // TRANSITION_SLIDE_TIME, so s stays within 0 to 1 there.
    double s = transitionTime.TotalMilliseconds() / TRANSITION_SLIDE_TIME.TotalMilliseconds();
    switch (transitionMode) {
    case TransitionMode::FadingIn:
        return float(f);
    case TransitionMode::FadingOut:
        return float(1 - f);
    case TransitionMode::FadedIn:
    case TransitionMode::StartSlidingIn:
        return 1;
    case TransitionMode::SlidingIn:
        // Cubic ease-out: halfway through the time only 0.125 of the distance is left. Sliding out
        // mirrors it, being 0.875 of the way out at the same point.
        return float(std::pow(1 - s, 3));
    case TransitionMode::SlidingOut:
        return float(1 - std::pow(1 - s, 3));
    default:
        return 0;
    }
}

// ---- hooks ----

void QuarloGameComponent::OnEnabledChanged()
{
    platform::DrawableGameComponent::OnEnabledChanged();
}

// Runs on showing and on hiding, so a press, hover or focus left from the last time never carries
// over to the next opening.
void QuarloGameComponent::OnVisibleChanged()
{
    platform::DrawableGameComponent::OnVisibleChanged();
    std::fill(buttonSelected.begin(), buttonSelected.end(), false);
    std::fill(buttonHover.begin(), buttonHover.end(), false);
    std::fill(buttonTouchId.begin(), buttonTouchId.end(), -1);
    if (keyboardButtonsEnabled)
        curKeyboardButton = -1;
}

// Hook called with the index into DrawMode->Buttons when a button is chosen by touch, mouse or
// keyboard.
void QuarloGameComponent::ButtonSelected(int) {}

GameButtonState QuarloGameComponent::GetButtonState(int)
{
    return GameButtonState::ClickableNormal;
}

// ---- drawing buttons ----

bool QuarloGameComponent::DrawnSelected(int index, GameButtonState state) const
{
    return buttonSelected[index] || IsHighlighted(state) || index == curKeyboardButton;
}

// Submits the art of the visible buttons first, then grouped captions, then ungrouped ones.
void QuarloGameComponent::DrawAllButtons()
{
    if (!DrawMode || !batch)
        return;
    const auto& buttons = DrawMode->Buttons;
    // States are read once per button, so its art and its caption agree even if GetButtonState
    // would answer differently later in the pass.
    std::vector<GameButtonState> states;
    states.reserve(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i)
        states.push_back(GetButtonState(int(i)));

    for (size_t i = 0; i < buttons.size(); ++i) {
        if (IsInvisible(states[i]))
            continue;
        game.Util->DrawButton(*batch, *buttons[i], DrawnSelected(int(i), states[i]),
                              IsDrawnEnabled(states[i]), Color::White(), buttonHover[i] && !ActiveChild);
    }
    if (!DrawMode->ButtonGroupMapping)
        return;

    // Grouped captions, one common scale per group, in order of first appearance.
    std::vector<int> groupOrder;
    for (const auto& button : buttons)
        if (button->GroupID != GameButton::DEFAULT_GROUP &&
            std::find(groupOrder.begin(), groupOrder.end(), button->GroupID) == groupOrder.end())
            groupOrder.push_back(button->GroupID);
    for (int group : groupOrder) {
        std::vector<WrappedTextCall> calls;
        std::string font;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const GameButton& button = *buttons[i];
            if (button.GroupID != group)
                continue;
            // The group's font is that of its first button that names one, even if that button is
            // invisible, so hiding a button does not change the font of the others. A non-empty
            // call list guarantees a font was found.
            if (font.empty())
                font = button.ButtonFont;
            if (IsInvisible(states[i]) || button.ButtonFont.empty())
                continue;
            calls.emplace_back(button.Caption, CaptionRect(button), FontMode::Center, VerticalAlign::Center,
                               CaptionColorFor(int(i), button, states[i]), button.CaptionMultiline);
        }
        if (calls.empty())
            continue;
        batch->DrawWrappedString(AssetHelper::GetBMFont(font), calls);
    }

    // Ungrouped captions.
    for (size_t i = 0; i < buttons.size(); ++i) {
        const GameButton& button = *buttons[i];
        if (button.GroupID != GameButton::DEFAULT_GROUP || button.ButtonFont.empty() ||
            IsInvisible(states[i]))
            continue;
        BMFont* fonts[] = {AssetHelper::GetBMFont(button.ButtonFont)};
        batch->DrawWrappedString(button.Caption, CaptionRect(button), FontMode::Center, VerticalAlign::Center,
                                 CaptionColorFor(int(i), button, states[i]), button.CaptionMultiline, fonts);
    }
}

// Draws one button by index, tinted with baseColor. Unlike DrawAllButtons it ignores keyboard
// focus, and hover shows even with a child open. An index out of range draws nothing.
void QuarloGameComponent::DrawButton(int button, Color baseColor)
{
    if (!DrawMode || !batch || button < 0 || button >= int(DrawMode->Buttons.size()))
        return;
    GameButtonState state = GetButtonState(button);
    if (IsInvisible(state))
        return;
    game.Util->DrawButton(*batch, *DrawMode->Buttons[button], buttonSelected[button] || IsHighlighted(state),
                          IsDrawnEnabled(state), baseColor, buttonHover[button]);
}

// Area the caption is fitted into, in design coordinates. Without a TextRectangle it is the
// texture's size times BUTTON_TEXT_SCALE_CONST, centred on the button; a texture that is not found
// counts as 0 by 0.
platform::Rectangle QuarloGameComponent::CaptionRect(const GameButton& button) const
{
    const platform::Texture2D* tex = AssetHelper::GetTexture(button.ButtonTex);
    int tw = tex ? tex->Width() : 0;
    int th = tex ? tex->Height() : 0;
    // Halves go up for positive values (10.5 gives 11), but truncation moves negative ones toward
    // zero: -2.7 gives -2.
    auto round = [](double v) { return int(std::trunc(v + 0.5)); };
    if (!button.TextRectangle) {
        double w = tw * BUTTON_TEXT_SCALE_CONST;
        double h = th * BUTTON_TEXT_SCALE_CONST;
        return {round(button.Center.X - w / 2), round(button.Center.Y - h / 2), round(w), round(h)};
    }
    const platform::Rectangle& r = *button.TextRectangle;
    // TextRectangle is relative to the texture's top-left corner. For a 200x80 texture centred at
    // (400, 300), a rectangle at (10, 5) lands at (310, 265); its size is kept.
    return {round(r.X + button.Center.X - tw / 2), round(r.Y + button.Center.Y - th / 2), r.Width, r.Height};
}

Color QuarloGameComponent::CaptionColorFor(int index, const GameButton& button, GameButtonState state) const
{
    // Tested first, so a grey button stays grey even when pressed or focused.
    if (IsGrey(state))
        return Color(100, 100, 100, 255);
    if (DrawnSelected(index, state)) {
        // A selected caption turns translucent; grouped ones also turn white, while ungrouped ones
        // keep their own colour.
        if (button.GroupID != GameButton::DEFAULT_GROUP)
            return Color(255, 255, 255, 135);
        Color c = button.CaptionColor;
        c.A = 135;
        return c;
    }
    return button.CaptionColor;
}

// ---- callback buttons ----

void QuarloGameComponent::RegisterButtonWithCallback(std::shared_ptr<GameButtonWithCallback> button)
{
    callbackButtonManager->RegisterButton(std::move(button));
}

void QuarloGameComponent::UnregisterButtonWithCallback(const std::shared_ptr<GameButtonWithCallback>& button)
{
    callbackButtonManager->UnregisterButton(button);
}

// The mouse position is passed in this component's design coordinates, so callback buttons must be
// placed in the same space. Nothing is drawn before Initialize has set the batch.
void QuarloGameComponent::DrawButtonsWithCallback()
{
    if (batch)
        callbackButtonManager->DrawAllButtons(game, *batch, GetTrueMouseVector(), ActiveChild);
}

void QuarloGameComponent::DrawButtonsWithCallbackGroup(int groupId)
{
    if (batch)
        callbackButtonManager->DrawButtonsWithGroupID(game, *batch, GetTrueMouseVector(), ActiveChild,
                                                      groupId);
}

void QuarloGameComponent::DrawButtonsWithCallbackArray(
    const std::vector<std::shared_ptr<GameButtonWithCallback>>& buttons)
{
    if (batch)
        callbackButtonManager->DrawSpecifiedButtons(game, *batch, GetTrueMouseVector(), ActiveChild, buttons);
}

} // namespace framework
