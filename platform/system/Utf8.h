#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text as code points or UTF-16 units, for the fonts and for files
// written in UTF-16. Malformed input never stops decoding or reads past the
// end: each bad byte (a stray continuation or lead byte, a truncated, overlong
// or surrogate sequence, a value past U+10FFFF) gives one U+FFFD and decoding
// goes on with the next byte.
namespace platform {

inline constexpr char32_t REPLACEMENT_CHARACTER = U'\uFFFD';

// The code point starting at `at`, which moves past it (one byte at least);
// U+FFFD, `at` unchanged, when `at` is already at the end.
char32_t NextCodePoint(std::string_view text, std::size_t& at);

// Every code point of the text.
std::u32string DecodeUtf8(std::string_view text);

// Calls f with each UTF-16 code unit of the text (glyph ids are 16-bit):
// code points past U+FFFF become a surrogate pair.
template <class F> void ForEachUtf16Unit(std::string_view text, F&& f)
{
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t cp = NextCodePoint(text, at);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            f(char16_t(0xD800 + (cp >> 10)));
            f(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            f(char16_t(cp));
        }
    }
}

// Appends the UTF-8 form of a code point; a surrogate or a value past
// U+10FFFF is written as U+FFFD, so the output is always well-formed.
void AppendUtf8(std::string& out, char32_t cp);

// The text with each byte the decoder cannot read replaced by U+FFFD, so a
// JSON writer takes it; well-formed text comes back unchanged.
std::string ToValidUtf8(std::string_view text);

// Number of code points of well-formed UTF-8 (continuation bytes not counted).
std::size_t Utf8Length(std::string_view text);

// The first `count` code points.
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

} // namespace platform
