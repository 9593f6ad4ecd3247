/*
 * Holds the game's component list and passes the host's calls on to it: Initialize once, then
 * Update and Draw for each frame. State setters return early on an unchanged value, so their hooks
 * and events mark real changes. ShutDown ends the run by telling the game first and the
 * process-wide suspension handlers last.
 */
#include "platform/host/Game.h"

#include "platform/host/AppSuspension.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

GameComponent::GameComponent(Game& game) : game(game) {}

void GameComponent::SetEnabled(bool value)
{
    if (enabled == value)
        return;
    // Stored before the hook runs, so an override that reads Enabled sees the new value.
    enabled = value;
    OnEnabledChanged();
}

DrawableGameComponent::DrawableGameComponent(Game& game) : GameComponent(game) {}

void DrawableGameComponent::SetVisible(bool value)
{
    if (visible == value)
        return;
    visible = value;
    OnVisibleChanged();
}

void GameComponentCollection::Add(GameComponent* component)
{
    if (!component)
        throw std::invalid_argument("a null component cannot be added to the game");
    // A component listed twice would be updated and drawn twice a frame.
    if (Contains(component))
        throw std::invalid_argument("the component is already in the game's component list");
    items.push_back(component);
}

bool GameComponentCollection::Remove(GameComponent* component)
{
    auto it = std::find(items.begin(), items.end(), component);
    if (it == items.end())
        return false;
    items.erase(it);
    return true;
}

bool GameComponentCollection::Contains(const GameComponent* component) const
{
    return std::find(items.begin(), items.end(), component) != items.end();
}

GameWindow::GameWindow(Rectangle bounds) : bounds(bounds) {}

void GameWindow::SetClientBounds(Rectangle newBounds)
{
    if (newBounds.Width <= 0 || newBounds.Height <= 0)
        return;
    bool sizeChanged = newBounds.Width != bounds.Width || newBounds.Height != bounds.Height;
    // Stored before the event, so a handler reading ClientBounds gets the new size. A change of
    // position alone is kept too, but raises nothing.
    bounds = newBounds;
    if (sizeChanged)
        ClientSizeChanged.Raise();
}

Game::Game(GameServices& services)
    : services(services), content(services.Graphics, services.Audio, services.ContentRoot)
{
}

Game::~Game() = default;

void Game::Initialize()
{
    // Index loop: an Initialize may add components.
    for (size_t i = 0; i < components.size(); ++i)
        components[i]->Initialize();
}

void Game::Update(const GameTime& gameTime)
{
    // The size is read again on each pass, so a component added during an Update is reached in the
    // same frame.
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i]->Enabled())
            components[i]->Update(gameTime);
}

void Game::Draw(const GameTime& gameTime)
{
    for (size_t i = 0; i < components.size(); ++i) {
        // The list holds plain components too; the cast gives null for those and they are skipped.
        auto* drawable = dynamic_cast<DrawableGameComponent*>(components[i]);
        if (drawable && drawable->Visible())
            drawable->Draw(gameTime);
    }
}

void Game::OnActivated()
{
    Activated.Raise();
}

void Game::OnDeactivated()
{
    Deactivated.Raise();
}

void Game::OnSuspending()
{
    Suspending.Raise();
}

void Game::SetActive(bool value)
{
    if (active == value)
        return;
    active = value;
    if (active)
        OnActivated();
    else
        OnDeactivated();
}

void Game::ShutDown()
{
    // Set directly because SetActive would return early for an inactive game and skip
    // OnDeactivated.
    active = false;
    OnDeactivated();
    OnSuspending();
    AppSuspension::Raise();
}

} // namespace platform
