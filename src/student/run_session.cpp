/*
 * Ties a run to an optional deadline. The time comes in as an argument and no clock is read here,
 * so time_left, time_out_if_due and answer agree when given the same moment.
 */
#include "student/run_session.h"

#include <algorithm>

std::vector<std::size_t> offered_tests(const Bank& bank)
{
    std::vector<std::size_t> offered;
    for (std::size_t position = 0; position < bank.size(); ++position)
        if (!bank[position].questions.empty())
            offered.push_back(position);
    return offered;
}

RunSession::RunSession(const Lab& lab, DrawEngine& engine, RunClock::time_point now)
    : run_(Run::drawn(lab.questions, lab.settings, engine))
{
    if (lab.settings.minutes > 0)
        deadline_ = run_deadline(now, lab.settings.minutes);
}

std::optional<RunClock::duration> RunSession::time_left(RunClock::time_point now) const
{
    if (!deadline_)
        return std::nullopt;
    return std::max(*deadline_ - now, RunClock::duration::zero());
}

bool RunSession::time_out_if_due(RunClock::time_point now)
{
    // The deadline itself already counts as late, just when time_left reaches zero.
    if (!deadline_ || run_.finished() || now < *deadline_)
        return false;
    run_.time_out();
    return true;
}

void RunSession::answer(std::optional<std::size_t> shown, RunClock::time_point now)
{
    // A finished run is not timed out again, so it goes on to run_.answer, which throws.
    if (time_out_if_due(now))
        return;
    run_.answer(shown);
}
