#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/Log.h"

// Small text helpers of the promotion client's protocol.
namespace promo {

std::string ToLower(std::string_view text);
// A decimal integer with optional surrounding blanks and sign; none when the
// text is anything else or the value does not fit.
std::optional<int64_t> TryParseInt64(std::string_view text);
std::optional<int32_t> TryParseInt32(std::string_view text);
// Outside text made safe for one log line (cut and escaped).
using platform::LoggableText;
using platform::MAX_LOGGED_TEXT_BYTES;

} // namespace promo
