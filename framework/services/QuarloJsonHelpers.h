#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "framework/services/BoundedJsonBuilder.h"

namespace framework::services {

// Member access on JSON objects with one fixed policy for absent values: only
// the nullable-string writer, the nullable-string reader and the integer reader
// tolerate them; every other reader throws std::runtime_error naming the key.
// Objects keep member order (ordered_json), since they go to peers and files.
class QuarloJsonHelpers {
public:
    using Json = nlohmann::ordered_json;

    // Limits for JSON text from the network or from files it wrote: deeper
    // nesting or a longer text is unreadable, as malformed text is.
    static constexpr size_t MAX_NESTING_DEPTH = 48;
    static constexpr size_t MAX_TEXT_BYTES = 8 * 1024 * 1024;

    // Parses with the nesting and size limits above (or the ones given), in
    // time linear in the text's length.
    // Throws std::runtime_error for text past a limit, nlohmann::json::parse_error
    // for malformed text, ParseStopped once `stopping` holds (asked as the
    // values are read). Use this for every text that comes from outside.
    template <class J = Json>
    static J ParseBounded(std::string_view text, size_t maxDepth = MAX_NESTING_DEPTH,
                          size_t maxBytes = MAX_TEXT_BYTES, const std::function<bool()>& stopping = {});

    // Whether the value nests no deeper than maxDepth containers; walks without
    // recursion, so it is safe on any value, however it was built.
    template <class J = Json> static bool NestingWithin(const J& value, size_t maxDepth = MAX_NESTING_DEPTH);

    // Throws nlohmann::json::parse_error for bad text, std::runtime_error for a
    // non-object or text past the limits of ParseBounded.
    static Json ParseToObject(const std::string& jsonString);

    // Value none leaves the object as it is.
    static void AddNullableStringToJsonObject(Json& obj, const std::string& key,
                                              const std::optional<std::string>& value);
    static void AddIntToJsonObject(Json& obj, const std::string& key, int32_t value);
    static void AddFloatToJsonObject(Json& obj, const std::string& key, float value);
    static void AddStringToArray(Json& jsonArray, const std::string& val);

    static const Json& ReadJsonValue(const Json& obj, const std::string& key);
    static std::string ReadStringFromValue(const Json& val);
    static const Json& ReadObjectFromValue(const Json& val);
    static const Json& ReadObjectFromJson(const Json& obj, const std::string& key);
    static const Json& ReadArray(const Json& obj, const std::string& key);
    static std::vector<double> ConvertJsonArrayToDoubleArray(const Json& obj, const std::string& arrayKey);
    // Absent member: none; a member that is not a string (null included) throws.
    static std::optional<std::string> ReadNullableStringFromJsonObject(const Json& obj,
                                                                       const std::string& key);
    // Absent member: 0; truncates toward zero and clamps to the 32-bit range.
    static int32_t ReadIntFromJsonObject(const Json& obj, const std::string& key);
};

template <class J>
J QuarloJsonHelpers::ParseBounded(std::string_view text, size_t maxDepth, size_t maxBytes,
                                 const std::function<bool()>& stopping)
{
    if (text.size() > maxBytes)
        throw std::runtime_error("JSON: text longer than " + std::to_string(maxBytes) + " bytes");
    // Stopping at the first container past the limit keeps a deep text from
    // ever being built, copied or freed recursively.
    BoundedJsonBuilder<J> builder(maxDepth, stopping);
    J::sax_parse(text.begin(), text.end(), &builder);
    return builder.Take();
}

template <class J> bool QuarloJsonHelpers::NestingWithin(const J& value, size_t maxDepth)
{
    std::vector<std::pair<const J*, size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        auto [v, depth] = pending.back();
        pending.pop_back();
        if (!v->is_structured())
            continue;
        if (depth >= maxDepth)
            return false;
        for (const auto& child : *v)
            pending.emplace_back(&child, depth + 1);
    }
    return true;
}

} // namespace framework::services
