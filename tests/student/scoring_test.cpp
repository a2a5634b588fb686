#include "student/scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();

std::vector<Question> numbered(std::size_t n)
{
    std::vector<Question> questions(n);
    for (std::size_t j = 0; j < n; ++j) {
        questions[j].question = "q" + std::to_string(j);
        questions[j].points = static_cast<std::int64_t>(j) + 1;
    }
    return questions;
}

// The positions of the drawn questions in `all` (their texts are unique).
std::vector<std::size_t> positions_of(const std::vector<Question>& drawn, const std::vector<Question>& all)
{
    std::vector<std::size_t> positions;
    for (const Question& question : drawn) {
        const auto found = std::find(all.begin(), all.end(), question);
        EXPECT_NE(found, all.end());
        positions.push_back(static_cast<std::size_t>(found - all.begin()));
    }
    return positions;
}

struct ResultCase {
    const char* label;
    PointSum score;
    PointSum max_score;
    const char* text;
};

void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.label; }

class ResultText : public testing::TestWithParam<ResultCase> { };

TEST_P(ResultText, ShareAndGrade)
{
    const ResultCase& c = GetParam();
    EXPECT_EQ(result_text(c.score, c.max_score), c.text);
}

// Every figure is rounded from the exact double of (score / max) * 100, ties to
// even; the grade comes from the unrounded share.
INSTANTIATE_TEST_SUITE_P(Figures, ResultText,
    testing::Values(ResultCase { "seven_of_ten", 7, 10, "70.0%\nОценка: 3" },
        ResultCase { "three_of_five", 3, 5, "60.0%\nОценка: 3" },
        ResultCase { "three_of_four", 3, 4, "75.0%\nОценка: 4" },
        ResultCase { "seventeen_of_twenty", 17, 20, "85.0%\nОценка: 5" },
        ResultCase { "one_of_three", 1, 3, "33.3%\nОценка: 2" },
        ResultCase { "two_of_three", 2, 3, "66.7%\nОценка: 3" },
        ResultCase { "everything", 10, 10, "100.0%\nОценка: 5" }, ResultCase { "nothing", 0, 10, "0.0%\nОценка: 2" },
        // 84.95575221238938: shown as 85.0, graded before rounding
        ResultCase { "just_below_85", 96, 113, "85.0%\nОценка: 4" },
        // 28.749999999999996 and 61.25000000000001: dividing first decides the digit
        ResultCase { "below_tie", 23, 80, "28.7%\nОценка: 2" }, ResultCase { "above_tie", 49, 80, "61.3%\nОценка: 3" },
        // exact ties go to the even digit
        ResultCase { "tie_6_25", 1, 16, "6.2%\nОценка: 2" }, ResultCase { "tie_18_75", 3, 16, "18.8%\nОценка: 2" },
        ResultCase { "tie_81_25", 13, 16, "81.2%\nОценка: 4" },
        // questions worth 5 and -2 points
        ResultCase { "both_right", 3, 3, "100.0%\nОценка: 5" }, ResultCase { "only_first", 5, 3, "166.7%\nОценка: 5" },
        ResultCase { "only_second", -2, 3, "-66.7%\nОценка: 2" },
        // a negative maximum: earning all of it is 100; none of it is no negative zero
        ResultCase { "negative_max_all", -3, -3, "100.0%\nОценка: 5" },
        ResultCase { "negative_max_none", 0, -3, "0.0%\nОценка: 2" },
        // sums beyond 64 bits
        ResultCase { "half_of_two_max", MAX64, PointSum(MAX64) * 2, "50.0%\nОценка: 2" },
        ResultCase { "ten_max", PointSum(MAX64) * 10, PointSum(MAX64) * 10, "100.0%\nОценка: 5" }),
    [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.label); });

TEST(ResultText, NoPointsGiveNoShareAndNoGrade)
{
    for (const PointSum score : { PointSum(0), PointSum(5), PointSum(-5) }) {
        const std::string text = result_text(score, 0);
        EXPECT_EQ(text, "Заданные вопросы не дают баллов, поэтому процент и оценка не выставляются.");
    }
    EXPECT_THROW(share_percent(1, 0), std::invalid_argument);
}

TEST(Grade, StrictLessThanOnTheUnroundedShare)
{
    EXPECT_EQ(grade(59.99999999999999), 2);
    EXPECT_EQ(grade(60.0), 3);
    EXPECT_EQ(grade(74.99999999999999), 3);
    EXPECT_EQ(grade(75.0), 4);
    EXPECT_EQ(grade(84.99999999999999), 4);
    EXPECT_EQ(grade(85.0), 5);
    EXPECT_EQ(grade(1e20), 5);
    EXPECT_EQ(grade(-1e20), 2);
}

TEST(FormatPercent, SignAndSize)
{
    // A share just below zero is still negative; a huge one keeps every digit.
    EXPECT_EQ(format_percent(-0.01), "-0.0%");
    EXPECT_EQ(format_percent(0.05), "0.1%"); // 0.05000000000000000277
    EXPECT_EQ(format_percent(0.25), "0.2%");
    EXPECT_EQ(format_percent(1e21), "1000000000000000000000.0%");
}

TEST(IsCorrect, PlainEqualityOfWholeNumbers)
{
    Question question;
    question.answers = { "a", "b" };
    question.correct = -1; // the teacher typed 0: only "no choice" earns
    EXPECT_TRUE(is_correct(question, -1));
    EXPECT_FALSE(is_correct(question, 0));
    question.correct = 2; // beyond the options: nothing earns
    EXPECT_FALSE(is_correct(question, -1));
    EXPECT_FALSE(is_correct(question, 0));
    EXPECT_FALSE(is_correct(question, 1));
    question.correct = std::int64_t(1) << 32; // would read as 0 if cut to 32 bits
    EXPECT_FALSE(is_correct(question, 0));
    question.correct = 1;
    EXPECT_TRUE(is_correct(question, 1));
}

TEST(Draw, SmallTestIsAskedWholeEachQuestionOnce)
{
    DrawEngine engine(1);
    for (const std::size_t n : { 1u, 3u, 10u }) {
        const std::vector<Question> all = numbered(n);
        for (int run = 0; run < 20; ++run) {
            std::vector<std::size_t> asked = positions_of(draw_questions(all, engine), all);
            ASSERT_EQ(asked.size(), n);
            std::sort(asked.begin(), asked.end());
            for (std::size_t j = 0; j < n; ++j)
                EXPECT_EQ(asked[j], j);
        }
    }
}

TEST(Draw, EverySixOrdersOfThreeQuestionsAreAboutEquallyLikely)
{
    DrawEngine engine(2);
    const std::vector<Question> all = numbered(3);
    std::map<std::vector<std::size_t>, int> seen;
    const int runs = 6000;
    for (int run = 0; run < runs; ++run)
        ++seen[positions_of(draw_questions(all, engine), all)];
    ASSERT_EQ(seen.size(), 6u);
    for (const auto& [order, count] : seen)
        EXPECT_NEAR(count, runs / 6, 150) << order[0] << order[1] << order[2];
}

TEST(Draw, LargeTestGivesTenDistinctQuestionsFromAllOfIt)
{
    DrawEngine engine(3);
    const std::vector<Question> all = numbered(25);
    std::vector<int> first(25, 0);
    std::vector<int> last(25, 0);
    const int runs = 25000;
    for (int run = 0; run < runs; ++run) {
        const std::vector<std::size_t> asked = positions_of(draw_questions(all, engine), all);
        ASSERT_EQ(asked.size(), 10u);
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

TEST(Draw, MaxScoreIsTheSumOfTheDrawnPointsOnly)
{
    DrawEngine engine(4);
    std::vector<Question> all = numbered(25);
    for (std::size_t j = 0; j < all.size(); ++j)
        all[j].points = std::int64_t(1) << j; // each drawn set has its own sum
    std::set<std::int64_t> sums;
    for (int run = 0; run < 50; ++run) {
        const std::vector<Question> drawn = draw_questions(all, engine);
        std::int64_t expected = 0;
        for (const std::size_t j : positions_of(drawn, all))
            expected += std::int64_t(1) << j;
        EXPECT_EQ(total_points(drawn), PointSum(expected));
        sums.insert(expected);
    }
    EXPECT_GT(sums.size(), 1u);

    std::vector<Question> extreme(10);
    for (Question& question : extreme)
        question.points = MAX64;
    EXPECT_EQ(total_points(extreme), PointSum(MAX64) * 10);
    for (Question& question : extreme)
        question.points = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(total_points(extreme), PointSum(std::numeric_limits<std::int64_t>::min()) * 10);
}

TEST(Draw, SameContentIsTwoQuestions)
{
    DrawEngine engine(5);
    const std::vector<Question> twins(2, numbered(1)[0]);
    EXPECT_EQ(draw_questions(twins, engine).size(), 2u);
}

} // namespace
