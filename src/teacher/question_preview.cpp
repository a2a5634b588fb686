#include "teacher/question_preview.h"

#include "storage/picture.h"
#include "teacher/log.h"
#include "teacher/question_editor.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

QuestionPreview::QuestionPreview(Navigator* root)
    : QWidget(root->host())
    , root(root)
    , engine(std::random_device {}())
{
    PageColumn page(this);
    add_back_button(page, this, root, typeid(QuestionEditor));

    const ScrolledPart part = add_scrolled_part(page, this);
    scroll = part.area;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* contents = part.contents;
    PageColumn column(contents);

    auto* heading = new QLabel(u"Так вопрос увидит ученик (ответ не проверяется)"_s, contents);
    heading->setEnabled(false);
    column.add(heading, 10);

    q = new QLabel(contents);
    q->setObjectName(u"q"_s);
    q->setTextFormat(Qt::PlainText);
    q->setWordWrap(true);
    q->setFixedWidth(QUESTION_TEXT_WIDTH);
    q->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column.add_row({ q }, 20, 20);

    img = new QLabel(contents);
    img->setObjectName(u"img"_s);
    img->setTextFormat(Qt::PlainText);
    img->setVisible(false);
    column.add(img);

    answers_frame = new QWidget(contents);
    answers_frame->setObjectName(u"answers_frame"_s);
    auto* answers_layout = new QVBoxLayout(answers_frame);
    answers_layout->setContentsMargins(0, 0, 0, 0);
    answers_layout->setSpacing(0);
    column.add(answers_frame);
    var = new QButtonGroup(this);

    auto* close = new QPushButton(u"Закрыть"_s, contents);
    close->setObjectName(u"close"_s);
    fit_to_text(close);
    connect(close, &QPushButton::clicked, this, [root] { root->show<QuestionEditor>(); });
    column.add(close, 20);
    column.finish();

    scroll->setWidget(contents);
    focus_on_raise(this, [this]() -> QWidget* {
        if (QAbstractButton* first = var->button(0))
            return first;
        return scroll;
    });
}

void QuestionPreview::show_question(const Question& question, bool shuffle)
{
    q->setText(wrap_anywhere(QString::fromStdString(question.question), q->font(), QUESTION_TEXT_WIDTH - 2));

    std::vector<std::size_t> order(question.answers.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    if (shuffle)
        std::shuffle(order.begin(), order.end(), engine);
    for (QAbstractButton* option : var->buttons())
        delete option;
    for (std::size_t shown = 0; shown < order.size(); ++shown) {
        auto* option = new QRadioButton(answers_frame);
        option->setText(question_option_text(question.answers[order[shown]], option));
        option->setObjectName(u"option_%1"_s.arg(shown));
        var->addButton(option, static_cast<int>(shown));
        answers_frame->layout()->addWidget(option);
        answers_frame->layout()->setAlignment(option, Qt::AlignLeft);
        option->show();
    }

    img->clear();
    img->setVisible(false);
    scroll->verticalScrollBar()->setValue(0);
    if (!question.image || question.image->empty())
        return;
    img->setVisible(true);
    try {
        img->setPixmap(QPixmap::fromImage(scale_for_display(base64_to_image(*question.image), QUESTION_PICTURE_BOUND)));
    } catch (const std::exception& error) {
        // A run leaves such a picture out too; here the teacher is told.
        qCWarning(teacher_log, "Preview without its picture: %s", error.what());
        img->setText(u"(картинку не удаётся показать: ученик увидит вопрос без неё)"_s);
    }
}
