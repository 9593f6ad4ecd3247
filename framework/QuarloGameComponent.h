#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/CallbackButtonManager.h"
#include "framework/DrawMode.h"
#include "framework/GameButton.h"
#include "framework/GameButtonState.h"
#include "platform/host/Game.h"
#include "platform/input/Input.h"

namespace framework {

class QuarloGame;
class QuarloSpriteBatch;

// A child dialog's own transition.
enum class TransitionMode : int32_t {
    None = 0,
    StartFadingIn = 1,
    FadingIn = 2,
    FadedIn = 3,
    StartFadingOut = 4,
    FadingOut = 5,
    StartSlidingIn = 6,
    SlidingIn = 7,
    SlidIn = 8,
    StartSlidingOut = 9,
    SlidingOut = 10,
    PoppedInNoFade = 11,
};

// Base of every screen and dialog: design resolutions with their buttons,
// button input, on-demand assets and child dialogs. Constructed disabled and
// hidden.
class QuarloGameComponent : public platform::DrawableGameComponent {
public:
    static constexpr float BUTTON_TEXT_SCALE_CONST = 0.75f;
    const platform::TimeSpan TRANSITION_FADE_TIME = platform::TimeSpan::FromMilliseconds(700);
    const platform::TimeSpan TRANSITION_SLIDE_TIME = platform::TimeSpan::FromMilliseconds(700);

    explicit QuarloGameComponent(QuarloGame& game);

    // Set-up. The first call also runs OnEnabledChanged and OnVisibleChanged
    // once, for the disabling and hiding of construction.
    void Initialize() override;
    // Registers a design resolution; buttons none leaves the group mapping as it was.
    void InitializeDrawMode(std::shared_ptr<framework::DrawMode> drawMode,
                            std::optional<std::vector<std::shared_ptr<GameButton>>> buttons = std::nullopt);
    void RegisterDemandAssets(const std::vector<std::string>& assets);
    // Loads the registered on-demand assets once, then forgets them.
    void DemandAllAssets();
    // Initialises the child and makes this component its parent.
    void RegisterChild(QuarloGameComponent& child);

    // Per frame.
    void Update(const platform::GameTime& gameTime) override;
    void UpdateChildTransitions(const platform::GameTime& gameTime);
    virtual void OnBackButton();
    float GetChildTransitionValue() const;
    virtual void OnDeactivated() {}
    // A game transition runs or this child is fading or sliding.
    bool IsTransitioning() const;

    // Input in this component's design coordinates.
    platform::Vector2 GetTrueMouseVector() const;
    platform::TouchCollection GetTrueTouchState() const;

    // Child dialogs, called on the child; opening is ignored while the parent
    // already has an open child.
    void ChildFadeIn();
    void ChildPopIn();
    void ChildPopInNoFade();
    void ChildSlideIn();
    void ChildSlideOut();
    void ChildPopOut();

    // Hooks for screens.
    void OnEnabledChanged() override;
    void OnVisibleChanged() override;
    virtual void OnResize() {}
    virtual void ButtonSelected(int button);
    virtual GameButtonState GetButtonState(int button);

    // Drawing of the current design resolution's buttons and captions.
    void DrawAllButtons();
    void DrawButton(int button, platform::Color baseColor);

    // Buttons that carry their own callbacks, handled in Update.
    void RegisterButtonWithCallback(std::shared_ptr<GameButtonWithCallback> button);
    void UnregisterButtonWithCallback(const std::shared_ptr<GameButtonWithCallback>& button);
    void DrawButtonsWithCallback();
    void DrawButtonsWithCallbackGroup(int groupId);
    void DrawButtonsWithCallbackArray(const std::vector<std::shared_ptr<GameButtonWithCallback>>& buttons);
    CallbackButtonManager& CallbackButtons() { return *callbackButtonManager; }

    QuarloGameComponent* ActiveChild = nullptr;
    QuarloGameComponent* Parent = nullptr;
    std::vector<std::shared_ptr<framework::DrawMode>> AllDrawModes;
    // The design resolution in use, chosen by the game; null before.
    std::shared_ptr<framework::DrawMode> DrawMode;

    TransitionMode GetTransitionMode() const { return transitionMode; }
    platform::TimeSpan TransitionElapsed() const { return transitionTime; }
    int CurrentKeyboardButton() const { return curKeyboardButton; }
    // Caption box of a button, in design coordinates.
    platform::Rectangle CaptionRect(const GameButton& button) const;

protected:
    std::unique_ptr<CallbackButtonManager> callbackButtonManager = std::make_unique<CallbackButtonManager>();
    QuarloGame& game;
    QuarloSpriteBatch* batch = nullptr;
    std::vector<bool> buttonSelected;
    std::vector<bool> buttonHover;
    std::vector<int> buttonTouchId;
    bool keyboardButtonsEnabled = false;
    int curKeyboardButton = -1;
    TransitionMode transitionMode = TransitionMode::None;
    platform::TimeSpan transitionTime;
    std::optional<std::vector<std::string>> demandAssets;
    bool creationHandlersRun = false;

private:
    bool OpenChild(TransitionMode startMode, bool slide);
    void UpdateButtonTouches(const platform::TouchCollection& touches);
    void UpdateKeyboardFocus();
    bool ButtonHovered(int index) const;
    platform::Color CaptionColorFor(int index, const GameButton& button, GameButtonState state) const;
    bool DrawnSelected(int index, GameButtonState state) const;
};

} // namespace framework
