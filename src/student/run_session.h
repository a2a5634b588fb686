#pragma once

#include "storage/bank.h"
#include "student/run.h"
#include "student/scoring.h"
#include "student/time_limit.h"

#include <cstddef>
#include <optional>
#include <vector>

// A pupil's run as every front end drives it, without widgets: the tests a pupil
// may choose from, and a run of one of them against its time limit. A front end
// shows the session's state and passes on the pupil's actions with the time it
// reads from its clock; whether the time is up is decided here. Recording the run
// is the journal's (journal/recording.h).

// The positions in `bank` of the tests a pupil is offered, in bank order: those
// with at least one question, since a run of none cannot be drawn.
std::vector<std::size_t> offered_tests(const Bank& bank);

class RunSession {
public:
    // A run of `lab` as a pupil gets it (Run::drawn with the test's settings),
    // begun at `now`; with a time limit in the settings its time ends that many
    // minutes later (run_deadline). Throws std::invalid_argument when the test
    // has no questions.
    RunSession(const Lab& lab, DrawEngine& engine, RunClock::time_point now);

    // A run taken up again (Run::restored, its answers replayed) that ends at
    // `deadline`; none: no limit.
    RunSession(Run run, std::optional<RunClock::time_point> deadline)
        : run_(std::move(run))
        , deadline_(deadline)
    {
    }

    const Run& run() const { return run_; }
    Run& run() { return run_; }

    // The time left at `now`, never below zero; none when the run has no limit.
    std::optional<RunClock::duration> time_left(RunClock::time_point now) const;

    // Ends a running run whose time is up at `now`: every question not yet
    // answered counts as answered with nothing chosen, and the result begins with
    // "Время вышло." (Run::time_out). Returns whether it ended the run.
    bool time_out_if_due(RunClock::time_point now);

    // Answers the current question with the option shown at place `shown` (none:
    // nothing chosen) and moves on. Once the time is up at `now` the answer counts
    // for nothing, even when it comes before the front end noticed: the run times
    // out instead. Throws as Run::answer: std::logic_error when the run is
    // finished, std::out_of_range when no option is shown at `shown`.
    void answer(std::optional<std::size_t> shown, RunClock::time_point now);

    // Ends a running run before its last question (the pupil left it); the answers
    // given so far are kept. A finished run stays as it is.
    void abandon() { run_.abandon(); }

private:
    Run run_;
    // None without a time limit.
    std::optional<RunClock::time_point> deadline_;
};
