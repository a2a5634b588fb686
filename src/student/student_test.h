#pragma once

#include "storage/bank.h"
#include "student/run.h"
#include "student/scoring.h"
#include "student/time_limit.h"

#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class Navigator;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;

// One run of a test. StudentLabs calls `start` with the questions and settings of
// the chosen test and then raises this page; the run asks as many of them as the
// settings say (up to ten by default), drawn at random, one at a time, each with
// its picture and one radio button per option (in a random order when the settings
// shuffle them). With a time limit a line above the question shows the time left;
// when it is up the run ends as if every remaining question were answered with
// nothing chosen. After the last "Ответить" the result box "Результат" gives the
// share and the grade; then StudentReview shows the answers when the settings ask
// for it, and MainPage comes back otherwise. The page only shows the run and
// passes the pupil's answers to it: drawing, scoring and the result are the Run's
// (student/run.h). Nothing of a run is written, and during the run the student
// sees no verdict on a single answer. The back button abandons a run silently; its
// answers so far are kept in the Run until the next `start`.
class StudentTest : public QWidget {
public:
    explicit StudentTest(Navigator* root);

    // Begins a run on the "questions" list of one test (at least one question)
    // with the test's settings and displays its first question.
    void start(const std::vector<Question>& all, const TestSettings& settings = {});

    // Displays the run's current question. Not QWidget::show (which it hides on
    // purpose): raising the page is App::show's business.
    void show();

    // Gives the chosen option (or none) to the run and moves on; after the last
    // question shows the result box and raises StudentReview or MainPage. Once the
    // time is up it gives nothing and ends the run as `tick` does.
    void answer();

    // Shows the time left of a run with a time limit; once it is up, ends the run
    // and shows the result. The page's timer calls it whenever the shown second
    // changes; it does nothing without a running run with a limit.
    void tick();

    // The run begun by the last `start`, finished or not; none before the first.
    const std::optional<Run>& run() const { return run_; }

    // For tests: the generator the next runs are drawn with, and the clock the
    // time limit is measured by (the steady clock unless set).
    void set_engine(const DrawEngine& engine) { this->engine = engine; }
    void set_clock(TimeSource clock) { this->clock = std::move(clock); }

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
    // "Осталось: 1:59"; hidden when the run has no time limit.
    QLabel* time_left;
    QTimer* timer;

    DrawEngine engine;
    TimeSource clock;
    RunClock::time_point deadline;
    std::optional<Run> run_;
};
