#pragma once

#include "storage/bank.h"
#include "student/run.h"
#include "student/scoring.h"

#include <QWidget>

#include <optional>
#include <vector>

class Navigator;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

// One run of a test. StudentLabs calls `start` with the questions of the chosen
// test and then raises this page; the run asks up to ten of them, drawn at random,
// one at a time, each with its picture and one radio button per option. After the
// last "Ответить" the result box "Результат" gives the share and the grade and
// MainPage comes back. The page only shows the run and passes the pupil's answers
// to it: drawing, scoring and the result are the Run's (student/run.h). Nothing of
// a run is written, and the student sees no single verdict, only the final share
// and grade. The back button abandons a run silently; its answers so far are kept
// in the Run until the next `start`.
class StudentTest : public QWidget {
public:
    explicit StudentTest(Navigator* root);

    // Begins a run on the "questions" list of one test (at least one question)
    // and displays its first question.
    void start(const std::vector<Question>& all);

    // Displays the run's current question. Not QWidget::show (which it hides on
    // purpose): raising the page is App::show's business.
    void show();

    // Gives the chosen option (or none) to the run and moves on; after the last
    // question shows the result box and raises MainPage.
    void answer();

    // The run begun by the last `start`, finished or not; none before the first.
    const std::optional<Run>& run() const { return run_; }

private:
    void finish();
    // Where keyboard focus goes when a question comes on screen.
    QWidget* start_widget() const;

    Navigator* root;
    QScrollArea* scroll;
    QLabel* q;
    // The question's text when it is too long for the label q (q is then hidden).
    QPlainTextEdit* q_view;
    QLabel* img;
    QWidget* answers_frame;
    // The radio buttons of the question on screen, each with its place on screen
    // as id; checkedId() is -1 while no option is chosen.
    QButtonGroup* var;
    QPushButton* answer_button;

    DrawEngine engine;
    std::optional<Run> run_;
};
