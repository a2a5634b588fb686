#pragma once

#include "storage/bank.h"
#include "student/scoring.h"

#include <QWidget>

#include <cstddef>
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
// MainPage comes back. The run lives only here: nothing of it is written, and the
// student sees no single verdict, only the final share and grade. The back button
// abandons a run silently.
class StudentTest : public QWidget {
public:
    explicit StudentTest(Navigator* root);

    // Begins a run on the "questions" list of one test (at least one question)
    // and displays its first question.
    void start(const std::vector<Question>& all);

    // Displays the question at position i. Not QWidget::show (which it hides on
    // purpose): raising the page is App::show's business.
    void show();

    // Scores the chosen option (none chosen counts as -1) and moves on; after the
    // last question shows the result box and raises MainPage.
    void answer();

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
    // The radio buttons of the question on screen, each with its option position
    // as id; checkedId() is -1 while no option is chosen.
    QButtonGroup* var;
    QPushButton* answer_button;

    DrawEngine engine;
    std::vector<Question> questions;
    std::size_t i = 0;
    PointSum score = 0;
    PointSum max_score = 0;
};
