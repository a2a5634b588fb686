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
