#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/services/StoppableJson.h"

namespace framework::services {

// Builds a value from the JSON library's parse events, equal to what its own
// parse builds, at a cost linear in the text: the nesting limit is checked as
// each container opens (the library's parse with a callback rescans the
// enclosing container at the end of every object), and a member of a wide
// ordered object is found through an index (the library's ordered map walks
// every member before it). Throws std::runtime_error past the nesting limit,
// the library's own exception for malformed text, and ParseStopped once
// `stopping` holds, asked every few thousand values; what was built by then
// goes through LetGoJson.
template <class J> class BoundedJsonBuilder {
public:
    explicit BoundedJsonBuilder(std::size_t maxDepth, std::function<bool()> stopping = {})
        : maxDepth(maxDepth), stopping(std::move(stopping))
    {
    }
    ~BoundedJsonBuilder() { LetGoJson(result, stopping); }
    BoundedJsonBuilder(const BoundedJsonBuilder&) = delete;
    BoundedJsonBuilder& operator=(const BoundedJsonBuilder&) = delete;

    J Take() { return std::move(result); }

    // The library's event interface.
    bool null() { return Put(nullptr); }
    bool boolean(bool value) { return Put(value); }
    bool number_integer(typename J::number_integer_t value) { return Put(value); }
    bool number_unsigned(typename J::number_unsigned_t value) { return Put(value); }
    bool number_float(typename J::number_float_t value, const typename J::string_t&) { return Put(value); }
    bool string(typename J::string_t& value) { return Put(std::move(value)); }
    bool binary(typename J::binary_t& value) { return Put(J::binary(std::move(value))); }
    bool start_object(std::size_t) { return Open(J::object()); }
    bool start_array(std::size_t) { return Open(J::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }
    bool key(typename J::string_t& name)
    {
        Frame& frame = open.back();
        auto& members = frame.Value->template get_ref<Object&>();
        if constexpr (IS_ORDERED)
            frame.Member = &OrderedMember(frame, members, std::move(name));
        else
            frame.Member = &members[std::move(name)]; // a repeated name takes the later value
        return true;
    }
    // Rethrown as the library's own parse throws it, with its own type.
    template <class Error> bool parse_error(std::size_t, const std::string&, const Error& error)
    {
        throw error;
    }

private:
    using Object = typename J::object_t;
    // The ordered map is a vector of its members.
    static constexpr bool IS_ORDERED =
        std::is_base_of_v<std::vector<typename Object::value_type, typename Object::allocator_type>, Object>;

    // Up to this many members a name is found by a walk; past it, by the index.
    static constexpr std::size_t WALKED_MEMBERS = 16;

    // Orders member positions by their names.
    struct ByName {
        const Object* Members;
        bool operator()(std::size_t a, std::size_t b) const
        {
            return (Members->begin() + a)->first < (Members->begin() + b)->first;
        }
    };

    struct Frame {
        J* Value;
        J* Member = nullptr; // an object's member whose value comes next
        std::unique_ptr<std::set<std::size_t, ByName>> Names;
    };

    bool Put(J value)
    {
        Place(std::move(value));
        return true;
    }

    // Puts the value where the text has it. An open container never moves:
    // values go only into the innermost one.
    J* Place(J value)
    {
        ThrowIfStopping(stopping, values++);
        if (open.empty()) {
            result = std::move(value);
            return &result;
        }
        Frame& frame = open.back();
        if (frame.Value->is_array()) {
            frame.Value->push_back(std::move(value));
            return &frame.Value->back();
        }
        *frame.Member = std::move(value);
        return frame.Member;
    }

    bool Open(J container)
    {
        if (open.size() >= maxDepth)
            throw std::runtime_error("JSON: nested deeper than " + std::to_string(maxDepth) + " levels");
        open.push_back(Frame{Place(std::move(container)), nullptr, nullptr});
        return true;
    }

    bool Close()
    {
        open.pop_back();
        return true;
    }

    // The member of that name, added last when it is new; a repeated name
    // keeps its first place and takes the later value, as the ordered map does.
    J& OrderedMember(Frame& frame, Object& members, typename J::string_t&& name)
    {
        if (!frame.Names) {
            for (auto& [existing, value] : members)
                if (existing == name)
                    return value;
            AddMember(members, std::move(name));
            if (members.size() > WALKED_MEMBERS) {
                frame.Names = std::make_unique<std::set<std::size_t, ByName>>(ByName{&members});
                for (std::size_t i = 0; i < members.size(); ++i)
                    frame.Names->insert(i);
            }
            return members.back().second;
        }
        AddMember(members, std::move(name));
        auto [it, added] = frame.Names->insert(members.size() - 1);
        if (!added) {
            members.pop_back();
            return (members.begin() + static_cast<std::ptrdiff_t>(*it))->second;
        }
        return members.back().second;
    }

    // A member's name is const, so the ordered map's vector copies its members
    // as it grows (their move may throw): a wide value before a new member would
    // be copied whole, unasked and unstoppable. Grown here, values are moved.
    static void AddMember(Object& members, typename J::string_t&& name)
    {
        if (members.size() == members.capacity()) {
            Object grown;
            grown.reserve(members.capacity() < 4 ? 4 : 2 * members.capacity());
            for (auto& [existing, value] : members)
                grown.emplace_back(existing, std::move(value));
            members.swap(grown);
        }
        members.emplace_back(std::move(name), nullptr);
    }

    std::size_t maxDepth;
    std::function<bool()> stopping;
    std::size_t values = 0;
    std::vector<Frame> open;
    J result;
};

} // namespace framework::services
