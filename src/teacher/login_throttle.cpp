/*
 * Turns a count of consecutive failures into a moment, until_, before which seconds_left() stays
 * above 0; holding back the attempt is left to the caller.
 */
#include "teacher/login_throttle.h"

#include <algorithm>
#include <utility>

LoginThrottle::LoginThrottle(Now now)
    : now_(std::move(now))
    , until_(now_())
{
}

int LoginThrottle::seconds_left() const
{
    const auto left = until_ - now_();
    if (left <= Clock::duration::zero())
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

int LoginThrottle::failed()
{
    failures_ = std::min(failures_ + 1, 1000);
    const int pause = pause_after(failures_);
    until_ = now_() + std::chrono::seconds(pause);
    return pause;
}

void LoginThrottle::succeeded() { failures_ = 0; }

int LoginThrottle::pause_after(int failures)
{
    constexpr int FREE = 2;
    constexpr int LONGEST = 30;
    if (failures <= FREE)
        return 0;
    // Failure 3 shifts by 0 and gives 1; failure 8 shifts by 5, and 32 is cut to 30.
    return std::min(LONGEST, 1 << std::min(failures - FREE - 1, 5));
}
