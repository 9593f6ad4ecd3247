#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace framework {

// Decodes UTF-8 into UTF-16 code units (glyph ids are 16-bit); a malformed
// byte sequence gives U+FFFD and decoding goes on after it.
template <class F> void ForEachUtf16Unit(std::string_view text, F&& f)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        auto b = uint8_t(text[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else {
            int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
            if (extra > 0 && i + size_t(extra) < n) {
                uint32_t v = b & (0x3F >> extra);
                bool ok = true;
                for (int k = 1; ok && k <= extra; ++k) {
                    auto c = uint8_t(text[i + size_t(k)]);
                    ok = (c & 0xC0) == 0x80;
                    v = v << 6 | (c & 0x3F);
                }
                static constexpr uint32_t MIN[] = {0, 0x80, 0x800, 0x10000};
                if (ok && v >= MIN[extra] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                    cp = v;
                    len = size_t(extra) + 1;
                }
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            f(char16_t(0xD800 + (cp >> 10)));
            f(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            f(char16_t(cp));
        }
    }
}

// Number of code points of well-formed UTF-8 (continuation bytes not counted).
inline size_t Utf8Length(std::string_view text)
{
    size_t count = 0;
    for (char c : text)
        count += (uint8_t(c) & 0xC0) != 0x80;
    return count;
}

// The first `count` code points.
inline std::string_view Utf8Prefix(std::string_view text, size_t count)
{
    size_t i = 0;
    for (; i < text.size(); ++i) {
        if ((uint8_t(text[i]) & 0xC0) != 0x80) {
            if (count == 0)
                break;
            --count;
        }
    }
    return text.substr(0, i);
}

} // namespace framework
