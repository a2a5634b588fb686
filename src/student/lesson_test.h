#pragma once

#include "lesson/lesson_wire.h"
#include "student/time_limit.h"

#include <QWidget>

#include <cstddef>
#include <optional>
#include <utility>

class LessonClient;
class Navigator;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QuestionView;

// The run page of a lesson served from the teacher's computer: the run page's
// own QuestionView and «Ответить», the time left, then the result box and
// StudentReview, all fed by the lesson server through LessonClient. The run is
// the server's: this page holds no correct option and writes nothing; it
// shows the view the server sends, counts the time down from the view's
// left_ms (set afresh by every view), and passes each answer on. While the
// teacher's computer is out of reach the line «Нет связи с компьютером
// учителя, повторяю…» stays above the question and the client keeps trying;
// the run resumes where the server kept it. LessonEntry calls `start` and
// raises it. «← Назад» leaves the run on the server (the teacher's end of
// the lesson ends it); with an answer not yet delivered it asks first.
class LessonTest : public QWidget {
public:
    explicit LessonTest(Navigator* root);
    ~LessonTest() override;

    // Takes over `client`, joined, and shows `first`, the view its join gave.
    void start(LessonClient* client, const PupilView& first);

    // Sends the chosen option (or none) as the answer to the question shown.
    void answer();

    // Shows the time left, and once it is up by the local count asks the
    // server for the view (the server ends the run). The page's timer calls it.
    void tick();

    // The question on screen as the server sent it; none when no question is.
    const std::optional<PupilQuestion>& question() const { return question_; }

    // For tests: the clock the time left is counted by.
    void set_clock(TimeSource clock) { this->clock = std::move(clock); }

    QuestionView* view;
    QPushButton* answer_button;
    QLabel* progress; // «Вопрос k из n»
    QLabel* time_left;
    // «Нет связи с компьютером учителя, повторяю…» while it is so.
    QLabel* connection;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_view(const PupilView& shown);
    void show_question(const PupilQuestion& question);
    void show_picture(std::size_t number, const QByteArray& bytes);
    void finish(const ResultView& result);
    void leave();
    void drop_client();
    void show_time_left(RunClock::duration left);

    Navigator* root;
    QScrollArea* scroll;
    QTimer* timer;
    QWidget* main_window = nullptr;
    TimeSource clock;
    LessonClient* client = nullptr;
    std::optional<PupilQuestion> question_;
    std::optional<std::size_t> number_;
    // By the local clock: the view's left_ms counted from when the view came.
    std::optional<RunClock::time_point> deadline_;
};
