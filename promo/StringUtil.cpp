/*
 * Lower-cases text byte by byte and parses decimal integers without throwing, the 32-bit parser
 * being the 64-bit one with a range check.
 */
#include "promo/StringUtil.h"

#include "platform/drawing/Text.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace promo {

std::string ToLower(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<int64_t> TryParseInt64(std::string_view text)
{
    std::string_view v = platform::Trim(text);
    // from_chars accepts a minus sign but no plus, so the plus is removed by hand. The digit test
    // then stops "+-5" from being read as -5.
    if (!v.empty() && v[0] == '+') {
        v.remove_prefix(1);
        if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])))
            return std::nullopt;
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // The whole text must be used up: "12x" stops at the x and gives none, as does empty text.
    if (ec != std::errc() || end != v.data() + v.size())
        return std::nullopt;
    return value;
}

std::optional<int32_t> TryParseInt32(std::string_view text)
{
    auto v = TryParseInt64(text);
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

} // namespace promo
