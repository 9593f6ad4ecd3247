/*
 * Converts between UTF-8 bytes and code points, and repairs, counts and cuts UTF-8 text.
 * DecodeUtf8 and ToValidUtf8 both step through the text with NextCodePoint, so they agree on what
 * is malformed. Utf8Length and Utf8Prefix look only at which bytes are continuation bytes and do
 * not validate.
 */
#include "platform/system/Utf8.h"

#include <cstdint>

namespace platform {

char32_t NextCodePoint(std::string_view text, std::size_t& at)
{
    if (at >= text.size())
        return REPLACEMENT_CHARACTER;
    const auto lead = uint8_t(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    // A sequence needs extra + 1 bytes: a three-byte lead with two bytes left gives 2 <= 2 and
    // counts as truncated.
    if (extra == 0 || text.size() - at <= std::size_t(extra)) {
        ++at;
        return REPLACEMENT_CHARACTER;
    }
    // Keeps the payload bits of the lead byte. For E2 82 AC, extra is 2 and the mask 0x0F, so
    // value goes 0x2, 0x82, 0x20AC.
    uint32_t value = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = uint8_t(text[at + std::size_t(k)]);
        if ((c & 0xC0) != 0x80) {
            // Steps over the lead only, so the byte that broke the sequence is decoded in its own
            // right: E2 41 gives U+FFFD, then 'A'.
            ++at;
            return REPLACEMENT_CHARACTER;
        }
        value = value << 6 | (c & 0x3F);
    }
    // The shortest form only, and only scalar values.
    static constexpr uint32_t MIN[] = {0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, below the two-byte minimum 0x80, and is refused as overlong.
    if (value < MIN[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return REPLACEMENT_CHARACTER;
    }
    at += std::size_t(extra) + 1;
    return value;
}

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string out;
    // Each code point uses up at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        out += NextCodePoint(text, at);
    return out;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = REPLACEMENT_CHARACTER;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string ToValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        // A real U+FFFD takes three bytes: one byte read as it is a bad byte.
        if (NextCodePoint(text, at) == REPLACEMENT_CHARACTER && at - from == 1)
            AppendUtf8(out, REPLACEMENT_CHARACTER);
        else
            out.append(text.substr(from, at - from));
    }
    return out;
}

std::size_t Utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (char c : text)
        count += (uint8_t(c) & 0xC0) != 0x80;
    return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        // Stops at the lead byte after the last wanted code point, so its continuation bytes stay
        // in: count 1 on C3 A9 61 returns two bytes.
        if ((uint8_t(text[i]) & 0xC0) != 0x80) {
            if (count == 0)
                break;
            --count;
        }
    }
    return text.substr(0, i);
}

} // namespace platform
