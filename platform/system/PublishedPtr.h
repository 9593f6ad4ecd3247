#pragma once
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// A reference replaced whole on one thread and read on others. A small lock in
// place of std::atomic<std::shared_ptr>: libstdc++ guards that with a spin bit
// ThreadSanitizer cannot see, so real races would hide among false reports.
template <typename T> class PublishedPtr {
public:
    PublishedPtr() = default;
    explicit PublishedPtr(std::shared_ptr<T> initial) : value(std::move(initial)) {}
    PublishedPtr(const PublishedPtr&) = delete;
    PublishedPtr& operator=(const PublishedPtr&) = delete;

    std::shared_ptr<T> load() const
    {
        std::lock_guard guard(lock);
        return value;
    }
    void store(std::shared_ptr<T> next)
    {
        std::lock_guard guard(lock);
        value = std::move(next);
    }
    // Publishes next only while the reference is still expected; otherwise
    // expected becomes the current one.
    bool compare_exchange_strong(std::shared_ptr<T>& expected, std::shared_ptr<T> next)
    {
        std::lock_guard guard(lock);
        if (value != expected) {
            expected = value;
            return false;
        }
        value = std::move(next);
        return true;
    }

private:
    mutable std::mutex lock;
    std::shared_ptr<T> value;
};

} // namespace platform
