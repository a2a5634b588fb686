#include "student/student_test.h"

#include "journal/journal_settings.h"
#include "journal/run_attempt.h"
#include "journal/spool.h"
#include "storage/error.h"
#include "storage/picture.h"
#include "storage/settings.h"
#include "student/log.h"
#include "student/student_review.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <future>
#include <random>
#include <stdexcept>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace {

// The class of the last pupil on this computer, offered to the next one.
const QString LAST_CLASS_KEY = u"journal/last_class"_s;

QString last_class()
{
    const std::optional<QVariant> value = settings::value(LAST_CLASS_KEY);
    return value ? value->toString() : QString();
}

// A convenience only: a class that cannot be remembered never stops the run.
void remember_class(const QString& class_name)
{
    try {
        settings::set_value(LAST_CLASS_KEY, class_name);
    } catch (const AppError& error) {
        qCWarning(student_log, "The class is not remembered: %s", error.what());
    }
}

// Writes the attempt to the journal, or else to the spool (journal/spool.h).
// Returns what to tell the pupil when neither works; never throws, since it runs
// in a thread of its own.
std::optional<QString> keep(const Attempt& attempt, const std::optional<JournalConfig>& config, const QString& spool)
{
    try {
        if (config)
            record_attempt(attempt, *config, spool);
        else
            spool_attempt(attempt, spool);
        return std::nullopt;
    } catch (const std::exception& error) {
        qCWarning(student_log, "Attempt %s of %s is lost: %s", qPrintable(attempt.id), qPrintable(attempt.pupil),
            error.what());
    }
    return u"Результат не удалось сохранить в журнале: сообщите об этом учителю."_s;
}

DrawEngine seeded_from_system()
{
    std::random_device device;
    std::seed_seq seed { device(), device(), device(), device(), device(), device(), device(), device() };
    return DrawEngine(seed);
}

// Up to this length a question is a label with its lines centred; a longer one is
// shown in a text view of its own with a scroll bar, which lays out only what is
// in view (a label lays out the whole text each time it is measured: seconds for
// a few megabytes).
constexpr qsizetype LABEL_TEXT_LENGTH = 10'000;

// The text view lays out a paragraph whole whenever it is measured, which takes
// seconds for a paragraph of a megabyte; so a long text goes in as paragraphs of at
// most this many characters, each ended at its last space where it has one.
constexpr qsizetype VIEW_PARAGRAPH_LENGTH = 2000;

QString in_short_paragraphs(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / VIEW_PARAGRAPH_LENGTH + 1);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = std::min(start + VIEW_PARAGRAPH_LENGTH, text.size());
        // Searched within this paragraph only: a search through the rest of the text
        // for every paragraph takes minutes on a text of many megabytes.
        const qsizetype newline = QStringView(text).mid(start, end - start).indexOf(u'\n');
        if (newline >= 0) {
            end = start + newline + 1;
        } else if (end < text.size()) {
            const qsizetype space = QStringView(text).mid(start, end - start).lastIndexOf(u' ');
            if (space > 0)
                end = start + space + 1;
        }
        out += QStringView(text).mid(start, end - start);
        if (end < text.size() && !out.endsWith(u'\n'))
            out += u'\n';
        start = end;
    }
    return out;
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

    // Above the scrolled part, so that it stays in view however far the question scrolls.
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
    const ScrolledPart part = add_scrolled_part(page, this);
    scroll = part.area;
    QWidget* contents = part.contents;
    PageColumn column(contents);

    q = new QLabel(contents);
    q->setObjectName(u"q"_s);
    q->setTextFormat(Qt::PlainText);
    q->setWordWrap(true);
    q->setFixedWidth(QUESTION_TEXT_WIDTH);
    q->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // In a row, so that the layout asks for its height at its own width
    // (an aligned item would be asked at the full width of the page).
    column.add_row({ q }, 20, 20);

    q_view = new QPlainTextEdit(contents);
    q_view->setObjectName(u"q_view"_s);
    q_view->setReadOnly(true);
    q_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    q_view->setFixedSize(QUESTION_TEXT_WIDTH, 15 * q_view->fontMetrics().lineSpacing());
    q_view->setVisible(false);
    column.add(q_view, 0, 20);

    img = new QLabel(contents);
    img->setObjectName(u"img"_s);
    img->setVisible(false);
    column.add(img);

    answers_frame = new QWidget(contents);
    answers_frame->setObjectName(u"answers_frame"_s);
    auto* answers_layout = new QVBoxLayout(answers_frame);
    answers_layout->setContentsMargins(0, 0, 0, 0);
    answers_layout->setSpacing(0);
    column.add(answers_frame);
    var = new QButtonGroup(this);
    var->setObjectName(u"var"_s);

    answer_button = new QPushButton(u"Ответить"_s, contents);
    answer_button->setObjectName(u"answer_button"_s);
    fit_to_text(answer_button);
    column.add(answer_button);
    connect(answer_button, &QPushButton::clicked, this, guard(this, [this] { answer(); }));
    column.finish();

    scroll->setWidget(contents);
    focus_on_raise(this, [this] { return start_widget(); });
}

QWidget* StudentTest::start_widget() const
{
    // The first option, not yet chosen; without options the text itself, so that
    // the keys scroll it and Space submits nothing.
    if (QAbstractButton* first = var->button(0))
        return first;
    return scroll;
}

bool StudentTest::start(const Lab& lab)
{
    const QString bank_folder = bank_folder_of(root->bank_file().path());
    std::optional<PupilEntry> pupil;
    if (journal_enabled()) {
        const QString offered = last_class();
        pupil = dialogs().pupil(root->host(), offered);
        if (!pupil)
            return false;
        if (pupil->class_name != offered)
            remember_class(pupil->class_name);
    }
    timer->stop();
    run_ = Run::drawn(lab.questions, lab.settings, engine);
    pupil_ = pupil;
    test_name_ = QString::fromStdString(lab.name);
    bank_folder_ = bank_folder;
    started_ = QDateTime::currentDateTimeUtc();
    const bool limited = lab.settings.minutes > 0;
    time_left->setVisible(limited);
    if (limited)
        deadline = run_deadline(clock(), lab.settings.minutes);
    show();
    tick();
    return true;
}

void StudentTest::tick()
{
    if (!run_ || run_->finished() || run_->settings().minutes <= 0)
        return;
    const RunClock::duration left = deadline - clock();
    time_left->setText(QString::fromStdString(time_left_text(left)));
    if (left <= RunClock::duration::zero()) {
        run_->time_out();
        finish();
        return;
    }
    // The last minute in red, so that it is noticed without reading the figures.
    const QString style = left <= std::chrono::minutes(1) ? u"color: #c62828;"_s : QString();
    if (time_left->styleSheet() != style)
        time_left->setStyleSheet(style);
    timer->start(until_next_second(left));
}

void StudentTest::show()
{
    const AskedQuestion& asked = run_.value().current();
    const Question& question = asked.question;
    const QString text = QString::fromStdString(question.question);
    const bool in_label = text.size() <= LABEL_TEXT_LENGTH;
    // Both are cleared first: neither keeps a megabyte of the last question.
    q->clear();
    q_view->clear();
    if (in_label)
        q->setText(wrap_anywhere(text, q->font(), q->contentsRect().width() - 2));
    else
        q_view->setPlainText(in_short_paragraphs(text));
    q->setVisible(in_label);
    q_view->setVisible(!in_label);

    // New buttons start unchecked, so no choice carries over from the last question.
    for (QAbstractButton* option : var->buttons())
        delete option;
    // The options are made after "Ответить", so Tab would pass it by and land on
    // "← Назад"; from the options it leads to "Ответить" instead.
    QWidget* before = nullptr;
    for (std::size_t shown = 0; shown < asked.shown_order.size(); ++shown) {
        auto* option = new QRadioButton(answers_frame);
        option->setText(question_option_text(question.answers[asked.stored_option(shown)], option));
        option->setObjectName(u"option_%1"_s.arg(shown));
        var->addButton(option, static_cast<int>(shown));
        answers_frame->layout()->addWidget(option);
        answers_frame->layout()->setAlignment(option, Qt::AlignLeft);
        // At once, not at the layout's next turn, so that it can take focus below.
        option->show();
        if (before)
            setTabOrder(before, option);
        before = option;
    }
    if (before)
        setTabOrder(before, answer_button);

    img->clear();
    img->setVisible(false);
    scroll->verticalScrollBar()->setValue(0);
    // After "Ответить" the page stays raised: the next question starts at its first option.
    if (isVisible())
        start_widget()->setFocus(Qt::OtherFocusReason);

    if (!question.image || question.image->empty())
        return;
    // A picture that cannot be decoded never blocks the run: the question is
    // asked without it, and the reason goes to the log.
    try {
        img->setPixmap(QPixmap::fromImage(scale_for_display(base64_to_image(*question.image), QUESTION_PICTURE_BOUND)));
        img->setVisible(true);
    } catch (const std::exception& error) {
        qCWarning(student_log, "Question shown without its picture: %s", error.what());
    }
}

void StudentTest::answer()
{
    // An answer given once the time is up counts for nothing, even when the timer
    // has not yet had its turn.
    if (run_.value().settings().minutes > 0 && clock() >= deadline) {
        tick();
        return;
    }
    const int shown = var->checkedId();
    run_.value().answer(shown < 0 ? std::nullopt : std::optional<std::size_t>(shown));
    if (run_->finished())
        finish();
    else
        show();
}

void StudentTest::finish()
{
    timer->stop();
    const QString result = QString::fromStdString(run_->result_text());
    const std::optional<QString> lost = record([&] { dialogs().information(this, u"Результат"_s, result); });
    if (lost)
        dialogs().error(this, u"Ошибка"_s, *lost);
    if (run_->settings().review == TestSettings::Review::Grade) {
        root->show_home();
        return;
    }
    root->frame<StudentReview>()->open(*run_);
    root->show<StudentReview>();
}

void StudentTest::abandon()
{
    timer->stop();
    if (!run_ || run_->finished())
        return;
    run_->abandon();
    if (const std::optional<QString> lost = record())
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

std::optional<QString> StudentTest::record(const std::function<void()>& meanwhile)
{
    if (!pupil_ || !run_ || !run_->finished()) {
        if (meanwhile)
            meanwhile();
        return std::nullopt;
    }
    const Attempt attempt = attempt_of_run(
        *run_, pupil_->name, pupil_->class_name, test_name_, started_, QDateTime::currentDateTimeUtc());
    // Once only, whatever comes of it: a second try would be a second attempt.
    pupil_.reset();
    std::optional<JournalConfig> config;
    try {
        config = journal_config(bank_folder_);
    } catch (const AppError& error) {
        // Kept in the spool until the settings are put right.
        qCWarning(student_log, "Attempt %s goes to the spool: %s", qPrintable(attempt.id), error.what());
    }
    // Settings and paths are read here: the thread only writes.
    const QString spool = default_spool_folder();
    std::future<std::optional<QString>> writing;
    try {
        writing = std::async(std::launch::async, keep, attempt, config, spool);
    } catch (const std::system_error& error) {
        // No thread to be had: the attempt is written after the result box instead.
        qCWarning(student_log, "Attempt %s written without a thread: %s", qPrintable(attempt.id), error.what());
    }
    if (meanwhile)
        meanwhile();
    return writing.valid() ? writing.get() : keep(attempt, config, spool);
}
