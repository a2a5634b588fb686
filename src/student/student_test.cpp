#include "student/student_test.h"

#include "journal/journal_settings.h"
#include "student/student_review.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/question_view.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

DrawEngine seeded_from_system()
{
    std::random_device device;
    std::seed_seq seed { device(), device(), device(), device(), device(), device(), device(), device() };
    return DrawEngine(seed);
}

} // namespace

StudentTest::StudentTest(Navigator* root)
    : QWidget(root->host())
    , root(root)
    , engine(seeded_from_system())
    , clock([] { return RunClock::now(); })
{
    PageColumn page(this);
    QPushButton* back = add_back_button(page, this, root);
    connect(back, &QPushButton::clicked, this, guard(this, [this] { abandon(); }));
    main_window = root->host();
    main_window->installEventFilter(this);

    // Above the scrolled part, so that they stay in view however far the question scrolls.
    progress = new QLabel(this);
    progress->setObjectName(u"progress"_s);
    page.add(progress, 0, 4);
    time_left = new QLabel(this);
    time_left->setObjectName(u"time_left"_s);
    time_left->setVisible(false);
    page.add(time_left, 0, 10);
    timer = new QTimer(this);
    timer->setObjectName(u"timer"_s);
    timer->setSingleShot(true);
    // A coarse timer may wake up to 5% early, which would show a second late.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, guard(this, [this] { tick(); }));

    // Below the back button everything scrolls, so that "Ответить" stays within
    // reach when a long text, a picture and many options are taller than the window.
    const QuestionArea area = add_question_area(page, this);
    scroll = area.scroll;
    view = area.view;
    answer_button = area.answer_button;
    connect(answer_button, &QPushButton::clicked, this, guard(this, [this] { answer(); }));

    focus_on_raise(this, [this] { return start_widget(); });
}

QWidget* StudentTest::start_widget() const
{
    // The first option, not yet chosen; without options the text itself, so that
    // the keys scroll it and Space submits nothing.
    if (QAbstractButton* first = view->first_option())
        return first;
    return scroll;
}

bool StudentTest::start(const Lab& lab)
{
    const std::string bank_path = root->bank_file().path();
    std::optional<PupilEntry> pupil;
    if (journal_enabled()) {
        pupil = dialogs().pupil(root->host(), last_class());
        if (!pupil)
            return false;
        remember_class(pupil->class_name);
    }
    timer->stop();
    const RunClock::time_point now = clock();
    session_ = RunSession(lab, engine, now);
    recording_ = pupil ? RunRecording(*pupil, QString::fromStdString(lab.name), bank_path) : RunRecording();
    time_left->setVisible(session_->time_left(now).has_value());
    show();
    tick();
    return true;
}

void StudentTest::show_time_left(RunClock::time_point now)
{
    if (const std::optional<RunClock::duration> left = session_->time_left(now))
        time_left->setText(QString::fromStdString(time_left_text(*left)));
}

void StudentTest::tick()
{
    if (!session_ || session_->run().finished())
        return;
    const RunClock::time_point now = clock();
    const std::optional<RunClock::duration> left = session_->time_left(now);
    if (!left)
        return;
    show_time_left(now);
    if (session_->time_out_if_due(now)) {
        finish();
        return;
    }
    // The end in red, so that it is noticed without reading the figures.
    const QString style = *left <= warning_span(session_->run().settings().minutes) ? u"color: #c62828;"_s : QString();
    if (time_left->styleSheet() != style)
        time_left->setStyleSheet(style);
    timer->start(until_next_second(*left));
}

void StudentTest::show()
{
    const Run& run = session_.value().run();
    const AskedQuestion& asked = run.current();
    progress->setText(u"Вопрос %1 из %2"_s.arg(run.current_index() + 1).arg(run.asked().size()));
    view->show_question(asked.question, asked.shown_order);
    scroll->verticalScrollBar()->setValue(0);
    // After "Ответить" the page stays raised: the next question starts at its first option.
    if (isVisible())
        start_widget()->setFocus(Qt::OtherFocusReason);
}

void StudentTest::answer()
{
    const RunClock::time_point now = clock();
    session_.value().answer(view->chosen(), now);
    if (!session_->run().finished()) {
        show();
        return;
    }
    // Answered once the time was up, before the timer had its turn: the line says so too.
    if (session_->run().timed_out())
        show_time_left(now);
    finish();
}

void StudentTest::finish()
{
    timer->stop();
    const Run& run = session_.value().run();
    const QString result = QString::fromStdString(run.result_text());
    const std::optional<QString> lost
        = recording_.record(run, [&] { dialogs().information(this, u"Результат"_s, result); });
    if (lost)
        dialogs().error(this, u"Ошибка"_s, *lost);
    if (run.settings().review == TestSettings::Review::Grade) {
        root->show_home();
        return;
    }
    root->frame<StudentReview>()->open(run);
    root->show<StudentReview>();
}

void StudentTest::abandon()
{
    timer->stop();
    if (!session_ || session_->run().finished())
        return;
    session_->abandon();
    if (const std::optional<QString> lost = recording_.record(session_->run()))
        dialogs().error(this, u"Ошибка"_s, *lost);
}

bool StudentTest::eventFilter(QObject* watched, QEvent* event)
{
    // Only a pointer comparison: the filter also sees the window's events while
    // the window is being destroyed, when `root` can no longer be called.
    if (watched == main_window && event->type() == QEvent::Close)
        guarded(this, [this] { abandon(); });
    return QWidget::eventFilter(watched, event);
}
