#pragma once

#include "student/run.h"

#include <optional>
#include <string>
#include <vector>

// What the pupil is shown of a completed run after the result box, without
// widgets: one entry per asked question, in the order asked. Texts are UTF-8.

struct ReviewItem {
    // The question's text as it was asked.
    std::string question;
    // "Ваш ответ: " and the chosen option's text, or "нет ответа".
    std::string chosen;
    // Whether the answer was the correct one (whatever the question's points).
    bool right = false;
    // For a wrong answer when the settings show answers: "Правильный ответ: " and
    // the correct option's text ("нет ответа" when choosing none was right), or
    // "Правильного ответа нет" when no answer could be right.
    std::optional<std::string> correct;
};

// The review of `run` as its settings ask for it: nothing for Review::Grade,
// every asked question with the pupil's answer and whether it was right for
// Review::Mistakes, and with Review::Answers the correct answer to each wrong one.
// A question the run never got to (an abandoned run) counts as not answered.
std::vector<ReviewItem> review_of(const Run& run);
