#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace promo {

// Readers of the JSON that promotion and pop-up offers carry. The string and
// integer readers tolerate a missing key; the array and object readers throw
// std::runtime_error for it. Every other helper is the framework's.
class JsonHelpers {
public:
    using Json = nlohmann::ordered_json;

    // Missing: none; any value that is not a string (null included) throws.
    static std::optional<std::string> ReadNullableStringFromJsonObject(const Json& obj,
                                                                       const std::string& key);
    // Missing: 0. A number rounds to the nearest integer, halves to even;
    // anything else, or a value outside the 32-bit range, throws.
    static int32_t ReadIntFromJsonObject(const Json& obj, const std::string& key);
    static const Json& ReadArray(const Json& obj, const std::string& key);
    static const Json& ReadObjectFromJson(const Json& obj, const std::string& key);
    static std::vector<double> ConvertJsonArrayToDoubleArray(const Json& obj, const std::string& key);

    static Json ParseToObject(const std::string& text);
    static void AddNullableStringToJsonObject(Json& obj, const std::string& key,
                                              const std::optional<std::string>& value);
    static void AddIntToJsonObject(Json& obj, const std::string& key, int32_t value);
    static const Json& ReadJsonValue(const Json& obj, const std::string& key);
    static std::string ReadStringFromValue(const Json& value);
    static void AddStringToArray(Json& array, const std::string& value);
    static const Json& ReadObjectFromValue(const Json& value);
};

} // namespace promo
