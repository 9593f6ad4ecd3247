/*
 * Reads and writes members of JSON values with type checks, turning a mismatch into a
 * std::runtime_error. Text enters through ParseToObject, which leaves the limits to ParseBounded
 * and then insists on an object. Writers turn a null target into an empty container before adding
 * to it. Readers of nested values return references into the caller's document, so that document
 * must outlive them and stay unmodified meanwhile.
 */
#include "framework/services/QuarloJsonHelpers.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace framework::services {

using Json = QuarloJsonHelpers::Json;

namespace {

// Marked noreturn because callers go on to use the value they have just checked, with no branch
// for failure.
[[noreturn]] void Fail(const std::string& message)
{
    throw std::runtime_error("JSON: " + message);
}

void RequireObject(const Json& obj)
{
    if (!obj.is_object())
        Fail("not an object");
}

} // namespace

Json QuarloJsonHelpers::ParseToObject(const std::string& jsonString)
{
    Json parsed = ParseBounded(jsonString);
    // Valid JSON of another kind, such as an array or a bare null, is refused only here, after
    // parsing has succeeded.
    if (!parsed.is_object())
        Fail("text is not a JSON object");
    return parsed;
}

void QuarloJsonHelpers::AddNullableStringToJsonObject(Json& obj, const std::string& key,
                                                      const std::optional<std::string>& value)
{
    // Leaves before the null conversion and the type check, so an absent value keeps a null target
    // null and never throws.
    if (!value)
        return;
    if (obj.is_null())
        obj = Json::object();
    RequireObject(obj);
    obj[key] = *value;
}

void QuarloJsonHelpers::AddIntToJsonObject(Json& obj, const std::string& key, int32_t value)
{
    if (obj.is_null())
        obj = Json::object();
    RequireObject(obj);
    // An existing key keeps its place in the member order and gets the new value; a new key goes
    // to the end.
    obj[key] = value;
}

void QuarloJsonHelpers::AddFloatToJsonObject(Json& obj, const std::string& key, float value)
{
    if (obj.is_null())
        obj = Json::object();
    RequireObject(obj);
    // Widening is exact and so shows the float's rounding: 0.1f is stored as about 0.10000000149.
    obj[key] = static_cast<double>(value);
}

void QuarloJsonHelpers::AddStringToArray(Json& jsonArray, const std::string& val)
{
    if (jsonArray.is_null())
        jsonArray = Json::array();
    if (!jsonArray.is_array())
        Fail("not an array");
    jsonArray.push_back(val);
}

// Only absence throws here; a member that is present but null is returned, and the type checks of
// the callers then reject it.
const Json& QuarloJsonHelpers::ReadJsonValue(const Json& obj, const std::string& key)
{
    RequireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end())
        Fail("member \"" + key + "\" is missing");
    return *it;
}

std::string QuarloJsonHelpers::ReadStringFromValue(const Json& val)
{
    if (!val.is_string())
        Fail("value is not a string");
    return val.get<std::string>();
}

const Json& QuarloJsonHelpers::ReadObjectFromValue(const Json& val)
{
    if (!val.is_object())
        Fail("value is not an object");
    return val;
}

const Json& QuarloJsonHelpers::ReadObjectFromJson(const Json& obj, const std::string& key)
{
    const Json& v = ReadJsonValue(obj, key);
    if (!v.is_object())
        Fail("member \"" + key + "\" is not an object");
    return v;
}

const Json& QuarloJsonHelpers::ReadArray(const Json& obj, const std::string& key)
{
    const Json& v = ReadJsonValue(obj, key);
    if (!v.is_array())
        Fail("member \"" + key + "\" is not an array");
    return v;
}

// All or nothing: one element that is not a number, null included, throws and no partial result is
// returned. An empty array gives an empty vector.
std::vector<double> QuarloJsonHelpers::ConvertJsonArrayToDoubleArray(const Json& obj,
                                                                     const std::string& arrayKey)
{
    const Json& arr = ReadArray(obj, arrayKey);
    std::vector<double> result;
    result.reserve(arr.size());
    for (const auto& e : arr) {
        if (!e.is_number())
            Fail("member \"" + arrayKey + "\" holds a value that is not a number");
        result.push_back(e.get<double>());
    }
    return result;
}

std::optional<std::string> QuarloJsonHelpers::ReadNullableStringFromJsonObject(const Json& obj,
                                                                               const std::string& key)
{
    RequireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end())
        return std::nullopt;
    if (!it->is_string())
        Fail("member \"" + key + "\" is not a string");
    return it->get<std::string>();
}

// Handles the three ways the library stores numbers: unsigned, signed and floating point.
// Booleans, strings and null are not numbers and throw.
int32_t QuarloJsonHelpers::ReadIntFromJsonObject(const Json& obj, const std::string& key)
{
    RequireObject(obj);
    auto it = obj.find(key);
    if (it == obj.end())
        return 0;
    if (!it->is_number())
        Fail("member \"" + key + "\" is not a number");
    if (it->is_number_integer()) {
        // int64/uint64 storage: clamp without going through double rounding.
        if (it->is_number_unsigned()) {
            // Unsigned storage is tested first, because reading 18446744073709551615 as int64_t
            // would give -1 instead of the upper limit. 3000000000 becomes 2147483647.
            auto u = it->get<uint64_t>();
            return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                       ? std::numeric_limits<int32_t>::max()
                       : static_cast<int32_t>(u);
        }
        auto s = it->get<int64_t>();
        if (s > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        if (s < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(s);
    }
    // Drops the fraction, so 2.9 gives 2 and -2.9 gives -2. NaN survives trunc and is caught next;
    // it would fail both range comparisons and reach the cast.
    double d = std::trunc(it->get<double>());
    if (std::isnan(d))
        Fail("member \"" + key + "\" is not a finite number");
    // Both limits are exact as doubles, so whatever passes these tests fits the cast. Infinities
    // and values such as 1e300 end at the nearer limit.
    if (d >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (d <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

} // namespace framework::services
