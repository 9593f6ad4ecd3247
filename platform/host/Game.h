#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/drawing/ContentManager.h"
#include "platform/host/Event.h"
#include "platform/graphics/GraphicsDevice.h"
#include "platform/input/Input.h"
#include "platform/system/Math.h"

// How a game gets its devices: the host comes first. A host (SdlGameHost, or
// HeadlessGameHost in tests) opens the window, the graphics device and the
// audio device in its constructor and hands them out as GameServices. The game
// object takes the GameServices in its constructor, so a derived game's
// constructor can already use Graphics(), Window(), Audio(), Content() and
// Components(). Then host.Run(game) (or HeadlessGameHost::Start) calls
// Initialize and drives the frames:
//
//     platform::SdlGameHost host;
//     MyGame game(host.Services());
//     return host.Run(game);
//
// The host must outlive the game object.

namespace platform {

class Game;
class OverlayCanvas;

class GameComponent {
public:
    explicit GameComponent(Game& game);
    virtual ~GameComponent() = default;
    GameComponent(const GameComponent&) = delete;
    GameComponent& operator=(const GameComponent&) = delete;

    Game& GetGame() const { return game; }
    bool Enabled() const { return enabled; }
    // Calls OnEnabledChanged when the value changes.
    void SetEnabled(bool value);

    virtual void Initialize() {}
    virtual void Update(const GameTime&) {}
    virtual void OnEnabledChanged() {}
    virtual bool IsDrawable() const { return false; }

private:
    Game& game;
    bool enabled = true;
};

class DrawableGameComponent : public GameComponent {
public:
    explicit DrawableGameComponent(Game& game);

    bool Visible() const { return visible; }
    // Calls OnVisibleChanged when the value changes.
    void SetVisible(bool value);

    virtual void Draw(const GameTime&) {}
    virtual void OnVisibleChanged() {}
    bool IsDrawable() const override { return true; }

private:
    bool visible = true;
};

// The game's component list, in update and draw order. It does not own the
// components. Adding a null or an object that is already listed throws
// std::invalid_argument.
class GameComponentCollection {
public:
    void Add(GameComponent* component);
    void push_back(GameComponent* component) { Add(component); }
    // False when it was not listed.
    bool Remove(GameComponent* component);
    bool Contains(const GameComponent* component) const;

    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    GameComponent* operator[](size_t i) const { return items[i]; }
    GameComponent* at(size_t i) const { return items.at(i); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

private:
    std::vector<GameComponent*> items;
};

// The client area of the game's window, in pixels.
class GameWindow {
public:
    explicit GameWindow(Rectangle bounds = {0, 0, 1366, 768});

    Rectangle ClientBounds() const { return bounds; }
    Event<> ClientSizeChanged;

    // Host side: a new client size. A zero-size (minimised) window keeps the
    // last real bounds and raises nothing; a real change raises ClientSizeChanged.
    void SetClientBounds(Rectangle newBounds);

private:
    Rectangle bounds;
};

// What a host lends a game; see the comment at the top of this file.
struct GameServices {
    GraphicsDevice& Graphics;
    GameWindow& Window;
    AudioDevice& Audio;
    std::filesystem::path ContentRoot; // initial root of Content()
};

class Game {
public:
    explicit Game(GameServices& services);
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    GameComponentCollection& Components() { return components; }

    // Initialises every component in list order.
    virtual void Initialize();
    // Updates every enabled component in list order.
    virtual void Update(const GameTime& gameTime);
    // Draws every visible drawable component in list order.
    virtual void Draw(const GameTime& gameTime);
    // The base bodies raise Activated, Deactivated and Suspending.
    virtual void OnActivated();
    virtual void OnDeactivated();
    virtual void OnSuspending();

    Event<> Activated;
    Event<> Deactivated;
    Event<> Suspending;

    GraphicsDevice& Graphics() const { return services.Graphics; }
    GameWindow& Window() const { return services.Window; }
    AudioDevice& Audio() const { return services.Audio; }
    ContentManager& Content() { return content; }
    // The host's snapshot of this frame.
    const InputSnapshot& CurrentInput() const { return input; }
    bool IsActive() const { return active; }

    // Retained controls over the game (not owned): the host hands them each
    // frame's input before Update and draws them after Draw.
    OverlayCanvas* Overlay = nullptr;

    bool IsMouseVisible = true;
    bool IsFixedTimeStep = true;
    TimeSpan TargetElapsedTime = TimeSpan::FromTicks(166'667); // 60 frames a second

    // Asks the host to end the loop after this frame (deactivating and
    // suspending first, as a window close does).
    void Exit() { exitRequested = true; }
    bool ExitRequested() const { return exitRequested; }

    // Host side.
    void SetCurrentInput(InputSnapshot snapshot) { input = std::move(snapshot); }
    // Raises OnActivated/OnDeactivated only when the state changes.
    void SetActive(bool value);
    // The end of a run: OnDeactivated (always, even when already inactive, so
    // whatever changed since is saved too), then OnSuspending.
    void ShutDown();

private:
    GameServices services;
    ContentManager content;
    GameComponentCollection components;
    InputSnapshot input;
    bool active = true;
    bool exitRequested = false;
};

} // namespace platform
