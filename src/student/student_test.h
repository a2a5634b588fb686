#pragma once

#include "journal/recording.h"
#include "storage/bank.h"
#include "student/run.h"
#include "student/run_session.h"
#include "student/scoring.h"
#include "student/time_limit.h"

#include <QWidget>

#include <optional>
#include <utility>

class Navigator;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QuestionView;

// The run page: one run of a test, one question at a time, with where the pupil
// is in the run above it and the time left when the test has a limit. StudentLabs calls `start` and raises it;
// after the last «Ответить» the result box «Результат» comes, then StudentReview
// or MainPage. The page only shows the run and passes the pupil's actions on: the
// run and its time are the student core's (student/run_session.h), recording it
// in the results journal is the journal core's (journal/recording.h). «← Назад»
// and closing the window abandon a run.
class StudentTest : public QWidget {
public:
    explicit StudentTest(Navigator* root);

    // Begins a run of test `lab` (at least one question) and displays its first
    // question; with the results journal on, asks the pupil's name and class
    // first. Returns false, with no run begun, when the pupil cancels.
    // Throws AppError when the journal setting or the settings file is wrong.
    bool start(const Lab& lab);

    // Displays the run's current question. Not QWidget::show (which it hides on
    // purpose): raising the page is App::show's business.
    void show();

    // Passes the chosen option (or none) to the run and moves on; once the run is
    // over, shows the result box and raises StudentReview or MainPage.
    void answer();

    // Shows the time left of a run with a time limit, and ends the run once it is
    // up. The page's timer calls it whenever the shown second changes.
    void tick();

    // The run begun by the last `start`, finished or not; nullptr before the first.
    const Run* run() const { return session_ ? &session_->run() : nullptr; }

    // For tests: the generator the next runs are drawn with, and the clock the
    // time limit is measured by (the steady clock unless set).
    void set_engine(const DrawEngine& engine) { this->engine = engine; }
    void set_clock(TimeSource clock) { this->clock = std::move(clock); }

protected:
    // Closing the window in the middle of a run abandons it, like the back button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();
    void abandon();
    void show_time_left(RunClock::time_point now);
    // Where keyboard focus goes when a question comes on screen.
    QWidget* start_widget() const;

    Navigator* root;
    QScrollArea* scroll;
    QuestionView* view;
    QPushButton* answer_button;
    // "Вопрос 2 из 10": where the pupil is in the run.
    QLabel* progress;
    // "Осталось: 1:59"; hidden when the run has no time limit.
    QLabel* time_left;
    QTimer* timer;

    // The main window, whose closing abandons a run.
    QWidget* main_window = nullptr;
    DrawEngine engine;
    TimeSource clock;
    std::optional<RunSession> session_;
    RunRecording recording_;
};
