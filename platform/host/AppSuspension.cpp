/*
 * Keeps one process-wide list of callbacks behind a mutex and runs them in the order they
 * subscribed. The id from Subscribe is the key that later removes the entry. One handler's
 * exception does not stop those after it.
 */
#include "platform/host/AppSuspension.h"

#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/Log.h"

namespace platform {

namespace {
std::mutex lock;
std::vector<std::pair<int, std::function<void()>>> handlers;
int nextId = 1;
} // namespace

int AppSuspension::Subscribe(std::function<void()> handler)
{
    std::lock_guard guard(lock);
    const int id = nextId++;
    handlers.emplace_back(id, std::move(handler));
    return id;
}

void AppSuspension::Unsubscribe(int id)
{
    std::lock_guard guard(lock);
    std::erase_if(handlers, [id](const auto& h) { return h.first == id; });
}

void AppSuspension::Raise()
{
    std::vector<std::pair<int, std::function<void()>>> copy;
    {
        // The lock covers only the copy: a handler that calls Subscribe or Unsubscribe would
        // otherwise block on this non-recursive mutex.
        std::lock_guard guard(lock);
        copy = handlers;
    }
    for (auto& h : copy) {
        try {
            h.second();
        } catch (const std::exception& e) {
            Log::Write(std::string("suspension handler failed: ") + e.what());
        } catch (...) {
            Log::Write("suspension handler failed");
        }
    }
}

} // namespace platform
