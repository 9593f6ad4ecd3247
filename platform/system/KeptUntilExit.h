#pragma once
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Holds what a task lets go once the quit has begun, reachable, until the
// process ends: freeing a large value piece by piece could hold the quit as
// long as building it took, and the system takes the memory back at exit.
// Never destroyed, so no static destructor runs behind a late task. Any thread.
void KeepUntilExit(std::shared_ptr<void> value);

template <class T> void KeepUntilExit(T&& value)
{
    KeepUntilExit(std::shared_ptr<void>(std::make_shared<std::decay_t<T>>(std::forward<T>(value))));
}

} // namespace platform
