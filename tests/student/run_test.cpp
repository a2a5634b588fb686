// The Run value without a window: the draw, answering question by question, the
// points and the result, and abandoning a run. Within a test body plain `Run`
// names GoogleTest's own Test::Run, hence `::Run`.

#include "student/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Ten questions at this value sum past the range of 64 bits, which is what the point totals have
// to survive.
constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();

// `correct` is the zero-based position of the right option, or -1 where only choosing nothing
// earns. The fields are filled by position, so a change in the order of Question's members has to
// be followed here.
Question make_question(std::string text, std::vector<std::string> answers, std::int64_t correct, std::int64_t points)
{
    return Question { std::move(text), std::move(answers), correct, points, std::nullopt };
}

// n questions "q0", "q1", ... worth 1, 2, ... points, with two options each.
std::vector<Question> numbered(std::size_t n)
{
    std::vector<Question> questions;
    // Option 0 is right everywhere, so answer(0) earns and answer(1) does not. The rising points
    // make totals easy to predict: three questions give 1 + 2 + 3 = 6.
    for (std::size_t j = 0; j < n; ++j)
        questions.push_back(make_question("q" + std::to_string(j), { "x", "y" }, 0, std::int64_t(j) + 1));
    return questions;
}

// Reduces a run to its stored positions in the order asked. It works on a run with no answers yet,
// because asked() holds every question drawn from the start.
std::vector<std::size_t> positions_of(const Run& run)
{
    std::vector<std::size_t> positions;
    for (const AskedQuestion& asked : run.asked())
        positions.push_back(asked.position);
    return positions;
}

// The list 0, 1, ... n-1 has two uses here: as an explicit draw that asks a test in stored order,
// and as the expected value once a list of positions has been sorted.
std::vector<std::size_t> all_positions(std::size_t n)
{
    std::vector<std::size_t> positions(n);
    for (std::size_t j = 0; j < n; ++j)
        positions[j] = j;
    return positions;
}

// Ten is the edge case: a test of exactly the default count is still asked whole.
TEST(RunDraw, SmallTestIsAskedWholeEachQuestionOnceAsStored)
{
    // A fixed seed makes the outcome repeatable. All the runs share one engine, so each continues
    // its sequence instead of repeating the first draw.
    DrawEngine engine(1);
    for (const std::size_t n : { 1u, 3u, 10u }) {
        const std::vector<Question> test = numbered(n);
        for (int run = 0; run < 20; ++run) {
            const ::Run drawn = ::Run::drawn(test, engine);
            std::vector<std::size_t> asked = positions_of(drawn);
            ASSERT_EQ(asked.size(), n);
            // Each asked question is the stored one at its position.
            for (const AskedQuestion& question : drawn.asked())
                EXPECT_EQ(question.question, test[question.position]);
            // Sorting takes the order out of the comparison. What equals 0 ... n-1 afterwards has
            // every position exactly once.
            std::sort(asked.begin(), asked.end());
            EXPECT_EQ(asked, all_positions(n));
        }
    }
}

// 6000 runs over 3! = 6 orders give about 1000 each, with a standard deviation near 29. The
// tolerance of 150 is about five of those, wide enough for chance and narrow enough to expose a
// biased shuffle.
TEST(RunDraw, EverySixOrdersOfThreeQuestionsAreAboutEquallyLikely)
{
    DrawEngine engine(2);
    const std::vector<Question> test = numbered(3);
    std::map<std::vector<std::size_t>, int> seen;
    const int runs = 6000;
    for (int run = 0; run < runs; ++run)
        ++seen[positions_of(::Run::drawn(test, engine))];
    // The map has entries only for orders that came up, so the loop below cannot notice a missing
    // one. This size check does.
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen)
        EXPECT_NEAR(count, runs / 6, 150) << order[0] << order[1] << order[2];
}

// Each of the 25 questions should come first in about 25000 / 25 = 1000 runs and last in as many.
// The standard deviation is about 31, so 150 again leaves room for chance.
TEST(RunDraw, LargeTestGivesTenDistinctQuestionsFromAllOfIt)
{
    DrawEngine engine(3);
    const std::vector<Question> test = numbered(25);
    std::vector<int> first(25, 0);
    std::vector<int> last(25, 0);
    const int runs = 25000;
    for (int run = 0; run < runs; ++run) {
        const std::vector<std::size_t> asked = positions_of(::Run::drawn(test, engine));
        ASSERT_EQ(asked.size(), 10u);
        // A set drops duplicates, so ten elements left means ten different questions.
        ASSERT_EQ(std::set<std::size_t>(asked.begin(), asked.end()).size(), 10u);
        ++first[asked.front()];
        ++last[asked.back()];
    }
    // Any question may be asked first or tenth, equally often: a draw that kept
    // the stored order would favour early questions first and late ones last.
    for (std::size_t j = 0; j < 25; ++j) {
        EXPECT_NEAR(first[j], runs / 25, 150) << j;
        EXPECT_NEAR(last[j], runs / 25, 150) << j;
    }
}

// The points are powers of two, so the sum tells exactly which questions were counted: positions
// 0, 2 and 3 would give 1 + 4 + 8 = 13 and no other set does. Counting an undrawn question or
// missing a drawn one therefore changes the total.
TEST(RunDraw, MaxScoreIsTheSumOfTheDrawnPointsOnly)
{
    DrawEngine engine(4);
    std::vector<Question> test = numbered(25);
    for (std::size_t j = 0; j < test.size(); ++j)
        test[j].points = std::int64_t(1) << j; // each drawn set has its own sum
    std::set<std::int64_t> sums;
    for (int run = 0; run < 50; ++run) {
        const ::Run drawn = ::Run::drawn(test, engine);
        std::int64_t expected = 0;
        for (const std::size_t j : positions_of(drawn))
            expected += std::int64_t(1) << j;
        EXPECT_EQ(drawn.max_score(), PointSum(expected));
        EXPECT_EQ(drawn.score(), 0);
        sums.insert(expected);
    }
    // At least two different sums show that the draws varied, so the equality above was not
    // checked against one lucky set fifty times.
    EXPECT_GT(sums.size(), 1u);
}

TEST(RunDraw, PointSumsBeyondSixtyFourBits)
{
    std::vector<Question> extreme = numbered(10);
    for (Question& question : extreme)
        question.points = MAX64;
    ::Run all_max(extreme, all_positions(10));
    // The conversion to PointSum comes before the multiplication. MAX64 * 10 in plain 64-bit
    // arithmetic would overflow, which is undefined for signed integers.
    EXPECT_EQ(all_max.max_score(), PointSum(MAX64) * 10);
    for (std::size_t j = 0; j < 10; ++j)
        all_max.answer(0);
    // The score is added up answer by answer, apart from the maximum, so it needs its own check
    // beyond 64 bits.
    EXPECT_EQ(all_max.score(), PointSum(MAX64) * 10);
    EXPECT_EQ(all_max.result_text(), "100.0%\nОценка: 5");

    for (Question& question : extreme)
        question.points = std::numeric_limits<std::int64_t>::min();
    // The same limit on the negative side, where ten times the smallest value has to be held as
    // well.
    EXPECT_EQ(::Run(extreme, all_positions(10)).max_score(), PointSum(std::numeric_limits<std::int64_t>::min()) * 10);
}

// Questions are told apart by position, not by content. A draw that removed equal questions would
// return one position here instead of two.
TEST(RunDraw, SameContentIsTwoQuestions)
{
    DrawEngine engine(5);
    const std::vector<Question> twins(2, numbered(1)[0]);
    std::vector<std::size_t> asked = positions_of(::Run::drawn(twins, engine));
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::size_t> { 0, 1 }));
}

TEST(RunDraw, RefusesRunsThatCannotBe)
{
    DrawEngine engine(6);
    // An empty test leaves nothing to draw from, so there is no run to return.
    EXPECT_THROW(::Run::drawn({}, engine), std::invalid_argument);
    const std::vector<Question> test = numbered(3);
    // The constructor checks the positions it is given: there must be at least one, each must lie
    // within the test (0 to 2 here, so 3 is refused), and none may repeat, as 1 does in the last
    // case.
    EXPECT_THROW(::Run(test, {}), std::invalid_argument);
    EXPECT_THROW(::Run(test, { 0, 3 }), std::invalid_argument);
    EXPECT_THROW(::Run(test, { 1, 2, 1 }), std::invalid_argument);
}

// A run of given questions asked in stored order, answered with given choices
// (the place on screen; none: no option chosen).
struct ScoreCase {
    // Becomes part of the generated test's name, so it has to be unique among the cases and made
    // of letters, digits and underscores.
    const char* label;
    std::vector<Question> questions;
    // Matches `questions` index by index, as does `earned`. The test body checks only the length
    // of this list, so a new case must also give one `earned` entry per question.
    std::vector<std::optional<std::size_t>> choices;
    std::vector<std::int64_t> earned;
    PointSum score;
    PointSum max_score;
    // Empty where the drawn points sum to zero: there is no share then, and so no grade.
    std::optional<int> grade;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScoreCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ScoreCase& c, std::ostream* out) { *out << c.label; }

class RunScore : public testing::TestWithParam<ScoreCase> { };

// Answers every question of a case in turn, checking the run's progress before each answer, and
// then compares the per-question record and the totals.
TEST_P(RunScore, EachAnswerEarnsAllOrNothing)
{
    const ScoreCase& c = GetParam();
    ::Run run(c.questions, all_positions(c.questions.size()));
    // Stops a badly written case before the loops index both lists by the same j.
    ASSERT_EQ(c.choices.size(), c.questions.size());
    for (std::size_t j = 0; j < c.choices.size(); ++j) {
        ASSERT_FALSE(run.finished());
        EXPECT_EQ(run.current_index(), j);
        // Compares addresses, not values: current() must refer to the element inside asked() and
        // not to a copy, so that both show the same state.
        EXPECT_EQ(&run.current(), &run.asked()[j]);
        run.answer(c.choices[j]);
    }

    // The last answer completes the run by itself; no closing call is needed.
    EXPECT_EQ(run.state(), ::Run::State::Completed);
    for (std::size_t j = 0; j < c.choices.size(); ++j) {
        const AskedQuestion& asked = run.asked()[j];
        EXPECT_TRUE(asked.answered) << j;
        EXPECT_EQ(asked.chosen, c.choices[j]) << j; // options are shown in stored order
        EXPECT_EQ(asked.earned, c.earned[j]) << j;
    }
    EXPECT_EQ(run.score(), c.score);
    EXPECT_EQ(run.max_score(), c.max_score);
    EXPECT_EQ(run.grade(), c.grade);
    EXPECT_EQ(run.share().has_value(), c.grade.has_value());
    EXPECT_EQ(run.result_text(), c.text);
}

// In "seven_of_ten" the first choice, 0, misses the correct 1, and the other two earn 4 + 3 = 7 of
// 10. In "negative_points" the wrong first answer earns 0 and the right second one -2, against a
// maximum of 5 - 2 = 3, hence -66.7%. A penalty counts when its question is answered correctly,
// and it lowers the maximum too.
INSTANTIATE_TEST_SUITE_P(Answers, RunScore,
    testing::Values(ScoreCase { "seven_of_ten",
                        { make_question("a?", { "x", "y" }, 1, 3), make_question("b?", { "x", "y", "z" }, 2, 4),
                            make_question("c?", { "x" }, 0, 3) },
                        { 0, 2, 0 }, { 0, 4, 3 }, 7, 10, 3, "70.0%\nОценка: 3" },
        // No choice earns exactly where "correct" is -1; nothing earns a "correct"
        // beyond the options.
        ScoreCase { "no_choice",
            { make_question("a?", { "x", "y" }, -1, 2), make_question("b?", { "x" }, 0, 3),
                make_question("c?", { "x" }, 5, 5) },
            { std::nullopt, std::nullopt, std::nullopt }, { 2, 0, 0 }, 2, 10, 2, "20.0%\nОценка: 2" },
        ScoreCase { "chosen_where_none_is_correct", { make_question("a?", { "x", "y" }, -1, 2) }, { 0 }, { 0 }, 0, 2, 2,
            "0.0%\nОценка: 2" },
        ScoreCase { "question_without_options",
            { make_question("none?", {}, -1, 1), make_question("one?", { "x" }, 0, 1) }, { std::nullopt, 0 }, { 1, 1 },
            2, 2, 5, "100.0%\nОценка: 5" },
        ScoreCase { "twin_options", { make_question("twins?", { "same", "same" }, 1, 1) }, { 0 }, { 0 }, 0, 1, 2,
            "0.0%\nОценка: 2" },
        ScoreCase { "negative_points",
            { make_question("plus?", { "x", "y" }, 0, 5), make_question("minus?", { "x", "y" }, 0, -2) }, { 1, 0 },
            { 0, -2 }, -2, 3, 2, "-66.7%\nОценка: 2" },
        ScoreCase { "no_points_at_all", { make_question("a?", { "x" }, 0, 0), make_question("b?", { "x" }, 0, 0) },
            { 0, 0 }, { 0, 0 }, 0, 0, std::nullopt,
            "Заданные вопросы не дают баллов, поэтому процент и оценка не выставляются." }),
    [](const testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.label); });

// The draw { 2, 0 } leaves out position 1 and reverses the stored order, so a run that walked the
// test itself instead of its draw would show the wrong question.
TEST(RunAnswer, QuestionsComeInTheOrderDrawnAndNoneAfterTheLast)
{
    const std::vector<Question> test = numbered(3);
    ::Run run(test, { 2, 0 });
    EXPECT_EQ(run.current().question.question, "q2");
    run.answer(0);
    EXPECT_EQ(run.current().question.question, "q0");
    EXPECT_EQ(run.current().position, 0u);
    EXPECT_FALSE(run.finished());
    run.answer(1);

    EXPECT_TRUE(run.finished());
    // Once finished, the index equals the number of questions asked, one past the last, so there
    // is no current question to return.
    EXPECT_EQ(run.current_index(), 2u);
    EXPECT_EQ(run.score(), 3); // q2 right, q0 wrong
    EXPECT_THROW(run.current(), std::logic_error);
    EXPECT_THROW(run.answer(0), std::logic_error);
    // The refused answer must not have been scored before the exception was thrown.
    EXPECT_EQ(run.score(), 3);
}

TEST(RunAnswer, AnOptionNotShownIsRefusedAndChangesNothing)
{
    ::Run run({ make_question("a?", { "x", "y" }, 0, 1) }, { 0 });
    // Two options take the places 0 and 1, so 2 is the first place outside. The choice has to be
    // checked before anything is recorded, or the checks below would find the question answered.
    EXPECT_THROW(run.answer(2), std::out_of_range);
    EXPECT_EQ(run.current_index(), 0u);
    EXPECT_FALSE(run.current().answered);
    EXPECT_FALSE(run.finished());

    ::Run without_options({ make_question("none?", {}, -1, 1) }, { 0 });
    // With no options even place 0 is out of range. Choosing nothing is the one answer accepted,
    // and it earns the point because `correct` is -1.
    EXPECT_THROW(without_options.answer(0), std::out_of_range);
    without_options.answer(std::nullopt);
    EXPECT_EQ(without_options.score(), 1);
}

// Options are shown in stored order: the place on screen is the stored position.
TEST(RunAnswer, ShownOrderIsTheStoredOrder)
{
    const ::Run run({ make_question("a?", { "x", "y", "z" }, 0, 1) }, { 0 });
    const AskedQuestion& asked = run.current();
    EXPECT_EQ(asked.shown_order, (std::vector<std::size_t> { 0, 1, 2 }));
    // stored_option() turns a place on screen into a stored position. It has its own range check,
    // so place 3 of three options throws.
    EXPECT_EQ(asked.stored_option(2), 2u);
    EXPECT_THROW(asked.stored_option(3), std::out_of_range);
}

TEST(RunAbandon, KeepsTheAnswersGivenSoFar)
{
    const std::vector<Question> test = numbered(3);
    ::Run run(test, { 0, 1, 2 });
    run.answer(0); // right: 1 point
    run.abandon();

    EXPECT_EQ(run.state(), ::Run::State::Abandoned);
    EXPECT_TRUE(run.finished());
    // The index stays on the first unanswered question, although finished() is already true.
    EXPECT_EQ(run.current_index(), 1u);
    EXPECT_TRUE(run.asked()[0].answered);
    EXPECT_EQ(run.asked()[0].chosen, std::optional<std::size_t>(0));
    EXPECT_EQ(run.asked()[0].earned, 1);
    for (const std::size_t j : { 1u, 2u }) {
        EXPECT_FALSE(run.asked()[j].answered) << j;
        EXPECT_EQ(run.asked()[j].chosen, std::nullopt) << j;
        EXPECT_EQ(run.asked()[j].earned, 0) << j;
    }
    // The score so far against the points of every question drawn.
    EXPECT_EQ(run.score(), 1);
    EXPECT_EQ(run.max_score(), 6);
    // 1 of 6 points is 16.66...%, shown as 16.7 and below the first grade bound.
    EXPECT_EQ(run.result_text(), "16.7%\nОценка: 2");
    EXPECT_THROW(run.current(), std::logic_error);
    EXPECT_THROW(run.answer(0), std::logic_error);
    // Abandoning twice is allowed and changes nothing.
    run.abandon();
    EXPECT_EQ(run.state(), ::Run::State::Abandoned);
}

TEST(RunAbandon, ACompletedRunStaysCompleted)
{
    ::Run run(numbered(1), { 0 });
    // Choosing nothing still counts as an answer, so this completes the only question, and the
    // abandon() after it comes too late to have an effect.
    run.answer(std::nullopt);
    run.abandon();
    EXPECT_EQ(run.state(), ::Run::State::Completed);
}

TEST(RunSettings, CountDecidesHowManyAreAsked)
{
    DrawEngine engine(7);
    const std::vector<Question> test = numbered(25);
    // Each pair is the count set and the number expected from 25 questions. A count above the size
    // of the test, such as 40, is cut to 25, and ALL_QUESTIONS gives 25 as well.
    for (const auto& [count, asked] : std::vector<std::pair<std::int64_t, std::size_t>> {
             { 5, 5 }, { 1, 1 }, { 25, 25 }, { 40, 25 }, { TestSettings::ALL_QUESTIONS, 25 } }) {
        TestSettings settings;
        settings.count = count;
        const std::vector<std::size_t> positions = positions_of(::Run::drawn(test, settings, engine));
        EXPECT_EQ(positions.size(), asked) << count;
        EXPECT_EQ(std::set<std::size_t>(positions.begin(), positions.end()).size(), asked) << count;
    }
}

// The defaults draw exactly what a run drew before tests had settings: the same
// seed gives the same questions, options as stored.
TEST(RunSettings, DefaultsDrawAsBefore)
{
    const std::vector<Question> test = numbered(25);
    // Two engines with one seed, because a shared engine would have moved on by the second draw.
    // If drawing with the defaults took an extra random number before choosing the positions, the
    // lists would no longer match.
    DrawEngine before(8);
    DrawEngine after(8);
    const ::Run expected(test, draw_positions(25, 10, before));
    const ::Run drawn = ::Run::drawn(test, TestSettings {}, after);
    EXPECT_EQ(positions_of(drawn), positions_of(expected));
    // Without shuffling, both options stay in stored order on every question.
    for (const AskedQuestion& asked : drawn.asked())
        EXPECT_EQ(asked.shown_order, (std::vector<std::size_t> { 0, 1 }));
    EXPECT_EQ(drawn.settings(), TestSettings {});
}

// Shuffled options: every order of three comes up about equally often, and the
// place the pupil picks on screen is scored by the stored position it shows.
TEST(RunSettings, ShuffledOptionsAreScoredByTheirStoredPosition)
{
    DrawEngine engine(9);
    const std::vector<Question> test { make_question("a?", { "x", "y", "z" }, 1, 2) };
    TestSettings settings;
    settings.shuffle = true;
    std::map<std::vector<std::size_t>, int> seen;
    const int runs = 6000;
    for (int run = 0; run < runs; ++run) {
        ::Run right = ::Run::drawn(test, settings, engine);
        // With a single question in the test, the order of its options is all that can vary, so
        // the six orders can be counted as in the draw test above.
        const std::vector<std::size_t> order = right.current().shown_order;
        ++seen[order];
        // Finds where stored option 1, the correct one, is shown. For the order { 2, 0, 1 } that
        // is place 2: answering 2 records option 1 and earns 2 points, while (2 + 1) % 3 = 0
        // records option 2 and earns nothing.
        const std::size_t place = std::size_t(std::find(order.begin(), order.end(), 1u) - order.begin());
        // find() returns the end when the option is missing, which would make the place 3; stop
        // before answering with it.
        ASSERT_LT(place, 3u);
        ::Run wrong = right;
        right.answer(place);
        EXPECT_EQ(right.asked()[0].chosen, std::optional<std::size_t>(1));
        EXPECT_EQ(right.score(), 2);
        // `wrong` was copied before `right` was answered, so it is still unanswered and shows the
        // same order. The remainder keeps the neighbouring place within 0 to 2.
        wrong.answer((place + 1) % 3);
        EXPECT_EQ(wrong.asked()[0].chosen, std::optional<std::size_t>(order[(place + 1) % 3]));
        EXPECT_EQ(wrong.score(), 0);
    }
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen)
        EXPECT_NEAR(count, runs / 6, 150) << order[0] << order[1] << order[2];
}

TEST(RunSettings, ShuffleGivesEachQuestionItsOwnOrder)
{
    DrawEngine engine(10);
    std::vector<Question> test;
    for (int j = 0; j < 10; ++j)
        test.push_back(make_question("q" + std::to_string(j), { "a", "b", "c", "d" }, 0, 1));
    // A question without options has nothing to shuffle and must come through with an empty order.
    test.push_back(make_question("none?", {}, -1, 1));
    TestSettings settings;
    settings.shuffle = true;
    // Eleven questions are one more than the default count, so by default one of them, perhaps the
    // empty one, would be left out.
    settings.count = TestSettings::ALL_QUESTIONS;
    const ::Run run = ::Run::drawn(test, settings, engine);
    std::set<std::vector<std::size_t>> orders;
    for (const AskedQuestion& asked : run.asked()) {
        std::vector<std::size_t> sorted = asked.shown_order;
        std::sort(sorted.begin(), sorted.end());
        // Whatever the shuffle did, the result must hold each stored position once, with none lost
        // or doubled.
        EXPECT_EQ(sorted, all_positions(asked.question.answers.size())) << asked.question.question;
        if (!asked.shown_order.empty())
            orders.insert(asked.shown_order);
    }
    // One order shared by all questions would leave a single entry here. The empty order is kept
    // out above, since it would count as a second one.
    EXPECT_GT(orders.size(), 1u);
}

// A bound belongs to the grade it opens: 70 reaches a middle bound of 70 and gives a 4, but not
// one of 71, which leaves a 3. With 70 as the last bound the same share is a 5.
TEST(RunSettings, GradeAtTheTestsBounds)
{
    // 7 of 10 points: questions worth 1 and 2 wrong, 3 and 4 right.
    for (const auto& [bounds, text] : std::vector<std::pair<GradeBounds, std::string>> {
             { { 60, 75, 85 }, "70.0%\nОценка: 3" }, { { 50, 70, 90 }, "70.0%\nОценка: 4" },
             { { 50, 71, 90 }, "70.0%\nОценка: 3" }, { { 10, 20, 70 }, "70.0%\nОценка: 5" } }) {
        TestSettings settings;
        settings.grades = bounds;
        ::Run run(numbered(4), all_positions(4), settings);
        for (const std::size_t choice : { 1u, 1u, 0u, 0u })
            run.answer(choice);
        EXPECT_EQ(run.result_text(), text) << bounds[0] << "/" << bounds[1] << "/" << bounds[2];
        // The expected text ends in the grade's digit, so the grade is read from there instead of
        // being listed again.
        EXPECT_EQ(run.grade(), std::optional<int>(text.back() - '0'));
    }
}

// Time out: what is left is answered with nothing chosen, which earns exactly
// where "correct" is -1, and the result says the time ran out.
TEST(RunTimeOut, AnswersTheRestWithNothingChosen)
{
    const std::vector<Question> test { make_question("a?", { "x", "y" }, 0, 1), make_question("b?", { "x", "y" }, 0, 2),
        make_question("c?", { "x", "y" }, -1, 3), make_question("d?", { "x", "y" }, 1, 4) };
    ::Run run(test, all_positions(4));
    run.answer(0); // right: 1 point
    // Settles b, c and d at once. Only c earns, 3 points for its -1, which with the 1 from a makes
    // 4 of 10, or 40.0%.
    run.time_out();

    EXPECT_EQ(run.state(), ::Run::State::Completed);
    EXPECT_TRUE(run.timed_out());
    EXPECT_EQ(run.current_index(), 4u);
    EXPECT_EQ(run.asked()[0].chosen, std::optional<std::size_t>(0));
    for (const std::size_t j : { 1u, 2u, 3u }) {
        EXPECT_TRUE(run.asked()[j].answered) << j;
        EXPECT_EQ(run.asked()[j].chosen, std::nullopt) << j;
    }
    EXPECT_EQ(run.asked()[2].earned, 3);
    EXPECT_EQ(run.score(), 4);
    // The notice is a line of its own before the usual result.
    EXPECT_EQ(run.result_text(), "Время вышло.\n40.0%\nОценка: 2");
    EXPECT_THROW(run.answer(0), std::logic_error);
}

TEST(RunTimeOut, AFinishedRunStaysAsItIs)
{
    ::Run completed(numbered(1), { 0 });
    completed.answer(0);
    completed.time_out();
    // A timer that fires after the last answer must not mark the run, or its result would gain the
    // notice that time ran out.
    EXPECT_FALSE(completed.timed_out());
    EXPECT_EQ(completed.result_text(), "100.0%\nОценка: 5");

    ::Run abandoned(numbered(2), { 0, 1 });
    abandoned.abandon();
    abandoned.time_out();
    EXPECT_EQ(abandoned.state(), ::Run::State::Abandoned);
    EXPECT_FALSE(abandoned.timed_out());
    // Unlike a run in progress, an abandoned one does not have its open questions filled in.
    EXPECT_FALSE(abandoned.asked()[0].answered);
}

} // namespace
