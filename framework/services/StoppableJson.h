#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/system/KeptUntilExit.h"

namespace framework::services {

// Thrown by work on outside JSON that saw its stop request: the quit has
// begun, and what was read is left unread, never taken for damage.
class ParseStopped : public std::runtime_error {
public:
    ParseStopped() : std::runtime_error("stopping: the text is left unread") {}
};

// Asked of a stop request every this many values read, built or freed.
inline constexpr std::size_t STOP_CHECK_INTERVAL = 4096;

// Frees the value, leaving it null, one container at a time, so that a stop
// requested meanwhile ends it: what is left then is kept until the process
// ends instead of holding the quit. No request: freed as its destructor would.
template <class J> void LetGoJson(J& value, const std::function<bool()>& stopping)
{
    if (!stopping || !value.is_structured()) {
        value = nullptr;
        return;
    }
    std::vector<J> pending;
    pending.push_back(std::move(value));
    value = nullptr;
    for (std::size_t steps = 1; !pending.empty(); ++steps) {
        if (steps % STOP_CHECK_INTERVAL == 0 && stopping()) {
            platform::KeepUntilExit(std::move(pending));
            return;
        }
        J& top = pending.back();
        J child;
        if (top.is_array() && !top.empty()) {
            auto& items = top.template get_ref<typename J::array_t&>();
            child = std::move(items.back());
            items.pop_back();
        } else if (top.is_object() && !top.empty()) {
            // The last member: the ordered map erases it without moving the others.
            auto last = std::prev(top.end());
            child = std::move(last.value());
            top.erase(last);
        } else {
            pending.pop_back();
            continue;
        }
        if (child.is_structured())
            pending.push_back(std::move(child));
    }
}

// Lets the value go through LetGoJson as the scope ends, however it ends.
template <class J> class LetGoAtEnd {
public:
    LetGoAtEnd(J& value, const std::function<bool()>& stopping) : value(value), stopping(stopping) {}
    ~LetGoAtEnd() { LetGoJson(value, stopping); }
    LetGoAtEnd(const LetGoAtEnd&) = delete;
    LetGoAtEnd& operator=(const LetGoAtEnd&) = delete;

private:
    J& value;
    const std::function<bool()>& stopping;
};

// Throws ParseStopped when asked at the interval and the stop is requested.
inline void ThrowIfStopping(const std::function<bool()>& stopping, std::size_t count)
{
    if (stopping && count % STOP_CHECK_INTERVAL == 0 && stopping())
        throw ParseStopped();
}

// The length of the value's text as dump() writes it, counted without
// building the text and only up to `limit`: none past it, so a wide value
// costs no more than the limit's worth of writing. Throws what dump throws
// for a value it refuses (text that is not UTF-8), and ParseStopped once
// `stopping` holds, asked as the text is counted.
template <class J>
std::optional<std::size_t> DumpedLengthWithin(const J& value, std::size_t limit,
                                              const std::function<bool()>& stopping = {})
{
    struct PastLimit {};
    struct Counter : nlohmann::detail::output_adapter_protocol<char> {
        Counter(std::size_t limit, const std::function<bool()>& stopping) : limit(limit), stopping(stopping)
        {
        }
        void write_character(char) override { Add(1); }
        void write_characters(const char*, std::size_t length) override { Add(length); }
        void Add(std::size_t length)
        {
            ThrowIfStopping(stopping, ++writes);
            written += length;
            if (written > limit)
                throw PastLimit();
        }
        std::size_t limit, writes = 0, written = 0;
        const std::function<bool()>& stopping;
    };
    auto counter = std::make_shared<Counter>(limit, stopping);
    try {
        nlohmann::detail::serializer<J>(counter, ' ').dump(value, false, false, 0);
    } catch (const PastLimit&) {
        return std::nullopt;
    }
    return counter->written;
}

} // namespace framework::services
