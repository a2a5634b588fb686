#include "student/scoring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace {

constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();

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

// A test's own grade bounds, by the same strict less-than: each bound is the first
// share of its grade.
struct BoundsCase {
    GradeBounds bounds;
    double percent;
    int grade;
};

TEST(Grade, AtTheTestsOwnBounds)
{
    const BoundsCase cases[] = {
        { { 50, 70, 90 }, 49.99999999999999, 2 },
        { { 50, 70, 90 }, 50.0, 3 },
        { { 50, 70, 90 }, 69.99999999999999, 3 },
        { { 50, 70, 90 }, 70.0, 4 },
        { { 50, 70, 90 }, 89.99999999999999, 4 },
        { { 50, 70, 90 }, 90.0, 5 },
        // a 3 for anything not negative, a 5 only for everything
        { { 0, 1, 100 }, -0.1, 2 },
        { { 0, 1, 100 }, 0.0, 3 },
        { { 0, 1, 100 }, 99.99999999999999, 4 },
        { { 0, 1, 100 }, 100.0, 5 },
        { { 0, 1, 100 }, 166.7, 5 },
        // the defaults are today's bounds
        { DEFAULT_GRADE_BOUNDS, 59.99999999999999, 2 },
        { DEFAULT_GRADE_BOUNDS, 85.0, 5 },
    };
    for (const BoundsCase& c : cases)
        EXPECT_EQ(grade(c.percent, c.bounds), c.grade)
            << c.bounds[0] << "/" << c.bounds[1] << "/" << c.bounds[2] << " at " << c.percent;
    EXPECT_EQ(DEFAULT_GRADE_BOUNDS, TestSettings {}.grades);
}

TEST(ResultText, GradeAtTheTestsOwnBounds)
{
    EXPECT_EQ(result_text(7, 10, { 50, 70, 90 }), "70.0%\nОценка: 4");
    // Graded before rounding at any bounds: 84.96 is below a bound of 85.
    EXPECT_EQ(result_text(96, 113, { 50, 70, 85 }), "85.0%\nОценка: 4");
    EXPECT_EQ(result_text(0, 0, { 50, 70, 90 }),
        "Заданные вопросы не дают баллов, поэтому процент и оценка не выставляются.");
}

TEST(AskedCount, TheSettingWithinTheTest)
{
    struct Case {
        std::size_t n;
        std::int64_t count;
        std::size_t asked;
    };
    const Case cases[] = {
        { 25, 10, 10 },
        { 3, 10, 3 }, // a smaller test is asked whole, as before settings
        { 25, 5, 5 },
        { 5, 5, 5 },
        { 1, 1, 1 },
        { 25, TestSettings::ALL_QUESTIONS, 25 },
        { 25, -3, 25 }, // refused by the bank file; never a run of nothing
        { 25, MAX64, 25 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(asked_count(c.n, c.count), c.asked) << c.n << " " << c.count;
}

TEST(IsCorrect, PlainEqualityOfWholeNumbers)
{
    Question question;
    question.answers = { "a", "b" };
    question.correct = -1; // the teacher typed 0: only "no choice" earns
    EXPECT_TRUE(is_correct(question, std::nullopt));
    EXPECT_FALSE(is_correct(question, 0));
    question.correct = 2; // beyond the options: nothing earns
    EXPECT_FALSE(is_correct(question, std::nullopt));
    EXPECT_FALSE(is_correct(question, 0));
    EXPECT_FALSE(is_correct(question, 1));
    question.correct = std::int64_t(1) << 32; // would read as 0 if cut to 32 bits
    EXPECT_FALSE(is_correct(question, 0));
    question.correct = -2; // no choice is -1, nothing else
    EXPECT_FALSE(is_correct(question, std::nullopt));
    question.correct = 1;
    EXPECT_TRUE(is_correct(question, 1));
    EXPECT_FALSE(is_correct(question, std::nullopt));
}

} // namespace
