/*
 * Keeps a run as a cursor over copied questions. The constructor fixes the selection and the
 * maximum score, drawn and restored may then replace the order of the options, and answer scores
 * the current question and moves the cursor. Choices come in as places on screen and are kept as
 * stored positions, so scoring doesn't depend on the order shown.
 */
#include "student/run.h"

#include <algorithm>
#include <stdexcept>

std::size_t AskedQuestion::stored_option(std::size_t shown) const
{
    if (shown >= shown_order.size())
        throw std::out_of_range("the question shows no option at that place");
    return shown_order[shown];
}

Run::Run(const std::vector<Question>& test, const std::vector<std::size_t>& positions, const TestSettings& settings)
    : settings_(settings)
{
    if (positions.empty())
        throw std::invalid_argument("a run needs at least one question");
    // Indexed by position in the test, so the range check in the loop must come before the lookup.
    std::vector<bool> taken(test.size(), false);
    questions.reserve(positions.size());
    for (const std::size_t position : positions) {
        if (position >= test.size())
            throw std::invalid_argument("a run cannot ask a question the test does not have");
        if (taken[position])
            throw std::invalid_argument("a run asks each question once");
        taken[position] = true;

        AskedQuestion asked;
        asked.position = position;
        asked.question = test[position];
        asked.shown_order.resize(asked.question.answers.size());
        // The identity order; restored relies on it as the sorted form to compare against.
        for (std::size_t j = 0; j < asked.shown_order.size(); ++j)
            asked.shown_order[j] = j;
        max_score_ += asked.question.points;
        questions.push_back(std::move(asked));
    }
}

Run Run::drawn(const std::vector<Question>& test, const TestSettings& settings, DrawEngine& engine)
{
    if (test.empty())
        throw std::invalid_argument("a run needs at least one question");
    Run run(test, draw_positions(test.size(), asked_count(test.size(), settings.count), engine), settings);
    // Without shuffling nothing more is drawn, so a seeded engine gives the same
    // questions as before tests had settings.
    if (settings.shuffle)
        for (AskedQuestion& asked : run.questions)
            asked.shown_order = draw_positions(asked.shown_order.size(), asked.shown_order.size(), engine);
    return run;
}

Run Run::drawn(const std::vector<Question>& test, DrawEngine& engine) { return drawn(test, TestSettings {}, engine); }

Run Run::restored(const std::vector<Question>& test, const std::vector<std::size_t>& positions,
    const std::vector<std::vector<std::size_t>>& orders, const TestSettings& settings)
{
    Run run(test, positions, settings);
    if (orders.size() != run.questions.size())
        throw std::invalid_argument("a restored run needs one order per question");
    for (std::size_t q = 0; q < orders.size(); ++q) {
        // Sorting a copy exposes a missing, repeated or foreign option: with three options {2, 0,
        // 1} becomes {0, 1, 2} and passes, while {0, 0, 2} does not match.
        std::vector<std::size_t> sorted = orders[q];
        std::sort(sorted.begin(), sorted.end());
        if (sorted != run.questions[q].shown_order)
            throw std::invalid_argument("an order must show each option of its question once");
        run.questions[q].shown_order = orders[q];
    }
    return run;
}

const AskedQuestion& Run::current() const
{
    if (finished())
        throw std::logic_error("a finished run has no current question");
    return questions[i];
}

void Run::answer(std::optional<std::size_t> shown)
{
    if (finished())
        throw std::logic_error("a finished run takes no answer");
    AskedQuestion& asked = questions[i];
    // stored_option can throw, so it runs before any member changes. With shown_order {2, 0, 1},
    // place 0 gives stored option 2.
    const std::optional<std::size_t> chosen
        = shown ? std::optional<std::size_t>(asked.stored_option(*shown)) : std::nullopt;

    asked.answered = true;
    asked.chosen = chosen;
    asked.earned = is_correct(asked.question, chosen) ? asked.question.points : 0;
    score_ += asked.earned;
    ++i;
    if (i == questions.size())
        state_ = State::Completed;
}

void Run::abandon()
{
    if (state_ == State::Running)
        state_ = State::Abandoned;
}

void Run::time_out()
{
    if (state_ != State::Running)
        return;
    // Each answer advances i and the last one sets Completed, which ends the loop. Questions whose
    // correct is -1 still earn their points here.
    while (state_ == State::Running)
        answer(std::nullopt);
    timed_out_ = true;
}

std::optional<double> Run::share() const
{
    // The sum is also zero when points cancel out, such as 5 and -5; share_percent would throw on
    // it.
    if (max_score_ == 0)
        return std::nullopt;
    return share_percent(score_, max_score_);
}

std::optional<int> Run::grade() const
{
    const std::optional<double> p = share();
    if (!p)
        return std::nullopt;
    // The leading :: reaches the free function, since the plain name would find this member.
    return ::grade(*p, settings_.grades);
}

std::string Run::result_text() const
{
    const std::string result = ::result_text(score_, max_score_, settings_.grades);
    return timed_out_ ? "Время вышло.\n" + result : result;
}
