/*
 * Converts between clock instants, calendar dates and a 64-bit count of ticks that starts at
 * 0001-01-01. Instants and parsed dates become ticks by adding the days up to 1970, and FormatDate
 * takes those days off again. Adding, subtracting and comparing spans stop at the ends of the
 * 64-bit range instead of wrapping. The current time comes from the platform's wall clock.
 */
#include "promo/OfferTime.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>

#include "platform/system/WallClock.h"

namespace promo {
namespace {

using TickSpan = std::chrono::duration<int64_t, std::ratio<1, OfferTime::TICKS_PER_SECOND>>;
constexpr int64_t INT64_LOWEST = std::numeric_limits<int64_t>::min();
constexpr int64_t INT64_HIGHEST = std::numeric_limits<int64_t>::max();
// 0001-01-01 to 1970-01-01, the system clock's epoch.
constexpr int64_t DAYS_BEFORE_UNIX_EPOCH = 719'162;

int64_t SaturatingSub(int64_t a, int64_t b)
{
    int64_t difference;
    // Overflow needs operands of opposite sign, so the sign of b tells the direction: subtracting
    // a negative can only pass the top.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? INT64_HIGHEST : INT64_LOWEST;
    return difference;
}

// Ticks plus (or minus) a span, computed wide so that neither the span's own
// tick count nor the sum can wrap, then held to the 64-bit range.
int64_t ShiftedTicks(int64_t ticks, std::chrono::seconds span, int sign)
{
    const __int128 shifted =
        __int128(ticks) + __int128(sign) * __int128(span.count()) * OfferTime::TICKS_PER_SECOND;
    return int64_t(std::clamp<__int128>(shifted, INT64_LOWEST, INT64_HIGHEST));
}

long LocalOffsetSeconds(std::chrono::system_clock::time_point instant)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(instant);
    std::tm local{};
    // The offset is the one in force at this instant, daylight saving included. If the conversion
    // fails, local time falls back to UTC.
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

int64_t DayTicks(std::chrono::sys_days day)
{
    return (day.time_since_epoch().count() + DAYS_BEFORE_UNIX_EPOCH) * OfferTime::TICKS_PER_DAY;
}

} // namespace

OfferTime OfferTime::operator+(std::chrono::seconds span) const
{
    return {ShiftedTicks(Ticks, span, 1)};
}

OfferTime OfferTime::operator-(std::chrono::seconds span) const
{
    return {ShiftedTicks(Ticks, span, -1)};
}

std::chrono::seconds OfferTime::operator-(OfferTime earlier) const
{
    // The division drops the fraction toward zero, so 1.9 seconds give 1 and -1.9 give -1.
    return std::chrono::seconds(SaturatingSub(Ticks, earlier.Ticks) / TICKS_PER_SECOND);
}

// Rounding is downward, so an instant a fraction of a tick before 1970 falls in the tick before
// the epoch, not in the epoch's own.
OfferTime OfferTime::Utc(std::chrono::system_clock::time_point instant)
{
    // Nanoseconds since 1970 span less than 300 years either way: no overflow.
    return {std::chrono::floor<TickSpan>(instant.time_since_epoch()).count() +
            DAYS_BEFORE_UNIX_EPOCH * TICKS_PER_DAY};
}

OfferTime OfferTime::Local(std::chrono::system_clock::time_point instant)
{
    return Utc(instant) + std::chrono::seconds(LocalOffsetSeconds(instant));
}

OfferTime OfferTime::UtcNow()
{
    return Utc(platform::WallClock::Now());
}

OfferTime OfferTime::LocalNow()
{
    return Local(platform::WallClock::Now());
}

OfferTime OfferTime::ParseDate(std::string_view t)
{
    auto fail = [] { return std::runtime_error("date is not yyyy-MM-dd"); };
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        throw fail();
    auto digits = [&](size_t from, size_t count) {
        int value = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (t[i] < '0' || t[i] > '9')
                throw fail();
            value = value * 10 + (t[i] - '0');
        }
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year(digits(0, 4)), month(unsigned(digits(5, 2))), day(unsigned(digits(8, 2)))};
    // The date type can hold impossible dates, such as 02-30, until ok() is asked. Year 0 passes
    // ok() but lies before tick 0, so it is refused separately.
    if (!date.ok() || date.year() < year(1))
        throw std::runtime_error("date is not a calendar date");
    return {DayTicks(sys_days(date))};
}

std::string OfferTime::FormatDate() const
{
    using namespace std::chrono;
    const int64_t last = DayTicks(sys_days(year(9999) / December / 31));
    // Ticks before year 1 print as 0001-01-01 and those past the end as 9999-12-31, which keeps
    // the year at four digits. Noon on 1970-01-01 divides to 719162 whole days, which leaves 0 and
    // prints that date.
    const int64_t dayCount = std::clamp<int64_t>(Ticks, 0, last) / TICKS_PER_DAY - DAYS_BEFORE_UNIX_EPOCH;
    const year_month_day date{sys_days(days(dayCount))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()));
    return text;
}

} // namespace promo
