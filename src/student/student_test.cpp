#include "student/student_test.h"

#include "storage/picture.h"
#include "student/log.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <random>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// The question text wraps at this width in pixels; the picture below it is scaled
// to fit a square of PICTURE_BOUND pixels, like the editor's preview.
constexpr int QUESTION_WIDTH = 800;
constexpr int PICTURE_BOUND = 300;

DrawEngine seeded_from_system()
{
    std::random_device device;
    std::seed_seq seed { device(), device(), device(), device(), device(), device(), device(), device() };
    return DrawEngine(seed);
}

// A button treats "&" as the mark of a shortcut letter; an option is shown as stored.
QString button_text(const std::string& text) { return QString::fromStdString(text).replace(u'&', u"&&"_s); }

} // namespace

StudentTest::StudentTest(Navigator* root)
    : QWidget(root->host())
    , root(root)
    , engine(seeded_from_system())
{
    PageColumn page(this);
    add_back_button(page, this, root);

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
    q->setFixedWidth(QUESTION_WIDTH);
    q->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // In a row, so that the layout asks for its height at its own width
    // (an aligned item would be asked at the full width of the page).
    column.add_row({ q }, 20, 20);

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
}

void StudentTest::start(const std::vector<Question>& all)
{
    if (all.empty())
        throw std::invalid_argument("a run needs at least one question");
    questions = draw_questions(all, engine);
    i = 0;
    score = 0;
    max_score = total_points(questions);
    show();
}

void StudentTest::show()
{
    const Question& question = questions.at(i);
    q->setText(QString::fromStdString(question.question));

    // New buttons start unchecked, so no choice carries over from the last question.
    for (QAbstractButton* option : var->buttons())
        delete option;
    for (std::size_t j = 0; j < question.answers.size(); ++j) {
        auto* option = new QRadioButton(button_text(question.answers[j]), answers_frame);
        option->setObjectName(u"option_%1"_s.arg(j));
        var->addButton(option, static_cast<int>(j));
        answers_frame->layout()->addWidget(option);
        answers_frame->layout()->setAlignment(option, Qt::AlignLeft);
    }

    img->clear();
    img->setVisible(false);
    scroll->verticalScrollBar()->setValue(0);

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
    const Question& question = questions.at(i);
    if (is_correct(question, var->checkedId()))
        score += question.points;
    ++i;
    if (i >= questions.size())
        finish();
    else
        show();
}

void StudentTest::finish()
{
    dialogs().information(this, u"Результат"_s, QString::fromStdString(result_text(score, max_score)));
    root->show_home();
}
