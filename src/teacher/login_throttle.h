#pragma once

#include <chrono>
#include <functional>

// Pauses between failed logins, so that passwords cannot be tried one after
// another at the speed of the keyboard. The first two failures in a row cost
// nothing (a typo); each one from the third on makes the next attempt wait
// 1, 2, 4, 8, 16 and then 30 seconds. A successful login starts the count afresh.
// The clock is given, so that tests move time by hand.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit LoginThrottle(Now now = &Clock::now);

    // The whole seconds, rounded up, until the next attempt may be made; 0 when it may be made now.
    int seconds_left() const;

    // Counts a failed attempt; returns the pause it starts, in seconds.
    int failed();

    void succeeded();

    int failures() const { return failures_; }

    // The pause after `failures` failures in a row, in seconds.
    static int pause_after(int failures);

private:
    Now now_;
    int failures_ = 0;
    Clock::time_point until_ {};
};
