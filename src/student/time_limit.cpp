/*
 * Computes a run's end, its countdown text and the page's wake-up times from durations alone,
 * keeping no state. The text rounds up to whole seconds, and until_next_second() waits for the
 * same boundary, so the two must change together.
 */
#include "student/time_limit.h"

#include <algorithm>
#include <cstdio>

using namespace std::chrono;

RunClock::time_point run_deadline(RunClock::time_point start, std::int64_t minutes)
{
    constexpr std::int64_t YEAR_MINUTES = 366 * 24 * 60;
    // Clamped while still in minutes, since the conversion to the clock's finer units is what
    // could overflow.
    return start
        + duration_cast<RunClock::duration>(std::chrono::minutes(std::clamp<std::int64_t>(minutes, 0, YEAR_MINUTES)));
}

std::string time_left_text(RunClock::duration left)
{
    const std::int64_t total = std::max<std::int64_t>(ceil<seconds>(left).count(), 0);
    const std::int64_t h = total / 3600;
    const std::int64_t m = total / 60 % 60;
    const std::int64_t s = total % 60;
    char buffer[64];
    if (h > 0)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m),
            static_cast<long long>(s));
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(m), static_cast<long long>(s));
    return std::string("Осталось: ") + buffer;
}

RunClock::duration warning_span(std::int64_t minutes)
{
    // Taken through run_deadline() to get the same clamp: 10 minutes give 1 minute of red, 3
    // minutes give 36 seconds.
    const RunClock::duration limit = run_deadline(RunClock::time_point(), minutes) - RunClock::time_point();
    return std::min<RunClock::duration>(limit / 5, std::chrono::minutes(1));
}

milliseconds until_next_second(RunClock::duration left)
{
    if (left <= RunClock::duration::zero())
        return milliseconds(1);
    // The text changes when `left` passes the whole second below it.
    const RunClock::duration past = left - floor<seconds>(left);
    // 1.3 s left reads as 2 and changes in 300 ms; exactly 2 s left holds for a full second.
    const RunClock::duration wait = past == RunClock::duration::zero() ? RunClock::duration(seconds(1)) : past;
    // Rounded up, because waking early would find the old text still due.
    return std::max(ceil<milliseconds>(wait), milliseconds(1));
}
