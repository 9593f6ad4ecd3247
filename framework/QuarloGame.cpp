/*
 * Runs the application's frame loop over named screens. Initialize must come before the first
 * Draw, because it creates the batch, and it needs a registered loading screen. Each Update loads
 * some assets, runs queued actions, advances the slide and the background fade, takes an input
 * snapshot and then updates the deepest open dialog of each screen. StartTransition only begins a
 * slide; Update ends it, and Draw places both screens from the same clock. SetupDrawMode picks the
 * DrawMode through which window pixels become design units.
 */
#include "framework/QuarloGame.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "framework/AssetHelper.h"
#include "framework/DrawMode.h"
#include "framework/GraphicsUtil.h"
#include "framework/QuarloGameComponent.h"
#include "framework/QuarloSounds.h"
#include "framework/QuarloSpriteBatch.h"
#include "framework/services/HighScoreManager.h"
#include "framework/services/LocalizationFixHelper.h"
#include "framework/services/PlatformHelper.h"
#include "platform/graphics/Texture2D.h"

namespace framework {

using platform::Color;
using platform::GameTime;
using platform::Matrix;
using platform::TimeSpan;
using platform::TouchLocation;
using platform::TouchLocationState;
using platform::Vector2;

Color QuarloGame::MAIN_COLOR = Color::Black();
Color QuarloGame::ACCENT_COLOR = Color::White();
services::PlatformHelper* QuarloGame::PlatformHelper = nullptr;
QuarloGame* QuarloGame::Instance = nullptr;

QuarloGame::QuarloGame(platform::GameServices& services, std::string gameName, int supportedOrientations,
                       Color mainColor, Color accentColor, bool fixedTimeStep,
                       std::optional<TimeSpan> targetTimeStep)
    : platform::Game(services), GameName(std::move(gameName)), SupportedOrientations(supportedOrientations)
{
    // Set first, so that code called from the rest of this constructor can already reach the game
    // through Instance.
    Instance = this;
    services::LocalizationFixHelper::FixLocalizations();
    if (PlatformHelper)
        PlatformHelper->Initialize(*this);
    IsMouseVisible = true;
    IsFixedTimeStep = fixedTimeStep;
    // Without a given step an update is due every 35 milliseconds, about 29 a second.
    TargetElapsedTime = targetTimeStep.value_or(TimeSpan::FromMilliseconds(35));
    MAIN_COLOR = mainColor;
    ACCENT_COLOR = accentColor;
    soundsEngine = std::make_unique<QuarloSounds>(*this);
    Components().Add(soundsEngine.get());
    resizeSubscription = Window().ClientSizeChanged.Subscribe([this] { OnResize(); });
}

QuarloGame::~QuarloGame()
{
    // The handler captures this, so it has to be removed before the object is gone.
    Window().ClientSizeChanged.Unsubscribe(resizeSubscription);
    // A game constructed later has taken over Instance; its pointer must not be cleared here.
    if (Instance == this)
        Instance = nullptr;
}

// ---- registry ----

void QuarloGame::AddQuarloComponent(const std::string& name, QuarloGameComponent* component)
{
    if (name.empty())
        throw std::invalid_argument("AddQuarloComponent: missing name");
    if (!component)
        throw std::invalid_argument("AddQuarloComponent: missing component");
    // The list refuses an object added twice; check before touching the map.
    if (Components().Contains(component))
        throw std::invalid_argument("AddQuarloComponent: component already added");
    auto it = std::find_if(componentMap.begin(), componentMap.end(),
                           [&](const auto& e) { return e.first == name; });
    // A known name is redirected in place and keeps its position in the map. The component it
    // named before is not taken out of Components() here.
    if (it != componentMap.end())
        it->second = component;
    else
        componentMap.emplace_back(name, component);
    Components().Add(component);
}

void QuarloGame::AddLoadingScreenComponent(QuarloGameComponent* component)
{
    // Makes the loading screen the side that the first StartTransition slides away from.
    TransitionSource = LOADING_SCREEN;
    AddQuarloComponent(LOADING_SCREEN, component);
    component->SetEnabled(true);
    component->SetVisible(true);
}

QuarloGameComponent* QuarloGame::Item(const std::string& name) const
{
    for (const auto& [key, component] : componentMap)
        if (key == name)
            return component;
    return nullptr;
}

// ---- initialisation ----

void QuarloGame::Initialize()
{
    // Both exist before the base Initialize runs, so code called from it can count on them.
    Util = std::make_unique<GraphicsUtil>(Graphics());
    gameBatch = std::make_unique<QuarloSpriteBatch>(Graphics());
    platform::Game::Initialize();
    AssetHelper::LoadFirst();

    QuarloGameComponent* loading = Item(LOADING_SCREEN);
    if (!loading)
        throw std::out_of_range("QuarloGame::Initialize: no loading screen registered");
    // The splash is drawn before any resize or transition could fit the loading screen, so it is
    // fitted here. A component without draw modes ends up with a null DrawMode and is drawn with
    // the identity matrix below.
    SetupDrawMode(*loading);

    // The splash, drawn once before the first frame.
    gameBatch->Begin();
    DrawBackground(GameTime{});
    gameBatch->End();
    Matrix transform = loading->DrawMode ? loading->DrawMode->Transform() : Matrix::Identity();
    gameBatch->platform::SpriteBatch::Begin(platform::SpriteSortMode::Deferred,
                                            platform::BlendState::AlphaBlend, platform::RasterizerState{},
                                            transform);
    loading->Draw(GameTime{});
    gameBatch->End();
    Graphics().Present();
}

// ---- frame loop ----

void QuarloGame::Update(const GameTime& gameTime)
{
    // 1. Incremental loading, from the third update on.
    if (!AssetHelper::Loaded() && frameCount > 1) {
        // Loading gets half of the update step, 17.5 of the default 35 milliseconds, which leaves
        // time for the rest of the frame.
        AssetHelper::LoadFor(TimeSpan(TargetElapsedTime.Ticks() / 2));
        // The platform's own assets are requested once, right after the first slice of loading.
        if (!didLoadPlatformSpecificAssets) {
            didLoadPlatformSpecificAssets = true;
            if (PlatformHelper)
                PlatformHelper->LoadPlatformSpecificAssets();
        }
    }

    // 2. Actions queued for the game thread.
    ProcessEnqueuedTasks();

    // 3. Screen transition.
    if (IsTransitioning) {
        TransitionTime += gameTime.ElapsedGameTime;
        // During the slide the source is disabled and the destination not yet enabled by it. Only
        // at the end does the source disappear and the destination start to take input. It then
        // becomes TransitionSource, from which the next slide leaves and against which
        // StartTransition checks for a slide onto itself.
        if (TransitionTime >= BaseTransitionTime) {
            if (auto* source = Item(TransitionSource))
                source->SetVisible(false);
            if (auto* dest = Item(TransitionDest))
                dest->SetEnabled(true);
            IsTransitioning = false;
            TransitionSource = TransitionDest;
        }
    }

    // 4. Background cross-fade.
    if (backgroundTransitionTime != TimeSpan::Zero()) {
        backgroundTransitionTime -= gameTime.ElapsedGameTime;
        // Stopped at exactly zero, because both this step and DrawBackground recognise a finished
        // fade by comparing with Zero.
        if (backgroundTransitionTime < TimeSpan::Zero())
            backgroundTransitionTime = TimeSpan::Zero();
    }

    // 5. Input snapshot. The gamepad's Back counts only in the frame in which
    // it goes down, like Escape: held, it would close a dialog and then act on
    // the screen beneath.
    const platform::InputSnapshot& input = CurrentInput();
    touchCollection = input.Touches;
    // The old states must be saved before they are overwritten: key presses, mouse clicks and the
    // wheel delta all come from comparing the two. TrackTapStarts also reads both mouse states, so
    // it runs after these copies.
    lastMouseState = mouseState;
    mouseState = input.Mouse;
    lastKeyboardState = keyboardState;
    keyboardState = input.Keyboard;
    bool backDown = input.GamePad.BackDown && !lastGamePadState.BackDown;
    lastGamePadState = input.GamePad;
    backPressed = backDown || IsKeyPressed(platform::Keys::Escape);
    TrackTapStarts();
    touchPanel.Feed(input, gameTime.TotalGameTime);

    // 6. Components: a screen's deepest open dialog (or the screen) only.
    for (size_t i = 0; i < Components().size(); ++i) {
        // Indexing and asking for the size on each pass lets an update add components without
        // invalidating the loop.
        platform::GameComponent* entry = Components()[i];
        auto* screen = dynamic_cast<QuarloGameComponent*>(entry);
        if (!screen) {
            if (entry->Enabled())
                entry->Update(gameTime);
            continue;
        }
        // The dialog of a screen that was left is not drawn: it takes no input.
        if (screen->ActiveChild && !screen->Visible())
            continue;
        // Dialogs may be nested through ActiveChild. The innermost one gets the update, and the
        // screen and the dialogs between are skipped while it is open.
        QuarloGameComponent* target = screen;
        while (target->ActiveChild)
            target = target->ActiveChild;
        // Called before the Enabled test, so a dialog that is disabled still has its transition
        // advanced.
        if (screen->ActiveChild)
            target->UpdateChildTransitions(gameTime);
        if (!target->Enabled())
            continue;
        if (backPressed)
            target->OnBackButton();
        // A dialog the back action just closed takes no more input this frame.
        if (target->Enabled())
            target->Update(gameTime);
    }

    // 7.
    ++frameCount;
}

// Runs queued actions in the order they were added until the queue is empty. Actions queued by a
// running action are executed in the same call, so one that queues itself again every time would
// keep the frame from going on.
void QuarloGame::ProcessEnqueuedTasks()
{
    for (;;) {
        std::function<void()> task;
        {
            // The lock covers only the removal from the queue. The action runs after it is
            // released, so it can call EnqueueTaskOnGameThread without blocking on itself.
            std::lock_guard lock(tasksLock);
            if (tasksToExecuteInGameThread.empty())
                return;
            task = std::move(tasksToExecuteInGameThread.front());
            tasksToExecuteInGameThread.pop_front();
        }
        // A failing action is reported and dropped; the ones behind it still run.
        try {
            task();
        } catch (const std::exception& e) {
            std::cerr << "QuarloGame: a queued game-thread action failed: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "QuarloGame: a queued game-thread action failed\n";
        }
    }
}

void QuarloGame::EnqueueTaskOnGameThread(std::function<void()> task)
{
    // An empty function would throw std::bad_function_call when it is run.
    if (!task)
        return;
    // The same lock guards the removal in ProcessEnqueuedTasks, so other threads may add actions
    // while the game thread takes them.
    std::lock_guard lock(tasksLock);
    tasksToExecuteInGameThread.push_back(std::move(task));
}

void QuarloGame::Draw(const GameTime& gameTime)
{
    Graphics().Clear(Color::Black());
    gameBatch->Begin();
    DrawBackground(gameTime);

    for (size_t i = 0; i < Components().size(); ++i) {
        auto* drawable = dynamic_cast<platform::DrawableGameComponent*>(Components()[i]);
        if (!drawable || !drawable->Visible())
            continue;
        auto* screen = dynamic_cast<QuarloGameComponent*>(drawable);

        Matrix matrix = Matrix::Identity();
        if (screen && screen->DrawMode) {
            // Reset on every drawn frame, so the offset of a finished slide does not linger in the
            // mode.
            screen->DrawMode->TransitionTransform = Matrix::Identity();
            matrix = screen->DrawMode->Transform();
        }
        if (IsTransitioning) {
            // Multiplied after the design transform, so the offset counts in window pixels and is
            // not scaled. It is also stored in the DrawMode, where the screen can read it while
            // drawing.
            Matrix slide = Matrix::CreateTranslation(SlideOffset(drawable), 0, 0);
            matrix = matrix * slide;
            if (screen && screen->DrawMode)
                screen->DrawMode->TransitionTransform = slide;
        }
        DrawComponent(*drawable, matrix, gameTime);

        if (!screen)
            continue;
        // Dialogs are drawn from the outermost to the innermost. Each one first dims everything
        // drawn so far, including the dialogs beneath it, and uses its own fitting without the
        // slide offset.
        for (QuarloGameComponent* child = screen->ActiveChild; child; child = child->ActiveChild) {
            TransitionMode mode = child->GetTransitionMode();
            if (mode == TransitionMode::FadingIn || mode == TransitionMode::FadedIn ||
                mode == TransitionMode::FadingOut) {
                platform::Rectangle bounds = Window().ClientBounds();
                // The client rectangle at the back buffer's origin: the window's
                // position on the desktop is not a drawing offset.
                Util->DrawRectangle(*gameBatch, {0, 0, bounds.Width, bounds.Height},
                                    DimmingColor(child->GetChildTransitionValue()));
            }
            DrawComponent(*child, child->DrawMode ? child->DrawMode->Transform() : Matrix::Identity(),
                          gameTime);
        }
    }
    gameBatch->End();
}

void QuarloGame::DrawComponent(platform::DrawableGameComponent& component, const Matrix& matrix,
                               const GameTime& gameTime)
{
    // The batch stays open for the whole frame. Saving and restoring its context around the draw
    // keeps one component's matrix from reaching the next.
    gameBatch->SaveContext();
    gameBatch->MatrixContext(matrix);
    component.Draw(gameTime);
    gameBatch->RestoreContext();
}

Color QuarloGame::DimmingColor(float transitionValue)
{
    // At a transition value of 1 the black has alpha 216 of 255, so about 15 percent of the
    // picture beneath still shows.
    return Color(0, 0, 0, 216) * transitionValue;
}

// ---- deactivation ----

void QuarloGame::OnDeactivated()
{
    platform::Game::OnDeactivated();
    // Copy: a hook may register components.
    auto entries = componentMap;
    for (auto& [name, component] : entries)
        component->OnDeactivated();
}

// ---- input ----

Vector2 QuarloGame::ToDesign(Vector2 p, const DrawMode& mode) const
{
    // The inverse of DrawMode::Transform: with Scale 2 and Translate (0, 120), window point (400,
    // 320) becomes (200, 100). The mode must have been fitted, because an unfitted Scale is zero.
    return {(p.X - mode.Translate.X) / mode.Scale.X, (p.Y - mode.Translate.Y) / mode.Scale.Y};
}

// Remembers for each touch, and for the mouse, where it was pressed, as long as it stays within
// TAP_SLOP window pixels of that point. One step beyond clears the start for good, even if the
// touch comes back. A touch whose press was not seen has no start either.
void QuarloGame::TrackTapStarts()
{
    const auto stayed = [](Vector2 start, Vector2 at) { return (at - start).Length() < TAP_SLOP; };
    std::map<int, std::optional<Vector2>> inProgress;
    for (TouchLocation& touch : touchCollection) {
        std::optional<Vector2> start;
        if (touch.State == TouchLocationState::Pressed)
            start = touch.Position;
        else if (auto it = tapStarts.find(touch.Id); it != tapStarts.end())
            start = it->second;
        if (start && !stayed(*start, touch.Position))
            start.reset();
        // The frame's own touch gets the start even when it is released, so a tap can still be
        // judged in that frame. The map carries only unreleased touches forward, with an empty
        // start for those that strayed.
        touch.TapStart = start;
        if (touch.State != TouchLocationState::Released)
            inProgress[touch.Id] = start;
    }
    // A touch no longer reported has ended.
    tapStarts = std::move(inProgress);

    const bool was = lastMouseState.LeftButton == platform::ButtonState::Pressed;
    const bool is = mouseState.LeftButton == platform::ButtonState::Pressed;
    const Vector2 mouse(float(mouseState.X), float(mouseState.Y));
    // Set when the button goes down and kept through the frame of the release. It is cleared one
    // frame later, when the button is up in both states.
    if (is && !was)
        mouseTapStart = mouse;
    else if (!was)
        mouseTapStart.reset();
    if (mouseTapStart && !stayed(*mouseTapStart, mouse))
        mouseTapStart.reset();
}

void QuarloGame::ForgetTapStarts()
{
    // The entries stay but are emptied, so touches still held down cannot become taps again until
    // they are lifted and pressed anew.
    for (auto& [id, start] : tapStarts)
        start.reset();
    mouseTapStart.reset();
    // Also for the rest of this frame.
    for (TouchLocation& touch : touchCollection)
        touch.TapStart.reset();
}

// Copies the frame's touches into the design units of the given mode and adds the mouse as one
// more touch under MOUSE_TOUCH_ID. Without a mode the result is empty, since there is nothing to
// convert with.
platform::TouchCollection QuarloGame::GetRawTouchState(const DrawMode* drawMode) const
{
    platform::TouchCollection result;
    if (!drawMode)
        return result;
    for (const TouchLocation& touch : touchCollection) {
        TouchLocation copy;
        copy.Id = touch.Id;
        copy.State = touch.State;
        copy.Position = ToDesign(touch.Position, *drawMode);
        copy.HasPrevious = touch.HasPrevious;
        copy.Cancelled = touch.Cancelled;
        if (touch.HasPrevious) {
            copy.PreviousState = touch.PreviousState;
            copy.PreviousPosition = ToDesign(touch.PreviousPosition, *drawMode);
        }
        if (touch.TapStart)
            copy.TapStart = ToDesign(*touch.TapStart, *drawMode);
        result.push_back(copy);
    }
    bool was = lastMouseState.LeftButton == platform::ButtonState::Pressed;
    bool is = mouseState.LeftButton == platform::ButtonState::Pressed;
    if (was || is) {
        TouchLocation mouse;
        mouse.Id = MOUSE_TOUCH_ID;
        // Up then down is Pressed, down in both frames is Moved, and down then up is Released.
        // With the button up in both frames no mouse entry is made.
        mouse.State = !was ? TouchLocationState::Pressed
                           : (is ? TouchLocationState::Moved : TouchLocationState::Released);
        mouse.Position = ToDesign(Vector2(float(mouseState.X), float(mouseState.Y)), *drawMode);
        mouse.PreviousPosition =
            ToDesign(Vector2(float(lastMouseState.X), float(lastMouseState.Y)), *drawMode);
        mouse.PreviousState = TouchLocationState::Moved;
        mouse.HasPrevious = true;
        // Cancellation is passed on only in the frame of the release.
        mouse.Cancelled = !is && mouseState.LeftCancelled;
        if (mouseTapStart)
            mouse.TapStart = ToDesign(*mouseTapStart, *drawMode);
        result.push_back(mouse);
    }
    return result;
}

bool QuarloGame::IsKeyPressed(platform::Keys key) const
{
    // True only in the frame in which the key goes down; a held key is in both states.
    return keyboardState.IsKeyDown(key) && !lastKeyboardState.IsKeyDown(key);
}

bool QuarloGame::IsKeyDown(platform::Keys key) const
{
    return keyboardState.IsKeyDown(key);
}

bool QuarloGame::IsKeyJustReleased(platform::Keys key) const
{
    return !keyboardState.IsKeyDown(key) && lastKeyboardState.IsKeyDown(key);
}

int QuarloGame::GetScrollWheelDelta() const
{
    return mouseState.ScrollWheelValue - lastMouseState.ScrollWheelValue;
}

// ---- forwarders ----

namespace {
services::PlatformHelper& RequireHelper()
{
    // The forwarders below go through this check, so a call without a helper ends in an exception
    // and not in a null dereference.
    if (!QuarloGame::PlatformHelper)
        throw std::logic_error("QuarloGame: no platform helper installed");
    return *QuarloGame::PlatformHelper;
}
} // namespace

std::shared_ptr<platform::Texture2D> QuarloGame::LoadTexture(const std::string& key)
{
    return RequireHelper().LoadTexture(key);
}

std::string QuarloGame::GetResourceString(const std::string& id)
{
    return RequireHelper().GetResourceString(id);
}

std::unique_ptr<std::istream> QuarloGame::OpenResolvedResourceStream(const std::string& path)
{
    return RequireHelper().OpenResolvedResourceStream(path);
}

std::string QuarloGame::GetVersionString()
{
    return RequireHelper().GetVersionString();
}

// ---- design resolutions ----

void QuarloGame::SetupDrawMode(QuarloGameComponent& component)
{
    platform::Rectangle bounds = Window().ClientBounds();
    if (bounds.Width <= 0 || bounds.Height <= 0) {
        // A minimised window keeps the last fitting.
        if (!component.DrawMode && !component.AllDrawModes.empty())
            component.DrawMode = component.AllDrawModes[0];
        return;
    }
    float w = float(bounds.Width);
    float h = float(bounds.Height);
    std::shared_ptr<DrawMode> chosen;
    double best = 0;
    for (const auto& mode : component.AllDrawModes) {
        // Every mode is fitted, not just the chosen one. For a 1600x900 window, 800x480 is about
        // 0.11 away in aspect ratio and 480x800 about 1.18, so the first wins. On a tie the
        // earlier mode stays, because the comparison is strict.
        double distance = mode->Fit(w, h);
        if (!chosen || distance < best) {
            chosen = mode;
            best = distance;
        }
    }
    // Null when the component has no draw modes; OnResize is called in that case too.
    component.DrawMode = chosen;
    component.OnResize();
}

void QuarloGame::OnResize()
{
    platform::Rectangle bounds = Window().ClientBounds();
    if (bounds.Width <= 0 || bounds.Height <= 0)
        return;
    for (size_t i = 0; i < Components().size(); ++i) {
        auto* screen = dynamic_cast<QuarloGameComponent*>(Components()[i]);
        // Hidden screens are passed over; StartTransition fits a screen to the current window
        // before it shows it.
        if (!screen || !screen->Visible())
            continue;
        SetupDrawMode(*screen);
        for (QuarloGameComponent* child = screen->ActiveChild; child; child = child->ActiveChild)
            SetupDrawMode(*child);
    }
}

// ---- screen transitions ----

void QuarloGame::StartTransition(const std::string& dest)
{
    if (dest.empty())
        throw std::invalid_argument("StartTransition: missing destination");
    QuarloGameComponent* destination = Item(dest);
    // Checked before the test for a running slide, so an unknown name is reported even when the
    // request would be ignored.
    if (!destination)
        throw std::runtime_error("Unknown Transition Targets");
    if (IsTransitioning)
        return;
    // Sliding onto itself would leave the current screen hidden but taking input.
    if (dest == TransitionSource)
        return;

    TransitionTime = TimeSpan::Zero();
    IsTransitioning = true;
    TransitionDest = dest;
    // Assets and fitting come before the screen turns visible, so its first drawn frame has both.
    // It is left for Update to enable at the end of the slide.
    destination->DemandAllAssets();
    SetupDrawMode(*destination);
    destination->SetVisible(true);
    if (auto* source = Item(TransitionSource))
        source->SetEnabled(false);
}

double QuarloGame::GetEasedTransitionFrame() const
{
    double t = TransitionTime.TotalMilliseconds() / BaseTransitionTime.TotalMilliseconds();
    // The clamp keeps the eased value between 0 and 1 if the clock runs past the end.
    t = std::clamp(t, 0.0, 1.0);
    // Cubic ease-out, fast at first and slow at the end: at half the time the slide is already at
    // 1 - 0.125 = 0.875.
    return 1 - std::pow(1 - t, 3);
}

int QuarloGame::ComponentIndex(const QuarloGameComponent* component)
{
    for (size_t i = 0; i < Components().size(); ++i)
        if (Components()[i] == component)
            return int(i);
    return -1;
}

float QuarloGame::SlideOffset(const platform::GameComponent* component)
{
    const QuarloGameComponent* dest = Item(TransitionDest);
    const QuarloGameComponent* source = Item(TransitionSource);
    // Components that take no part in the slide stay where they are.
    if (component != dest && component != source)
        return 0;
    double e = GetEasedTransitionFrame();
    double w = Window().ClientBounds().Width;
    // The order in Components() sets the direction: a destination added after the source enters
    // from the right. With a width of 800 and an eased value of 0.875 it stands at 100 and the
    // source at -700, so the two stay edge to edge.
    bool fromRight = ComponentIndex(dest) > ComponentIndex(source);
    if (component == dest)
        return float(fromRight ? w - e * w : -w + e * w);
    return float(fromRight ? -e * w : e * w);
}

// ---- background ----

namespace {
// The texture of a key, or null while it is not (yet) loaded.
const platform::Texture2D* LoadedTexture(const std::string& key)
{
    if (key.empty() || !AssetHelper::Contains(key))
        return nullptr;
    return AssetHelper::GetTexture(key);
}
} // namespace

void QuarloGame::SetBackgroundImage(const std::string& background)
{
    // Once everything is loaded, a key the registry does not hold as a
    // texture would fail at every draw: keep the current background instead.
    if (AssetHelper::Loaded() && !LoadedTexture(background)) {
        std::cerr << "QuarloGame: background '" << background << "' is not a loaded texture; kept '"
                  << backgroundImage << "'\n";
        return;
    }
    // The fade borrows the length of a screen slide. Update counts the time down, and
    // DrawBackground derives the opacity from what is left.
    if (!lastBackgroundImage.empty() && background != backgroundImage)
        backgroundTransitionTime = BaseTransitionTime;
    lastBackgroundImage = backgroundImage;
    backgroundImage = background;
}

float QuarloGame::GetBackgroundScale(const platform::Texture2D& tex, float screenWidth, float screenHeight)
{
    float s = screenWidth / tex.Width();
    if (tex.Height() * s <= screenHeight)
        s = screenHeight / tex.Height();
    return s;
}

void QuarloGame::DrawBackground(const GameTime&)
{
    platform::Rectangle bounds = Window().ClientBounds();
    float w = float(bounds.Width);
    float h = float(bounds.Height);
    auto drawCovering = [&](const platform::Texture2D& tex, Color color) {
        gameBatch->platform::SpriteBatch::Draw(tex, Vector2(w / 2, h / 2), std::nullopt, color, 0,
                                               Vector2(tex.Width() / 2.0f, tex.Height() / 2.0f),
                                               GetBackgroundScale(tex, w, h), platform::SpriteEffects::None,
                                               0);
    };
    const platform::Texture2D* current = LoadedTexture(backgroundImage);
    if (lastBackgroundImage.empty() || backgroundTransitionTime == TimeSpan::Zero()) {
        if (current)
            drawCovering(*current, Color::White());
        return;
    }
    // The share of the fade still to go, from 1 down to 0. The old image is drawn opaque and the
    // new one over it, so with a quarter left the new one has an opacity of 0.75.
    double f = backgroundTransitionTime.TotalMilliseconds() / BaseTransitionTime.TotalMilliseconds();
    if (const platform::Texture2D* last = LoadedTexture(lastBackgroundImage))
        drawCovering(*last, Color::White());
    if (current)
        drawCovering(*current, Color::White() * float(1 - f));
}

services::HighScoreManager& QuarloGame::GetScoreManager(const std::string& name, bool rankMode)
{
    // The manager is created at the first request for a name. Later calls return the same object,
    // and their rankMode has no effect.
    auto& slot = ScoreManagers[name];
    if (!slot)
        slot = std::make_unique<services::HighScoreManager>(name, rankMode);
    return *slot;
}

} // namespace framework
