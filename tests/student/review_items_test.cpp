// What the pupil is shown of a run after the result box, by the test's review setting.

#include "student/review.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

Question make_question(std::string text, std::vector<std::string> answers, std::int64_t correct)
{
    return Question { std::move(text), std::move(answers), correct, 1, std::nullopt };
}

// Right, wrong, none chosen where one was right, none chosen where none was right,
// an option chosen where none could be right.
const std::vector<Question> TEST_QUESTIONS { make_question("a?", { "x", "y" }, 0), make_question("b?", { "x", "y" }, 1),
    make_question("c?", { "x", "y" }, 1), make_question("d?", { "x" }, -1), make_question("e?", { "x", "y" }, 7) };
const std::vector<std::optional<std::size_t>> CHOICES { 0, 0, std::nullopt, std::nullopt, 1 };

::Run answered_run(TestSettings::Review review)
{
    TestSettings settings;
    settings.review = review;
    ::Run run(TEST_QUESTIONS, { 0, 1, 2, 3, 4 }, settings);
    for (const std::optional<std::size_t>& choice : CHOICES)
        run.answer(choice);
    return run;
}

TEST(Review, GradeOnlyShowsNothing) { EXPECT_TRUE(review_of(answered_run(TestSettings::Review::Grade)).empty()); }

TEST(Review, EveryQuestionWithTheAnswerAndTheCorrectOneWhereAsked)
{
    const std::vector<std::string> chosen { "Ваш ответ: x", "Ваш ответ: x", "Ваш ответ: нет ответа",
        "Ваш ответ: нет ответа", "Ваш ответ: y" };
    const std::vector<bool> right { true, false, false, true, false };
    const std::vector<std::optional<std::string>> correct { std::nullopt, "Правильный ответ: y", "Правильный ответ: y",
        std::nullopt, "Правильного ответа нет" };
    for (const TestSettings::Review mode : { TestSettings::Review::Mistakes, TestSettings::Review::Answers }) {
        const std::vector<ReviewItem> items = review_of(answered_run(mode));
        ASSERT_EQ(items.size(), TEST_QUESTIONS.size());
        for (std::size_t j = 0; j < items.size(); ++j) {
            EXPECT_EQ(items[j].question, TEST_QUESTIONS[j].question) << j;
            EXPECT_EQ(items[j].chosen, chosen[j]) << j;
            EXPECT_EQ(items[j].right, right[j]) << j;
            EXPECT_EQ(items[j].correct, mode == TestSettings::Review::Answers ? correct[j] : std::nullopt) << j;
        }
    }
}

TEST(Review, NothingChosenWhereNothingWasRightIsShownAsTheCorrectAnswer)
{
    TestSettings settings;
    settings.review = TestSettings::Review::Answers;
    ::Run run({ make_question("d?", { "x" }, -1) }, { 0 }, settings);
    run.answer(0);
    const std::vector<ReviewItem> items = review_of(run);
    EXPECT_FALSE(items.at(0).right);
    EXPECT_EQ(items.at(0).correct, "Правильный ответ: нет ответа");
}

// With shuffled options the answer is the option the pupil picked, not the one
// stored at the place it was shown.
TEST(Review, ShuffledOptionsShowTheOptionChosen)
{
    TestSettings settings;
    settings.review = TestSettings::Review::Answers;
    settings.shuffle = true;
    const std::vector<Question> test { make_question("a?", { "x", "y", "z", "w" }, 2) };
    DrawEngine engine(11);
    for (int attempt = 0; attempt < 20; ++attempt) {
        ::Run run = ::Run::drawn(test, settings, engine);
        const std::size_t stored = run.current().stored_option(0);
        run.answer(0);
        const ReviewItem item = review_of(run).at(0);
        EXPECT_EQ(item.chosen, "Ваш ответ: " + test[0].answers[stored]);
        EXPECT_EQ(item.right, stored == 2);
        EXPECT_EQ(item.correct, stored == 2 ? std::nullopt : std::optional<std::string>("Правильный ответ: z"));
    }
}

// A run abandoned before its end is never reviewed by the page, but what it
// holds reads sensibly: the questions not reached were not answered.
TEST(Review, QuestionsNotReachedAreNotRight)
{
    TestSettings settings;
    settings.review = TestSettings::Review::Mistakes;
    ::Run run({ make_question("d?", { "x" }, -1) }, { 0 }, settings);
    run.abandon();
    const ReviewItem item = review_of(run).at(0);
    EXPECT_FALSE(item.right);
    EXPECT_EQ(item.chosen, "Ваш ответ: нет ответа");
}

} // namespace
