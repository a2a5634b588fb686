#pragma once

#include "storage/bank.h"
#include "student/run.h"
#include "student/scoring.h"
#include "student/time_limit.h"
#include "ui/dialogs.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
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

// One run of a test. StudentLabs calls `start` with the chosen test and then,
// unless the pupil cancelled the name dialog, raises this page; the run asks as
// many of its questions as the test's settings say (up to ten by default), drawn
// at random, one at a time, each with its picture and one radio button per option
// (in a random order when the settings shuffle them). With a time limit a line
// above the question shows the time left; when it is up the run ends as if every
// remaining question were answered with nothing chosen. After the last "Ответить"
// the result box "Результат" gives the share and the grade; then StudentReview
// shows the answers when the settings ask for it, and MainPage comes back
// otherwise. The page only shows the run and passes the pupil's answers to it:
// drawing, scoring and the result are the Run's (student/run.h). During the run
// the student sees no verdict on a single answer. The back button abandons a run
// silently; its answers so far are kept in the Run until the next `start`.
//
// With the results journal on (journal/enabled, the default) the pupil first
// gives a name and class in the name dialog (the class remembered in the setting
// journal/last_class), and each run, finished or abandoned with the back button
// or by closing the window, is recorded once as an attempt (journal/run_attempt.h)
// in the database or, when that cannot be written, in the spool. The database is
// written while the result box is up, so it never holds the box back; only when
// the spool cannot be written either does the pupil hear that the result is lost.
class StudentTest : public QWidget {
public:
    explicit StudentTest(Navigator* root);

    // Begins a run on the "questions" list of test `lab` (at least one question)
    // under its settings and displays its first question; with the journal on, asks the pupil's name
    // and class first. Returns false, with no run begun, when the pupil cancels.
    // Throws AppError when the journal setting or the settings file is wrong.
    bool start(const Lab& lab);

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

protected:
    // Closing the window in the middle of a run abandons it, like the back button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();
    // Records a finished run in the journal once, when it is on for this run;
    // `meanwhile` runs while the attempt is written in a thread of its own.
    // Returns what to tell the pupil when the attempt could be kept nowhere.
    std::optional<QString> record(const std::function<void()>& meanwhile = {});
    // Abandons a running run and records it.
    void abandon();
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

    // The main window, whose closing abandons a run.
    QWidget* main_window = nullptr;
    DrawEngine engine;
    TimeSource clock;
    RunClock::time_point deadline;
    std::optional<Run> run_;

    // Who takes the run, when the journal records it; none with the journal off
    // or once the run is recorded.
    std::optional<PupilEntry> pupil_;
    QString test_name_;
    QString bank_folder_;
    QDateTime started_;
};
