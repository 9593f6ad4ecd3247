#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers of the promotion client's protocol.
namespace promo {

std::string ToLower(std::string_view text);
// A decimal integer with optional surrounding blanks and sign; none when the
// text is anything else or the value does not fit.
std::optional<int64_t> TryParseInt64(std::string_view text);
std::optional<int32_t> TryParseInt32(std::string_view text);
// How much of an outside text a log line keeps.
inline constexpr size_t MAX_LOGGED_TEXT_BYTES = 512;
// Text from a service (or a message quoting it), made safe for one log line:
// control bytes become "\n", "\r", "\t" or "\xHH", and a text longer than
// maxBytes is cut at a character boundary and ends in
// " [cut: N bytes in all]". Use it for every such value that reaches a log.
std::string LoggableText(std::string_view text, size_t maxBytes = MAX_LOGGED_TEXT_BYTES);

} // namespace promo
