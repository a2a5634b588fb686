/*
 * Runs a pupil's attempt whose state lives on the teacher's computer: the page draws the view it
 * was sent last and sends back answers. start() takes over a joined client, and show_view() then
 * sends each view to the question, the result or the way home. A local deadline, set again by each
 * timed question view, drives the countdown between views, but only the server ends the run. The
 * ways out of a run go through drop_client(), which clears the state that the timer and late
 * signals check.
 */
#include "student/lesson_test.h"

#include "lesson/lesson_client.h"
#include "student/student_review.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/question_view.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

// The question as QuestionView shows it: no option marked correct and no
// points, since the page never learns them.
Question as_question(const PupilQuestion& shown, std::optional<SharedText> image)
{
    Question question;
    question.question = shown.text.toStdString();
    for (const QString& option : shown.options)
        question.answers.push_back(option.toStdString());
    question.correct = -1;
    question.image = std::move(image);
    return question;
}

// The server shows the options in its own order already.
std::vector<std::size_t> in_order(const PupilQuestion& shown)
{
    // Three options give 0, 1, 2, so an option's place on the page is also its number for the
    // server.
    std::vector<std::size_t> order(std::size_t(shown.options.size()));
    std::iota(order.begin(), order.end(), std::size_t(0));
    return order;
}

} // namespace

LessonTest::LessonTest(Navigator* root)
    : QWidget(root->host())
    , root(root)
    , clock([] { return RunClock::now(); })
{
    PageColumn page(this);
    // It raises this same page: whether the pupil leaves is for `leave` to say.
    QPushButton* back = add_back_button(page, this, root, typeid(LessonTest));
    connect(back, &QPushButton::clicked, this, guard(this, [this] { leave(); }));
    main_window = root->host();
    // The window's close event goes to the window, not to this page, so a filter is needed to see
    // it.
    main_window->installEventFilter(this);

    connection = new QLabel(u"Нет связи с компьютером учителя, повторяю…"_s, this);
    connection->setObjectName(u"connection"_s);
    connection->setStyleSheet(u"color: #b00000; font-weight: bold;"_s);
    connection->setVisible(false);
    page.add(connection, 0, 5);

    progress = new QLabel(this);
    progress->setObjectName(u"progress"_s);
    page.add(progress, 0, 4);
    time_left = new QLabel(this);
    time_left->setObjectName(u"time_left"_s);
    time_left->setVisible(false);
    page.add(time_left, 0, 10);
    timer = new QTimer(this);
    timer->setObjectName(u"timer"_s);
    // Single shot, because tick() works out a new delay each time; precise, because Qt's default
    // coarse timer may be off by about 5%.
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, guard(this, [this] { tick(); }));

    const QuestionArea area = add_question_area(page, this);
    scroll = area.scroll;
    view = area.view;
    answer_button = area.answer_button;
    connect(answer_button, &QPushButton::clicked, this, guard(this, [this] { answer(); }));
    focus_on_raise(this, [this]() -> QWidget* {
        if (QAbstractButton* first = view->first_option())
            return first;
        return scroll;
    });
}

LessonTest::~LessonTest() = default;

void LessonTest::start(LessonClient* joined, const PupilView& first)
{
    // Also forgets the last question number. Without that, a new attempt opening on question 1
    // after one that stopped on question 1 would be taken for a repeat and not drawn.
    drop_client();
    client = joined;
    // LessonEntry created the client as its own child; from here on it lives and dies with this
    // page.
    client->setParent(this);
    connect(client, &LessonClient::view_received, this,
        [this](const PupilView& shown) { guarded(this, [&] { show_view(shown); }); });
    connect(client, &LessonClient::picture_received, this,
        [this](std::size_t number, const QByteArray& bytes) { guarded(this, [&] { show_picture(number, bytes); }); });
    connect(client, &LessonClient::connection_changed, this,
        [this](bool connected) { connection->setVisible(!connected); });
    connect(client, &LessonClient::refused, this, [this](const QString& text) {
        guarded(this, [&] {
            // Dropped before the dialog opens, so that no tick or further signal is handled while
            // the pupil reads it.
            drop_client();
            dialogs().error(this, u"Ошибка"_s, text);
            root->show_home();
        });
    });
    connection->setVisible(false);
    show_view(first);
}

void LessonTest::show_view(const PupilView& shown)
{
    if (const auto* question = std::get_if<PupilQuestion>(&shown)) {
        show_question(*question);
    } else if (const auto* result = std::get_if<ResultView>(&shown)) {
        finish(*result);
    } else {
        // What remains is a view with neither a question nor a result.
        drop_client();
        dialogs().error(this, u"Ошибка"_s,
            u"Компьютер учителя не знает этой попытки: возможно, урок начат заново. Войдите на урок ещё раз."_s);
        root->show_home();
    }
}

void LessonTest::show_question(const PupilQuestion& question)
{
    // The same question again (a view to set the clock by, or the answer not
    // yet taken): the pupil's choice stays.
    const bool same = number_ == question.number;
    question_ = question;
    number_ = question.number;
    progress->setText(u"Вопрос %1 из %2"_s.arg(question.number).arg(question.count));
    if (!same) {
        // Shown without its picture at first, so that the pupil can read at once; show_picture()
        // draws it again when the bytes arrive.
        view->show_question(as_question(question, std::nullopt), in_order(question));
        scroll->verticalScrollBar()->setValue(0);
        if (question.picture)
            client->ask_picture(question.number);
        // The first view arrives from start() before the page is raised; focus_on_raise sets the
        // focus then.
        if (isVisible()) {
            if (QAbstractButton* first = view->first_option())
                first->setFocus(Qt::OtherFocusReason);
        }
    }
    // A repeated view can come while an answer is still on its way; the button then stays
    // disabled, so that the answer is not sent twice.
    answer_button->setEnabled(!client->answer_pending());
    time_left->setVisible(question.left.has_value());
    timer->stop();
    deadline_.reset();
    if (question.left) {
        // The server sends the time left, not an end time, so the two computers' clocks need not
        // agree. With 90 s left and the local clock at 1000 s, the deadline is 1090 s; the next
        // view sets it anew.
        deadline_ = clock() + *question.left;
        tick();
    }
}

// A picture can arrive after the pupil has moved on, so one whose number is not the current
// question's is ignored. Empty bytes leave the question as it is, without a picture.
void LessonTest::show_picture(std::size_t number, const QByteArray& bytes)
{
    if (number_ != number || !question_ || bytes.isEmpty())
        return;
    // Drawing the question again loses the selection, so it is read first and checked again
    // afterwards.
    const std::optional<std::size_t> chosen = view->chosen();
    view->show_question(as_question(*question_, SharedText(bytes.toBase64().toStdString())), in_order(*question_));
    if (chosen)
        if (QAbstractButton* option = view->var->button(int(*chosen)))
            option->setChecked(true);
}

// With no option selected, the empty choice is passed on as it is. The button stays disabled until
// show_question() handles a view with no answer pending.
void LessonTest::answer()
{
    if (client == nullptr || !number_ || client->answer_pending())
        return;
    answer_button->setEnabled(false);
    client->answer(*number_, view->chosen());
}

void LessonTest::show_time_left(RunClock::duration left)
{
    time_left->setText(QString::fromStdString(time_left_text(left)));
    // The last minute in red, as on the run page.
    const QString style = left <= std::chrono::minutes(1) ? u"color: #c62828;"_s : QString();
    // Set only when it changes, since a new style sheet makes Qt style the label again and this
    // runs about every second. At 61 s the text is plain, from 60 s down it is red.
    if (time_left->styleSheet() != style)
        time_left->setStyleSheet(style);
}

void LessonTest::tick()
{
    if (client == nullptr || !deadline_)
        return;
    // Taken from the deadline each time rather than counted down, so late ticks do not add up to
    // an error.
    const RunClock::duration left = *deadline_ - clock();
    show_time_left(left);
    if (left > RunClock::duration::zero()) {
        timer->start(until_next_second(left));
        return;
    }
    // Up by the local count: the server ends the run and says so in the view.
    // Asked again each second until it does (the connection may be lost).
    client->ask_view();
    timer->start(std::chrono::seconds(1));
}

// The client goes first, so nothing more arrives for this run while the result dialog is open. An
// empty review means there is nothing to show after the result, so the pupil goes straight home.
void LessonTest::finish(const ResultView& result)
{
    drop_client();
    time_left->setVisible(false);
    dialogs().information(this, u"Результат"_s, result.result);
    if (result.review.empty()) {
        root->show_home();
        return;
    }
    root->frame<StudentReview>()->open(result.result, result.review);
    root->show<StudentReview>();
}

// Asks only while an answer is undelivered, because dropping the client gives up sending it; on a
// "no" the run goes on untouched.
void LessonTest::leave()
{
    if (client != nullptr && client->answer_pending()
        && !dialogs().question(this, u"Ответ не доставлен"_s,
            u"Ваш последний ответ ещё не дошёл до компьютера учителя. Уйти, не дождавшись?"_s))
        return;
    drop_client();
    root->show_home();
}

// Can be called again with no client left: the run's state is cleared either way, and a tick()
// that still comes finds no client and returns.
void LessonTest::drop_client()
{
    timer->stop();
    deadline_.reset();
    question_.reset();
    number_.reset();
    connection->setVisible(false);
    if (client == nullptr)
        return;
    // It may be the client's own signal that is being handled now.
    client->disconnect(this);
    client->deleteLater();
    client = nullptr;
}

bool LessonTest::eventFilter(QObject* watched, QEvent* event)
{
    // The attempt stays on the server: closing the window only stops sending.
    if (watched == main_window && event->type() == QEvent::Close)
        guarded(this, [this] { drop_client(); });
    return QWidget::eventFilter(watched, event);
}
