#include "student/student_review.h"

#include "student/review.h"
#include "student/run.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The texts wrap at this width in pixels, as on the run page.
constexpr int TEXT_WIDTH = 800;

// A review is for recognising the questions, and a page of many texts of a
// megabyte would take long to lay out: a longer text is cut here and ends in "…".
constexpr qsizetype REVIEW_TEXT_LENGTH = 2000;

QString shown_text(const std::string& text, const QFont& font)
{
    QString whole = QString::fromStdString(text);
    if (whole.size() > REVIEW_TEXT_LENGTH)
        whole = whole.first(REVIEW_TEXT_LENGTH) + u'…';
    return wrap_anywhere(whole, font, TEXT_WIDTH);
}

QLabel* add_label(QWidget* parent, QVBoxLayout* layout, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 0, Qt::AlignLeft);
    return label;
}

// One asked question: its number and verdict, its text, the answer given and,
// where the settings show it, the correct one.
QWidget* make_item(QWidget* parent, std::size_t number, const ReviewItem& item)
{
    auto* box = new QWidget(parent);
    box->setObjectName(u"item_%1"_s.arg(number));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    QLabel* verdict = add_label(box, layout, u"verdict"_s);
    verdict->setText(u"Вопрос %1: %2"_s.arg(number + 1).arg(item.right ? u"верно"_s : u"неверно"_s));
    // The word says it as well, for whoever does not tell red from green.
    verdict->setStyleSheet(
        item.right ? u"color: #1b7f2a; font-weight: bold;"_s : u"color: #c62828; font-weight: bold;"_s);

    QLabel* text = add_label(box, layout, u"text"_s);
    text->setText(shown_text(item.question, text->font()));
    QLabel* chosen = add_label(box, layout, u"chosen"_s);
    chosen->setText(shown_text(item.chosen, chosen->font()));
    if (item.correct) {
        QLabel* correct = add_label(box, layout, u"correct"_s);
        correct->setText(shown_text(*item.correct, correct->font()));
    }
    box->setFixedWidth(TEXT_WIDTH);
    return box;
}

} // namespace

StudentReview::StudentReview(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn page(this);
    add_back_button(page, this, root);

    auto* heading = new QLabel(u"Ваши ответы"_s, this);
    heading->setObjectName(u"heading"_s);
    page.add(heading, 10, 5);
    result = new QLabel(this);
    result->setObjectName(u"result"_s);
    result->setTextFormat(Qt::PlainText);
    page.add(result, 0, 10);

    const ScrolledPart part = add_scrolled_part(page, this);
    scroll = part.area;
    scroll->setWidget(part.contents);
    // Focus in the list, so that the arrow and page keys scroll it.
    focus_on_raise(this, [this] { return scroll; });
}

void StudentReview::open(const Run& run) { open(QString::fromStdString(run.result_text()), review_of(run)); }

void StudentReview::open(const QString& result_text, const std::vector<ReviewItem>& review)
{
    // The share and grade once more, on one line, for a pupil who closed the box
    // too quickly.
    result->setText(QString(result_text).replace(u'\n', u"  "_s));

    // A fresh widget each time: the last review's items go with the old one.
    auto* items = new QWidget(this);
    PageColumn column(items);
    for (std::size_t j = 0; j < review.size(); ++j)
        column.add(make_item(items, j, review[j]), 0, 15);
    column.finish();
    delete scroll->takeWidget();
    scroll->setWidget(items);
    scroll->verticalScrollBar()->setValue(0);
}
