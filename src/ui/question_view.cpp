#include "ui/question_view.h"

#include "storage/picture.h"
#include "ui/layout.h"
#include "ui/log.h"
#include "ui/text_wrap.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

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

QuestionView::QuestionView(QWidget* parent)
    : QWidget(parent)
{
    PageColumn column(this);

    q = new QLabel(this);
    q->setObjectName(u"q"_s);
    q->setTextFormat(Qt::PlainText);
    q->setWordWrap(true);
    q->setFixedWidth(QUESTION_TEXT_WIDTH);
    q->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // In a row, so that the layout asks for its height at its own width
    // (an aligned item would be asked at the full width of the page).
    column.add_row({ q }, 20, 20);

    q_view = new QPlainTextEdit(this);
    q_view->setObjectName(u"q_view"_s);
    q_view->setReadOnly(true);
    q_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    q_view->setFixedSize(QUESTION_TEXT_WIDTH, 15 * q_view->fontMetrics().lineSpacing());
    q_view->setVisible(false);
    column.add(q_view, 0, 20);

    img = new QLabel(this);
    img->setObjectName(u"img"_s);
    img->setTextFormat(Qt::PlainText);
    img->setVisible(false);
    column.add(img);

    answers_frame = new QWidget(this);
    answers_frame->setObjectName(u"answers_frame"_s);
    auto* answers_layout = new QVBoxLayout(answers_frame);
    answers_layout->setContentsMargins(0, 0, 0, 0);
    answers_layout->setSpacing(0);
    column.add(answers_frame);
    var = new QButtonGroup(this);
    var->setObjectName(u"var"_s);
}

void QuestionView::show_question(const Question& question, const std::vector<std::size_t>& shown_order)
{
    for (const std::size_t stored : shown_order)
        if (stored >= question.answers.size())
            throw std::out_of_range("the order names an option the question does not have");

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
    QWidget* before = nullptr;
    for (std::size_t shown = 0; shown < shown_order.size(); ++shown) {
        auto* option = new QRadioButton(answers_frame);
        option->setText(question_option_text(question.answers[shown_order[shown]], option));
        option->setObjectName(u"option_%1"_s.arg(shown));
        var->addButton(option, static_cast<int>(shown));
        answers_frame->layout()->addWidget(option);
        answers_frame->layout()->setAlignment(option, Qt::AlignLeft);
        // At once, not at the layout's next turn, so that it can take focus.
        option->show();
        if (before)
            setTabOrder(before, option);
        before = option;
    }
    if (before && after_options)
        setTabOrder(before, after_options);

    img->clear();
    img->setVisible(false);
    if (!question.image || question.image->empty())
        return;
    try {
        img->setPixmap(QPixmap::fromImage(scale_for_display(base64_to_image(*question.image), QUESTION_PICTURE_BOUND)));
        img->setVisible(true);
    } catch (const std::exception& error) {
        qCWarning(ui_log, "Question shown without its picture: %s", error.what());
        if (!missing_picture_note.isEmpty()) {
            img->setText(missing_picture_note);
            img->setVisible(true);
        }
    }
}

std::optional<std::size_t> QuestionView::chosen() const
{
    const int id = var->checkedId();
    return id < 0 ? std::nullopt : std::optional<std::size_t>(std::size_t(id));
}

QAbstractButton* QuestionView::first_option() const { return var->button(0); }

QuestionArea add_question_area(PageColumn& page, QWidget* owner)
{
    const ScrolledPart part = add_scrolled_part(page, owner);
    QWidget* contents = part.contents;
    PageColumn column(contents);
    auto* view = new QuestionView(contents);
    view->setObjectName(u"view"_s);
    column.add(view, 0, 0, {});
    auto* answer_button = new QPushButton(u"Ответить"_s, contents);
    answer_button->setObjectName(u"answer_button"_s);
    fit_to_text(answer_button);
    column.add(answer_button);
    column.finish();
    // "Ответить" comes before the options in Qt's order: Tab would pass it by and
    // land on "← Назад", which a following Space would press.
    view->set_after_options(answer_button);
    part.area->setWidget(contents);
    return { part.area, view, answer_button };
}
