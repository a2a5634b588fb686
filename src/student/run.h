#pragma once

#include "storage/bank.h"
#include "student/scoring.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One run of a test as a value, without widgets: the questions drawn, what the
// pupil answered to each, the points and the result. The run page only shows it;
// whatever records or reviews a run reads it from here.

// One question of a run, with everything that is known of it once asked.
struct AskedQuestion {
    // Its position in the test's list of questions, from 0; two questions of the
    // same content are told apart by it.
    std::size_t position = 0;
    // A copy as it stood when the run began: the bank may change during the run
    // or after it.
    Question question;
    // The stored position of the option shown at each place on screen, one entry
    // per option: the identity, unless the test's settings shuffle the options.
    std::vector<std::size_t> shown_order;

    // Whether the pupil has answered it (an abandoned run stops before some).
    bool answered = false;
    // The stored position of the chosen option; none when the pupil answered
    // without choosing one (or has not answered).
    std::optional<std::size_t> chosen;
    // The points earned: all of the question's points or 0.
    std::int64_t earned = 0;

    // The stored position of the option shown at place `shown`.
    // Throws std::out_of_range when there is no such place.
    std::size_t stored_option(std::size_t shown) const;
};

class Run {
public:
    enum class State { Running, Completed, Abandoned };

    // A run that asks the questions at `positions` of `test`, in that order, each
    // once, with its options in stored order; `settings` give the grade bounds, the
    // time limit and what the pupil sees afterwards. Throws std::invalid_argument
    // when `positions` is empty, repeats a position or names one outside the test.
    Run(const std::vector<Question>& test, const std::vector<std::size_t>& positions,
        const TestSettings& settings = {});

    // A run of `test` as a pupil gets it: asked_count(n, settings.count) of its n
    // questions, every ordered selection equally likely, and with settings.shuffle
    // each question's options in an order of their own, every order equally likely.
    // Throws std::invalid_argument when the test has no questions.
    static Run drawn(const std::vector<Question>& test, const TestSettings& settings, DrawEngine& engine);
    // The same with the default settings: up to ten questions, options as stored.
    static Run drawn(const std::vector<Question>& test, DrawEngine& engine);

    // The run drawn before as `positions` with each question's options shown in
    // `orders` (one per question: the stored positions in the order shown), not
    // answered yet: for a run kept elsewhere and taken up again. Throws
    // std::invalid_argument as the constructor does, and when `orders` does not
    // give each question an order of exactly its own options.
    static Run restored(const std::vector<Question>& test, const std::vector<std::size_t>& positions,
        const std::vector<std::vector<std::size_t>>& orders, const TestSettings& settings);

    // The settings the run was begun with.
    const TestSettings& settings() const { return settings_; }

    // Every question of the run in the order asked, answered or not.
    const std::vector<AskedQuestion>& asked() const { return questions; }

    State state() const { return state_; }
    // Completed or abandoned: no question is current any more.
    bool finished() const { return state_ != State::Running; }

    // The position in `asked()` of the question to answer now; after the end, the
    // number of questions answered.
    std::size_t current_index() const { return i; }
    // The question to answer now. Throws std::logic_error when the run is finished.
    const AskedQuestion& current() const;

    // Answers the current question with the option shown at place `shown` (none:
    // no option chosen) and moves on; the last answer completes the run.
    // Throws std::logic_error when the run is finished and std::out_of_range when
    // the question shows no option at that place; the run is then unchanged.
    void answer(std::optional<std::size_t> shown);

    // Ends a running run before its last question; the answers given so far are
    // kept. A finished run stays as it is.
    void abandon();

    // Ends a running run whose time is up: every question not yet answered is
    // answered with no option chosen, exactly as "Ответить" would with nothing
    // chosen, and the run is Completed. A finished run stays as it is.
    void time_out();
    // Whether the run was completed by time_out().
    bool timed_out() const { return timed_out_; }

    // The points earned so far.
    PointSum score() const { return score_; }
    // The sum of the points of the questions drawn (not of the whole test).
    PointSum max_score() const { return max_score_; }
    // The share in percent of `score` in `max_score`; none when `max_score` is 0.
    std::optional<double> share() const;
    // The grade 2..5 from the share at the settings' bounds; none without a share.
    std::optional<int> grade() const;
    // The text of the result box (UTF-8), after "Время вышло." when the time ran out.
    std::string result_text() const;

private:
    std::vector<AskedQuestion> questions;
    std::size_t i = 0;
    PointSum score_ = 0;
    PointSum max_score_ = 0;
    State state_ = State::Running;
    TestSettings settings_;
    bool timed_out_ = false;
};
