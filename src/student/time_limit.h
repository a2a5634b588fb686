#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// The time limit of a run, without widgets: when it ends, how much is left and how
// that reads on the page. Time is taken from a steady clock, so that setting the
// computer's clock during a run neither gives nor takes time.

using RunClock = std::chrono::steady_clock;
// Where the run page reads the time: the steady clock, or a test's own.
using TimeSource = std::function<RunClock::time_point()>;

// The end of a run begun at `start` with a limit of `minutes` (more than 0). A
// limit too long to be told from none (beyond about a year) ends a year after the
// start, so that no limit overflows the clock.
RunClock::time_point run_deadline(RunClock::time_point start, std::int64_t minutes);

// "Осталось: 1:59" (UTF-8): the time left in whole seconds, rounded up, so that
// "0:00" is never shown while time is left; hours before the minutes when there
// are any ("Осталось: 1:05:00"). A negative time reads as none left.
std::string time_left_text(RunClock::duration left);

// How much of a `minutes` limit (more than 0) the page shows in red: the last
// fifth or the last minute, whichever is shorter, so that a short limit is not
// red from its first second.
RunClock::duration warning_span(std::int64_t minutes);

// How long until time_left_text(left) changes: up to the next whole second, and at
// least 1 ms. The page wakes up then, so that the seconds it shows follow the clock
// instead of counting its own timer's ticks.
std::chrono::milliseconds until_next_second(RunClock::duration left);
