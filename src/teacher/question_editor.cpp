#include "teacher/question_editor.h"

#include "storage/error.h"
#include "storage/picture.h"
#include "teacher/integer_text.h"
#include "teacher/lab_questions.h"
#include "teacher/lab_store.h"
#include "teacher/log.h"
#include "teacher/question_preview.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <QLocale>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int PREVIEW_BOUND = 220;

// An entry that shows stored text must show all of it: a QLineEdit keeps only
// 32 767 characters unless told otherwise, and would cut a longer question silently.
QLineEdit* holds_any_length(QLineEdit* entry)
{
    entry->setMaxLength(std::numeric_limits<int>::max());
    return entry;
}

QString field_length_text(qsizetype length) { return QLocale(QLocale::Russian).toString(length); }

} // namespace

QuestionEditor::QuestionEditor(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn page(this);
    add_back_button(page, this, root, typeid(LabQuestions));

    // Everything below the back button scrolls: many options and a tall
    // preview may not fit the window.
    const ScrolledPart part = add_scrolled_part(page, this);
    scroll = part.area;
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget* form = part.contents;
    PageColumn column(form);

    column.add(new QLabel(u"Вопрос"_s, form));
    q_entry = holds_any_length(new QLineEdit(form));
    q_entry->setObjectName(u"q_entry"_s);
    set_width_chars(q_entry, 100);
    column.add(q_entry);
    focus_on_raise(this, [this] { return q_entry; });

    answers_frame = new QWidget(form);
    answers_frame->setObjectName(u"answers_frame"_s);
    auto* rows = new QVBoxLayout(answers_frame);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    column.add(answers_frame);

    auto button = [form](const QString& text, const QString& name) {
        auto* push = new QPushButton(text, form);
        push->setObjectName(name);
        fit_to_text(push);
        return push;
    };
    auto* add = column.add(button(u"Добавить ответ"_s, u"add_answer"_s));
    connect(add, &QPushButton::clicked, this, guard(this, [this] {
        add_answer();
        // The teacher adds an option to type it: the new entry takes the keys.
        answers.back()->setFocus(Qt::OtherFocusReason);
    }));

    column.add(new QLabel(u"Правильный ответ"_s, form));
    correct_entry = holds_any_length(new QLineEdit(form));
    correct_entry->setObjectName(u"correct_entry"_s);
    set_width_chars(correct_entry, 20);
    column.add(correct_entry);

    column.add(new QLabel(u"Баллы"_s, form));
    points_entry = holds_any_length(new QLineEdit(form));
    points_entry->setObjectName(u"points_entry"_s);
    set_width_chars(points_entry, 20);
    column.add(points_entry);

    auto* picture = column.add(button(u"Картинка"_s, u"set_image"_s));
    connect(picture, &QPushButton::clicked, this, guard(this, [this] { set_image(); }));

    img_label = new QLabel(form);
    img_label->setObjectName(u"img_label"_s);
    column.add(img_label);

    auto* store = button(u"Сохранить"_s, u"save"_s);
    connect(store, &QPushButton::clicked, this, guard(this, [this] { save(); }));
    auto* look = button(u"Просмотр"_s, u"preview"_s);
    connect(look, &QPushButton::clicked, this, guard(this, [this] { preview(); }));
    column.add_row({ store, look });
    column.finish();

    scroll->setWidget(form);
}

void QuestionEditor::clear()
{
    q_entry->clear();
    correct_entry->clear();
    points_entry->clear();
    for (QLineEdit* entry : answers)
        delete entry->parentWidget();
    answers.clear();
    image_base64.reset();
    img_label->clear();
    // A form opened afresh is shown from its top.
    scroll->verticalScrollBar()->setValue(0);
}

void QuestionEditor::open_new(LabQuestions* parent)
{
    clear();
    this->parent = parent;
    edit_index.reset();
}

void QuestionEditor::open_edit(LabQuestions* parent, int i, const Question& data)
{
    clear();
    this->parent = parent;
    edit_index = i;
    opened = data;
    q_entry->setText(QString::fromStdString(data.question));
    for (const std::string& answer : data.answers)
        add_answer(QString::fromStdString(answer));
    correct_entry->setText(index_to_text(data.correct));
    points_entry->setText(QString::number(data.points));
    if (data.image && !data.image->empty()) {
        image_base64 = data.image;
        try {
            show_preview(*image_base64);
        } catch (const std::exception& error) {
            qCWarning(teacher_log, "Question %d: stored picture not shown: %s", i + 1, error.what());
        }
    }
}

void QuestionEditor::add_answer(const QString& text)
{
    auto* row = new QWidget(answers_frame);
    row->setObjectName(u"answer_row"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* entry = holds_any_length(new QLineEdit(row));
    entry->setText(text);
    set_width_chars(entry, 60);
    auto* remove = new QPushButton(u"❌"_s, row);
    remove->setObjectName(u"remove_answer"_s);
    fit_to_text(remove);
    line->addWidget(entry);
    line->addWidget(remove);
    static_cast<QVBoxLayout*>(answers_frame->layout())->addWidget(row, 0, Qt::AlignHCenter);
    row->show();
    answers.push_back(entry);
    connect(remove, &QPushButton::clicked, this, [this, row, entry] { remove_answer(row, entry); });
}

void QuestionEditor::remove_answer(QWidget* row, QLineEdit* entry)
{
    // The row goes at once from the screen and from `answers`; the widget itself
    // is deleted after the click that is still being delivered to its button.
    row->hide();
    answers_frame->layout()->removeWidget(row);
    row->deleteLater();
    answers.erase(std::find(answers.begin(), answers.end(), entry));
}

void QuestionEditor::show_preview(std::string_view picture)
{
    const QImage shown = scale_for_display(base64_to_image(picture), PREVIEW_BOUND);
    img_label->setPixmap(QPixmap::fromImage(shown));
}

void QuestionEditor::set_image()
{
    const auto path = dialogs().open_file(this);
    if (!path)
        return;
    std::string picture = image_to_base64(*path);
    // Only a file that decodes is taken: the preview goes first, and the picture
    // text is replaced only once it has been shown.
    show_preview(picture);
    image_base64 = std::move(picture);
}

void QuestionEditor::check_length(const QString& text, const QString& field) const
{
    if (text.size() <= MAX_TEXT_LENGTH)
        return;
    // A text that came from the bank as it stands is kept whatever its length:
    // saving a question unchanged never loses or refuses what it held.
    if (edit_index) {
        const Question& stored = opened;
        const std::string typed = text.toStdString();
        if (typed == stored.question
            || std::find(stored.answers.begin(), stored.answers.end(), typed) != stored.answers.end())
            return;
    }
    throw AppError("the text of \"" + field.toStdString() + "\" is too long: " + std::to_string(text.size()),
        u"Текст в поле «%1» слишком длинный: %2 знаков, а можно не больше %3. Вопрос не сохранён."_s.arg(
            field, field_length_text(text.size()), field_length_text(MAX_TEXT_LENGTH)));
}

void QuestionEditor::save()
{
    const auto correct = text_to_index(correct_entry->text());
    if (!correct)
        throw AppError(
            "the number of the correct option is not a whole number: \"" + correct_entry->text().toStdString() + '"',
            u"В поле «Правильный ответ» должно быть целое число: номер правильного ответа, считая с 1. "
            u"Вопрос не сохранён."_s);
    const auto points = read_whole_integer(points_entry->text());
    if (!points)
        throw AppError("the points are not a whole number: \"" + points_entry->text().toStdString() + '"',
            u"В поле «Баллы» должно быть целое число. Вопрос не сохранён."_s);
    check_length(q_entry->text(), u"Вопрос"_s);
    for (std::size_t j = 0; j < answers.size(); ++j)
        check_length(answers[j]->text(), u"Ответ %1"_s.arg(j + 1));

    Question question;
    question.question = q_entry->text().toStdString();
    for (const QLineEdit* entry : answers)
        question.answers.push_back(entry->text().toStdString());
    question.correct = *correct;
    question.points = *points;
    question.image = image_base64;

    // The question the form was opened on, as the question list showed it.
    std::optional<ShownQuestion> replaced;
    if (edit_index)
        replaced = ShownQuestion { *edit_index, opened.question };
    // On a failure the form keeps what the teacher typed; the lists behind it show the bank as it now is.
    Edited edited;
    store_or_show_file(
        [&] { edited = put_question(root->bank_file(), parent->shown(), replaced, std::move(question)); },
        [this] { parent->show_file_quietly(); });
    parent->show_edited(std::move(edited.bank), edited.lab);
    root->show<LabQuestions>();
}

void QuestionEditor::preview()
{
    Question shown;
    shown.question = q_entry->text().toStdString();
    for (const QLineEdit* entry : answers)
        shown.answers.push_back(entry->text().toStdString());
    shown.image = image_base64;
    const bool shuffle = parent != nullptr && parent->lab && parent->lab->settings.shuffle;
    root->frame<QuestionPreview>()->show_question(shown, shuffle);
    root->show<QuestionPreview>();
}
