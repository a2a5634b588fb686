/*
 * Builds a scrolled page around a QuestionView and fills it by drawing a run of a single question.
 * The constructor lays out the heading, the view and the close button once; each show_question()
 * call then draws a new run and hands its current question and option order to the view. The
 * random engine lives as long as the page, so repeated previews continue one random sequence.
 */
#include "teacher/question_preview.h"

#include "student/run.h"
#include "teacher/question_editor.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/question_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <random>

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

    view = new QuestionView(contents);
    view->setObjectName(u"view"_s);
    view->set_missing_picture_note(u"(картинку не удаётся показать: ученик увидит вопрос без неё)"_s);
    column.add(view, 0, 0, {});

    auto* close = new QPushButton(u"Закрыть"_s, contents);
    close->setObjectName(u"close"_s);
    fit_to_text(close);
    connect(close, &QPushButton::clicked, this, [root] { root->show<QuestionEditor>(); });
    column.add(close, 20);
    column.finish();

    scroll->setWidget(contents);
    // The widget is chosen each time focus is asked for, since the options change with the
    // question; without options the scroll area takes the keys.
    focus_on_raise(this, [this]() -> QWidget* {
        if (QAbstractButton* first = view->first_option())
            return first;
        return scroll;
    });
}

void QuestionPreview::show_question(const Question& question, bool shuffle)
{
    // Only the shuffle setting is passed on; the others keep their defaults.
    TestSettings settings;
    settings.shuffle = shuffle;
    const Run run = Run::drawn({ question }, settings, engine);
    const AskedQuestion& asked = run.current();
    view->show_question(asked.question, asked.shown_order);
    scroll->verticalScrollBar()->setValue(0);
}
