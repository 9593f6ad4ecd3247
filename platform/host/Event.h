#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace platform {

// A multicast event. Handlers may subscribe or unsubscribe while it is raised:
// Raise iterates over a copy of the handler list.
template <class... A> class Event {
public:
    int Subscribe(std::function<void(A...)> handler)
    {
        int id = nextId++;
        handlers.emplace_back(id, std::move(handler));
        return id;
    }

    void Unsubscribe(int id)
    {
        std::erase_if(handlers, [id](const auto& h) { return h.first == id; });
    }

    void Raise(A... args)
    {
        auto copy = handlers;
        for (auto& h : copy)
            h.second(args...);
    }

    bool Empty() const { return handlers.empty(); }

private:
    std::vector<std::pair<int, std::function<void(A...)>>> handlers;
    int nextId = 1;
};

} // namespace platform
