#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Small text helpers of the promotion client's protocol.
namespace promo {

// Without leading and trailing white space.
std::string Trim(std::string_view text);
std::string ToLower(std::string_view text);
// A decimal integer with optional surrounding blanks and sign; none when the
// text is anything else or the value does not fit.
std::optional<int64_t> TryParseInt64(std::string_view text);
std::optional<int32_t> TryParseInt32(std::string_view text);
// The text after the first colon; empty when there is none.
std::string ValueAfterFirstColon(std::string_view line);
// Outside text made safe for a log line: cut to maxBytes (then "..."), and
// control characters, backslashes and bytes from 0x7F written as \xHH.
std::string ForLog(std::string_view text, size_t maxBytes = 200);

} // namespace promo
