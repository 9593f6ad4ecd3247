#pragma once
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace promo {

// A date and time of the offers, as their caches write it: 100-nanosecond
// ticks since 0001-01-01 00:00:00. 64 bits of ticks hold every date from 0001
// to 9999 and far past it (the system clock's nanoseconds end in 2262), and
// adding a span saturates at the ends instead of wrapping. Whether a value is
// UTC or a local wall-clock reading is the field's to say.
struct OfferTime {
    static constexpr int64_t TICKS_PER_SECOND = 10'000'000;
    static constexpr int64_t TICKS_PER_DAY = TICKS_PER_SECOND * 86'400;

    int64_t Ticks = 0;

    auto operator<=>(const OfferTime&) const = default;

    // Saturating.
    OfferTime operator+(std::chrono::seconds span) const;
    OfferTime operator-(std::chrono::seconds span) const;
    // Whole seconds from `earlier` to this (toward zero), saturating.
    std::chrono::seconds operator-(OfferTime earlier) const;

    static OfferTime Utc(std::chrono::system_clock::time_point instant);
    // The local wall-clock reading of the instant.
    static OfferTime Local(std::chrono::system_clock::time_point instant);
    // The platform's wall clock, as UTC and as a local reading.
    static OfferTime UtcNow();
    static OfferTime LocalNow();

    // "yyyy-MM-dd", a calendar date of the years 0001 to 9999, at 00:00;
    // anything else throws std::runtime_error.
    static OfferTime ParseDate(std::string_view text);
    // The calendar date, "yyyy-MM-dd"; a time outside those years gives the
    // nearest day that ParseDate reads.
    std::string FormatDate() const;
};

} // namespace promo
