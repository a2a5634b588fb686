// The time limit of a run without a window: its end and how the time left reads.

#include "student/time_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace {

using namespace std::chrono_literals;

TEST(TimeLeft, WholeSecondsRoundedUp)
{
    struct Case {
        RunClock::duration left;
        const char* text;
    };
    const Case cases[] = {
        { 2min, "Осталось: 2:00" },
        { 119s + 1ms, "Осталось: 2:00" },
        { 119s, "Осталось: 1:59" },
        { 60s, "Осталось: 1:00" },
        { 59s + 1ns, "Осталось: 1:00" },
        { 9s, "Осталось: 0:09" },
        { 1ns, "Осталось: 0:01" },
        { 0s, "Осталось: 0:00" },
        { -5s, "Осталось: 0:00" },
        { 59min + 59s, "Осталось: 59:59" },
        { 1h, "Осталось: 1:00:00" },
        { 1h + 1min + 1s, "Осталось: 1:01:01" },
        { 100h, "Осталось: 100:00:00" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(time_left_text(c.left), c.text) << c.left.count();
}

// The page wakes up when the text would change, not a second after its last tick.
TEST(TimeLeft, NextChangeIsAtTheNextWholeSecond)
{
    EXPECT_EQ(until_next_second(119s + 500ms), 500ms);
    EXPECT_EQ(until_next_second(119s), 1000ms);
    EXPECT_EQ(until_next_second(119s + 1ns), 1ms);
    EXPECT_EQ(until_next_second(400us), 1ms);
    EXPECT_EQ(until_next_second(0s), 1ms);
    EXPECT_EQ(until_next_second(-3s), 1ms);
    // After waiting that long, the text has changed.
    for (const RunClock::duration left : { RunClock::duration(119s + 500ms), RunClock::duration(119s),
             RunClock::duration(1s + 999ms), RunClock::duration(333ms) })
        EXPECT_NE(time_left_text(left - until_next_second(left)), time_left_text(left)) << left.count();
}

// Red for the last fifth or the last minute, whichever is shorter.
TEST(TimeLeft, WarningSpanIsTheShorterOfAFifthAndAMinute)
{
    const struct {
        std::int64_t minutes;
        RunClock::duration span;
    } cases[] = {
        { 1, 12s },
        { 2, 24s },
        { 4, 48s },
        { 5, 60s },
        { 45, 60s },
        { std::numeric_limits<std::int64_t>::max(), 60s },
    };
    for (const auto& c : cases)
        EXPECT_EQ(warning_span(c.minutes), c.span) << c.minutes;
}

TEST(RunDeadline, MinutesAfterTheStart)
{
    const RunClock::time_point start = RunClock::time_point(1h);
    EXPECT_EQ(run_deadline(start, 2), start + 2min);
    EXPECT_EQ(run_deadline(start, 90), start + 90min);
    // No limit is long enough to overflow the clock.
    const RunClock::time_point far = run_deadline(start, std::numeric_limits<std::int64_t>::max());
    EXPECT_GT(far, start + 24h * 365);
    EXPECT_LT(far, start + 24h * 367);
}

} // namespace
