#include "student/student_test.h"

#include "storage/picture.h"
#include "student/log.h"
#include "student/student_review.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QButtonGroup>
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
#include <random>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The question text and the options wrap at this width in pixels; the picture
// below them is scaled to fit a square of PICTURE_BOUND pixels, like the editor's
// preview.
constexpr int TEXT_WIDTH = 800;
constexpr int PICTURE_BOUND = 300;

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

// A button treats "&" as the mark of a shortcut letter; an option is shown as
// stored, broken into lines that fit beside the button's circle.
QString option_text(const std::string& text, const QRadioButton* option)
{
    const QStyle* style = option->style();
    const int beside = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option)
        + style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option);
    return wrap_anywhere(QString::fromStdString(text), option->font(), TEXT_WIDTH - beside).replace(u'&', u"&&"_s);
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
    connect(back, &QPushButton::clicked, this, guard(this, [this] {
        timer->stop();
        if (run_)
            run_->abandon();
    }));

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
    q->setFixedWidth(TEXT_WIDTH);
    q->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // In a row, so that the layout asks for its height at its own width
    // (an aligned item would be asked at the full width of the page).
    column.add_row({ q }, 20, 20);

    q_view = new QPlainTextEdit(contents);
    q_view->setObjectName(u"q_view"_s);
    q_view->setReadOnly(true);
    q_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    q_view->setFixedSize(TEXT_WIDTH, 15 * q_view->fontMetrics().lineSpacing());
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

void StudentTest::start(const std::vector<Question>& all, const TestSettings& settings)
{
    timer->stop();
    run_ = Run::drawn(all, settings, engine);
    const bool limited = settings.minutes > 0;
    time_left->setVisible(limited);
    if (limited)
        deadline = run_deadline(clock(), settings.minutes);
    show();
    tick();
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
    for (std::size_t shown = 0; shown < asked.shown_order.size(); ++shown) {
        auto* option = new QRadioButton(answers_frame);
        option->setText(option_text(question.answers[asked.stored_option(shown)], option));
        option->setObjectName(u"option_%1"_s.arg(shown));
        var->addButton(option, static_cast<int>(shown));
        answers_frame->layout()->addWidget(option);
        answers_frame->layout()->setAlignment(option, Qt::AlignLeft);
        // At once, not at the layout's next turn, so that it can take focus below.
        option->show();
    }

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
        img->setPixmap(QPixmap::fromImage(scale_for_display(base64_to_image(*question.image), PICTURE_BOUND)));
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
    dialogs().information(this, u"Результат"_s, QString::fromStdString(run_->result_text()));
    if (run_->settings().review == TestSettings::Review::Grade) {
        root->show_home();
        return;
    }
    root->frame<StudentReview>()->open(*run_);
    root->show<StudentReview>();
}
