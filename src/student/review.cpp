/*
 * Builds the texts of a run's review from its settings and its asked questions, leaving the run
 * unchanged. The grade-only mode returns early with an empty list.
 */
#include "student/review.h"

namespace {

const char* const NO_ANSWER = "нет ответа";

std::string correct_line(const Question& question)
{
    if (question.correct == -1)
        return std::string("Правильный ответ: ") + NO_ANSWER;
    // With three options, 3 or -2 names no option, so there is no text to index.
    if (question.correct < 0 || static_cast<std::uint64_t>(question.correct) >= question.answers.size())
        return "Правильного ответа нет";
    return "Правильный ответ: " + question.answers[static_cast<std::size_t>(question.correct)];
}

} // namespace

std::vector<ReviewItem> review_of(const Run& run)
{
    const TestSettings::Review mode = run.settings().review;
    std::vector<ReviewItem> items;
    if (mode == TestSettings::Review::Grade)
        return items;
    items.reserve(run.asked().size());
    for (const AskedQuestion& asked : run.asked()) {
        ReviewItem item;
        item.question = asked.question.question;
        item.chosen = "Ваш ответ: " + (asked.chosen ? asked.question.answers.at(*asked.chosen) : NO_ANSWER);
        // is_correct takes no choice as right where correct is -1, so a question never reached
        // must be ruled out by answered.
        item.right = asked.answered && is_correct(asked.question, asked.chosen);
        if (!item.right && mode == TestSettings::Review::Answers)
            item.correct = correct_line(asked.question);
        items.push_back(std::move(item));
    }
    return items;
}
