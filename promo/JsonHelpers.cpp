/*
 * Reads and writes the JSON values that offers carry. The integer reader does its own checking
 * here, telling a missing key from a value of the wrong kind and holding the result to 32 bits.
 * The other helpers hand their arguments unchanged to the framework's class, so their handling of
 * missing keys and wrong kinds is decided there. No state is kept between calls.
 */
#include "promo/JsonHelpers.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "framework/services/QuarloJsonHelpers.h"

namespace promo {

using framework::services::QuarloJsonHelpers;

std::optional<std::string> JsonHelpers::ReadNullableStringFromJsonObject(const Json& obj,
                                                                         const std::string& key)
{
    return QuarloJsonHelpers::ReadNullableStringFromJsonObject(obj, key);
}

int32_t JsonHelpers::ReadIntFromJsonObject(const Json& obj, const std::string& key)
{
    // On a value that is not an object, find would report the key as missing and the result would
    // be 0, so the wrong kind is refused first.
    if (!obj.is_object())
        throw std::runtime_error("not a JSON object");
    auto it = obj.find(key);
    if (it == obj.end())
        return 0;
    // A null or a number written as text is present but not a number, so it throws instead of
    // reading as 0.
    if (!it->is_number())
        throw std::runtime_error("'" + key + "' is not a number");
    const double value = std::nearbyint(it->get<double>()); // the default mode rounds halves to even
    if (it->is_number_integer() || it->is_number_unsigned()) {
        // Exact check for integers beyond double's precision.
        if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t(std::numeric_limits<int32_t>::max())
                                     : (it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                        it->get<int64_t>() > std::numeric_limits<int32_t>::max()))
            throw std::runtime_error("'" + key + "' is outside the 32-bit range");
        return static_cast<int32_t>(it->get<int64_t>());
    }
    // The range is tested after rounding: 2147483647.4 becomes 2147483647 and passes, while
    // 2147483647.5 goes to the even 2147483648 and throws. Written as a negated test, it also
    // refuses NaN, for which both comparisons are false.
    if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
        throw std::runtime_error("'" + key + "' is outside the 32-bit range");
    return static_cast<int32_t>(value);
}

const JsonHelpers::Json& JsonHelpers::ReadArray(const Json& obj, const std::string& key)
{
    return QuarloJsonHelpers::ReadArray(obj, key);
}

const JsonHelpers::Json& JsonHelpers::ReadObjectFromJson(const Json& obj, const std::string& key)
{
    return QuarloJsonHelpers::ReadObjectFromJson(obj, key);
}

std::vector<double> JsonHelpers::ConvertJsonArrayToDoubleArray(const Json& obj, const std::string& key)
{
    return QuarloJsonHelpers::ConvertJsonArrayToDoubleArray(obj, key);
}

JsonHelpers::Json JsonHelpers::ParseToObject(const std::string& text)
{
    return QuarloJsonHelpers::ParseToObject(text);
}

void JsonHelpers::AddNullableStringToJsonObject(Json& obj, const std::string& key,
                                                const std::optional<std::string>& value)
{
    QuarloJsonHelpers::AddNullableStringToJsonObject(obj, key, value);
}

void JsonHelpers::AddIntToJsonObject(Json& obj, const std::string& key, int32_t value)
{
    QuarloJsonHelpers::AddIntToJsonObject(obj, key, value);
}

const JsonHelpers::Json& JsonHelpers::ReadJsonValue(const Json& obj, const std::string& key)
{
    return QuarloJsonHelpers::ReadJsonValue(obj, key);
}

std::string JsonHelpers::ReadStringFromValue(const Json& value)
{
    return QuarloJsonHelpers::ReadStringFromValue(value);
}

void JsonHelpers::AddStringToArray(Json& array, const std::string& value)
{
    QuarloJsonHelpers::AddStringToArray(array, value);
}

const JsonHelpers::Json& JsonHelpers::ReadObjectFromValue(const Json& value)
{
    return QuarloJsonHelpers::ReadObjectFromValue(value);
}

} // namespace promo
