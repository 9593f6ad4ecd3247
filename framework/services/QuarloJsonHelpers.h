#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace framework::services {

// Member access on JSON objects with one fixed policy for absent values: only
// the nullable-string writer, the nullable-string reader and the integer reader
// tolerate them; every other reader throws std::runtime_error naming the key.
// Objects keep member order (ordered_json), since they go to peers and files.
class QuarloJsonHelpers {
public:
    using Json = nlohmann::ordered_json;

    // Throws nlohmann::json::parse_error for bad text, std::runtime_error for a non-object.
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

} // namespace framework::services
