/*
 * Folds A-Z by hand on both sides, so the locale plays no part and other bytes must match exactly.
 */
#pragma once
#include <string_view>

namespace platform {

// ASCII case-insensitive prefix test (schemes, protocol words).
inline bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    // Keeps s[i] in range below.
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    // An empty prefix matches any s.
    return true;
}

} // namespace platform
