/*
 * Appends values to a mutex-guarded list allocated with new, which static destruction leaves
 * alone.
 */
#include "platform/system/KeptUntilExit.h"

#include <mutex>
#include <vector>

namespace platform {

void KeepUntilExit(std::shared_ptr<void> value)
{
    static auto& lock = *new std::mutex;
    static auto& kept = *new std::vector<std::shared_ptr<void>>;
    std::lock_guard guard(lock);
    kept.push_back(std::move(value));
}

} // namespace platform
