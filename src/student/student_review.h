#pragma once

#include "student/review.h"

#include <QString>
#include <QWidget>

#include <vector>

class Navigator;
class QLabel;
class QScrollArea;
class Run;

// The pupil's answers after a completed run, when the test's settings ask for
// more than the grade: StudentTest calls `open` after the result box and raises
// this page. Every asked question is listed in the order asked with the pupil's
// option (or "нет ответа") and "верно" in green or "неверно" in red; with
// Review::Answers each wrong one also gives the correct option. The list scrolls;
// the back button returns to the mode choice. Nothing here is written.
class StudentReview : public QWidget {
public:
    explicit StudentReview(Navigator* root);

    // Shows the review of `run` (student/review.h), in place of the last one.
    void open(const Run& run);
    // Shows `review` under the result `result_text` (a lesson run's, as its server sent them).
    void open(const QString& result_text, const std::vector<ReviewItem>& review);

private:
    Navigator* root;
    QLabel* result;
    // Its widget, one item per asked question, is built afresh by each `open`.
    QScrollArea* scroll;
};
