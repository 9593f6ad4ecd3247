/*
 * Combines focus and minimised state into one answer and calls the subscribed handlers when that
 * answer flips. The single-flag setters pass the other flag's current value to SetWindowState,
 * which compares the answer before and after storing both.
 */
#include "platform/host/AppFocusUtils.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::atomic<bool> focused{true};
std::atomic<bool> minimisedNow{false};

struct Handlers {
    std::mutex mutex;
    std::vector<std::pair<int, std::function<void()>>> list;
    int nextId = 1;
};

Handlers& ActivationHandlers()
{
    static Handlers handlers;
    return handlers;
}

void RaiseIfChanged(bool before)
{
    // Losing focus while already minimised keeps the answer false, so no handler runs.
    if (before == AppFocusUtils::IsAppInFocus())
        return;
    // Handlers run from a copy after the lock is released, so they can subscribe or unsubscribe
    // without deadlock; one removed during the round is still called.
    std::vector<std::pair<int, std::function<void()>>> copy;
    {
        auto& h = ActivationHandlers();
        std::lock_guard lock(h.mutex);
        copy = h.list;
    }
    for (auto& entry : copy)
        entry.second();
}

} // namespace

bool AppFocusUtils::IsAppInFocus()
{
    return focused.load() && !minimisedNow.load();
}

void AppFocusUtils::SetWindowState(bool hasFocus, bool minimised)
{
    const bool before = IsAppInFocus();
    focused = hasFocus;
    minimisedNow = minimised;
    RaiseIfChanged(before);
}

void AppFocusUtils::SetFocused(bool hasFocus)
{
    SetWindowState(hasFocus, minimisedNow.load());
}

void AppFocusUtils::SetMinimised(bool minimised)
{
    SetWindowState(focused.load(), minimised);
}

int AppFocusUtils::SubscribeActivated(std::function<void()> handler)
{
    auto& h = ActivationHandlers();
    std::lock_guard lock(h.mutex);
    // Ids count up from 1 and are not handed out again after removal.
    int id = h.nextId++;
    h.list.emplace_back(id, std::move(handler));
    return id;
}

void AppFocusUtils::UnsubscribeActivated(int id)
{
    auto& h = ActivationHandlers();
    std::lock_guard lock(h.mutex);
    std::erase_if(h.list, [id](const auto& e) { return e.first == id; });
}

int AppFocusUtils::ActivatedSubscriberCount()
{
    auto& h = ActivationHandlers();
    std::lock_guard lock(h.mutex);
    return static_cast<int>(h.list.size());
}

} // namespace platform
