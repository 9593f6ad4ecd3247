#pragma once
#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/FlickRecognizer.h"
#include "platform/host/Game.h"
#include "platform/input/Input.h"
#include "platform/system/Math.h"

namespace framework {

class DrawMode;
class GraphicsUtil;
class QuarloGameComponent;
class QuarloSounds;
class QuarloSpriteBatch;
namespace services {
class PlatformHelper;
class HighScoreManager;
} // namespace services

// The framework's game object: named screens, the shared sprite batch, the
// sound engine, screen transitions, the background and the per-frame input.
class QuarloGame : public platform::Game {
public:
    static constexpr const char* LOADING_SCREEN = "loadingScreen";
    static platform::Color MAIN_COLOR;
    static platform::Color ACCENT_COLOR;
    // Installed by the application shell before the game object is created.
    static services::PlatformHelper* PlatformHelper;
    static QuarloGame* Instance;
    // Orientation flags for the constructor; the desktop window ignores them.
    static constexpr int ORIENTATION_LANDSCAPE_LEFT = 1;
    static constexpr int ORIENTATION_LANDSCAPE_RIGHT = 2;

    // The services come from the host, which must outlive the game.
    QuarloGame(platform::GameServices& services, std::string gameName, int supportedOrientations,
               platform::Color mainColor, platform::Color accentColor, bool fixedTimeStep,
               std::optional<platform::TimeSpan> targetTimeStep = std::nullopt);
    ~QuarloGame() override;

    // Length of a screen transition and of a background cross-fade.
    platform::TimeSpan BaseTransitionTime = platform::TimeSpan::FromMilliseconds(800);
    std::string GameName;
    int SupportedOrientations = 0;
    std::unique_ptr<GraphicsUtil> Util;
    // Score managers by game name, created on first request.
    std::map<std::string, std::unique_ptr<services::HighScoreManager>> ScoreManagers;
    // rankMode counts only when the manager is created.
    services::HighScoreManager& GetScoreManager(const std::string& name, bool rankMode);

    // Transition state; between transitions TransitionSource names the current screen.
    bool IsTransitioning = false;
    platform::TimeSpan TransitionTime;
    std::string TransitionSource = LOADING_SCREEN;
    std::string TransitionDest;

    // Screen registry. A second registration under a name replaces the entry
    // (in place, keeping registration order); both objects stay in Components().
    void AddQuarloComponent(const std::string& name, QuarloGameComponent* component);
    void AddLoadingScreenComponent(QuarloGameComponent* component);
    // The component registered under the name, or null.
    QuarloGameComponent* Item(const std::string& name) const;
    QuarloGameComponent* operator[](const std::string& name) const { return Item(name); }
    const std::vector<std::pair<std::string, QuarloGameComponent*>>& ComponentMap() const
    {
        return componentMap;
    }

    // Created by Initialize.
    QuarloSpriteBatch& GameBatch() const { return *gameBatch; }
    QuarloSounds& SoundsEngine() const { return *soundsEngine; }

    // Design resolutions, transitions and background.
    void SetupDrawMode(QuarloGameComponent& component);
    // Throws std::runtime_error("Unknown Transition Targets") for an unregistered
    // name; ignored while a transition runs or when dest is already current.
    void StartTransition(const std::string& dest);
    double GetEasedTransitionFrame() const;
    // Once every asset is processed, a key that is not a loaded texture is
    // refused and the current background kept; before that a key not loaded
    // yet is simply not drawn until it is.
    void SetBackgroundImage(const std::string& background);
    void DrawBackground(const platform::GameTime& gameTime);
    static float GetBackgroundScale(const platform::Texture2D& tex, float screenWidth, float screenHeight);
    const std::string& BackgroundImage() const { return backgroundImage; }
    const std::string& LastBackgroundImage() const { return lastBackgroundImage; }
    platform::TimeSpan BackgroundTransitionTime() const { return backgroundTransitionTime; }
    // The full-window dimming colour behind a dialog at a transition value.
    static platform::Color DimmingColor(float transitionValue);

    // Input of the current frame.
    // Touches in drawMode's design coordinates, the left mouse button as touch
    // MOUSE_TOUCH_ID; empty without a mode.
    static constexpr int MOUSE_TOUCH_ID = 2147483647;
    // Touches carry their TapStart (design coordinates too), so a release is
    // a tap (TouchLocation::IsTap) only for a stroke that never went
    // TAP_SLOP window pixels or more from where it went down: any stroke that
    // could be a flick is no tap.
    static constexpr float TAP_SLOP = platform::FlickRecognizer::MIN_FLICK_DISTANCE;
    platform::TouchCollection GetRawTouchState(const DrawMode* drawMode) const;
    // The strokes in progress started elsewhere: their releases are no taps.
    // Opening a dialog calls it, so a held finger never taps the new dialog.
    void ForgetTapStarts();
    bool IsKeyPressed(platform::Keys key) const;
    bool IsKeyDown(platform::Keys key) const;
    bool IsKeyJustReleased(platform::Keys key) const;
    int GetScrollWheelDelta() const;
    const platform::MouseState& MouseState() const { return mouseState; }
    // The back action of this frame (gamepad Back or Escape going down).
    bool BackPressed() const { return backPressed; }
    int FrameCount() const { return frameCount; }
    // Flicks of this and earlier frames, fed in the update's input step;
    // emptied whenever a dialog opens so a stroke never turns the new dialog.
    platform::FlickRecognizer& TouchPanel() { return touchPanel; }

    // Runs the task in step 2 of the next update; any thread.
    void EnqueueTaskOnGameThread(std::function<void()> task);

    // Forwarders to the platform helper.
    std::shared_ptr<platform::Texture2D> LoadTexture(const std::string& key);
    std::string GetResourceString(const std::string& id);
    std::unique_ptr<std::istream> OpenResolvedResourceStream(const std::string& path);
    std::string GetVersionString();

    void Initialize() override;
    void Update(const platform::GameTime& gameTime) override;
    void Draw(const platform::GameTime& gameTime) override;
    void OnDeactivated() override;
    // The window's client-size handler: refits visible screens and their dialogs.
    void OnResize();

private:
    void ProcessEnqueuedTasks();
    void DrawComponent(platform::DrawableGameComponent& component, const platform::Matrix& matrix,
                       const platform::GameTime& gameTime);
    // This frame's horizontal slide of a screen, in window pixels.
    float SlideOffset(const platform::GameComponent* component);
    // Position in the component list (registration order), -1 when absent.
    int ComponentIndex(const QuarloGameComponent* component);
    platform::Vector2 ToDesign(platform::Vector2 p, const DrawMode& mode) const;
    // Carries each stroke's press point on to this frame's touches (step 5).
    void TrackTapStarts();

    std::vector<std::pair<std::string, QuarloGameComponent*>> componentMap;
    std::unique_ptr<QuarloSpriteBatch> gameBatch;
    std::unique_ptr<QuarloSounds> soundsEngine;

    platform::TouchCollection touchCollection;
    platform::MouseState lastMouseState{};
    platform::MouseState mouseState{};
    platform::KeyboardState lastKeyboardState;
    platform::KeyboardState keyboardState;
    platform::GamePadState lastGamePadState;
    platform::FlickRecognizer touchPanel;
    // Window pixels, by touch id; none once the stroke strayed.
    std::map<int, std::optional<platform::Vector2>> tapStarts;
    std::optional<platform::Vector2> mouseTapStart;
    bool backPressed = false;

    std::string backgroundImage;
    std::string lastBackgroundImage;
    platform::TimeSpan backgroundTransitionTime;

    bool didLoadPlatformSpecificAssets = false;
    int frameCount = 0;

    std::mutex tasksLock;
    std::deque<std::function<void()>> tasksToExecuteInGameThread;
    int resizeSubscription = 0;
};

} // namespace framework
