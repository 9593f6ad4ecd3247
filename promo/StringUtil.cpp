#include "promo/StringUtil.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace promo {

std::string Trim(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string ToLower(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::optional<int64_t> TryParseInt64(std::string_view text)
{
    std::string t = Trim(text);
    std::string_view v = t;
    if (!v.empty() && v[0] == '+') {
        v.remove_prefix(1);
        if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])))
            return std::nullopt;
    }
    int64_t value = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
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

std::string ValueAfterFirstColon(std::string_view line)
{
    size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(line.substr(colon + 1));
}

std::string ForLog(std::string_view text, size_t maxBytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    const bool cut = text.size() > maxBytes;
    for (unsigned char c : text.substr(0, maxBytes)) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (cut)
        out += "...";
    return out;
}

} // namespace promo
