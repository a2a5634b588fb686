#include "teacher/lab_questions.h"

#include "storage/error.h"
#include "teacher/lab_store.h"
#include "teacher/question_editor.h"
#include "teacher/selection.h"
#include "teacher/teacher_panel.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QListWidget>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

LabQuestions::LabQuestions(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(TeacherPanel));

    listbox = new QListWidget(this);
    listbox->setObjectName(u"listbox"_s);
    set_list_size(listbox, 100, 25);
    column.add(listbox);
    focus_on_raise(this, [this] { return listbox; });

    auto button = [this](const QString& text, const QString& name, void (LabQuestions::*command)()) {
        auto* push = new QPushButton(text, this);
        push->setObjectName(name);
        fit_to_text(push);
        connect(push, &QPushButton::clicked, this, guard(this, [this, command] { (this->*command)(); }));
        return push;
    };
    column.add_row({ button(u"Добавить"_s, u"add_q"_s, &LabQuestions::add_q),
        button(u"Удалить"_s, u"delete_q"_s, &LabQuestions::delete_q),
        button(u"Редактировать"_s, u"edit_q"_s, &LabQuestions::edit_q) });
    column.add_row({ button(u"Выше"_s, u"move_up"_s, &LabQuestions::move_up),
        button(u"Ниже"_s, u"move_down"_s, &LabQuestions::move_down),
        button(u"Дублировать"_s, u"duplicate_q"_s, &LabQuestions::duplicate_q) });
    column.finish();
}

void LabQuestions::open_lab(int index, std::shared_ptr<Lab> lab)
{
    this->index = index;
    this->lab = std::move(lab);
    refresh();
}

void LabQuestions::refresh()
{
    QStringList texts;
    for (const Question& question : lab->questions)
        texts << QString::fromStdString(question.question);
    fill_wrapped_rows(listbox, texts);
}

void LabQuestions::add_q()
{
    root->frame<QuestionEditor>()->open_new(this);
    root->show<QuestionEditor>();
}

void LabQuestions::delete_q()
{
    const auto row = selected_row(listbox);
    if (!row)
        return;
    const ShownQuestion question { *row, lab->questions.at(static_cast<std::size_t>(*row)).question };
    try {
        Edited edited = delete_question(root->bank_file(), shown(), question);
        show_edited(std::move(edited.bank), edited.lab);
    } catch (...) {
        show_file_quietly();
        throw;
    }
}

ShownLab LabQuestions::shown() const { return ShownLab { index, lab->name }; }

void LabQuestions::show_edited(Bank bank, int at)
{
    auto* panel = root->frame<TeacherPanel>();
    panel->show_bank(std::move(bank));
    index = at;
    lab = panel->labs.at(static_cast<std::size_t>(at));
    refresh();
}

void LabQuestions::show_file_quietly()
{
    auto* panel = root->frame<TeacherPanel>();
    panel->show_file_quietly();
    try {
        const int at = find_lab(panel->bank(), shown());
        index = at;
        lab = panel->labs.at(static_cast<std::size_t>(at));
    } catch (const AppError&) {
        // The test is gone: the list keeps showing it as it was, and any change
        // of it is refused with a message saying so.
        return;
    }
    refresh();
}

void LabQuestions::edit_q()
{
    const auto row = selected_row(listbox);
    if (!row)
        return;
    root->frame<QuestionEditor>()->open_edit(this, *row, lab->questions.at(static_cast<std::size_t>(*row)));
    root->show<QuestionEditor>();
}

void LabQuestions::move_up()
{
    // The first question stays where it is, and the file is not written.
    if (selected_row(listbox) == 0)
        return;
    change_selected([this](const ShownQuestion& question) {
        return move_question(root->bank_file(), shown(), question, Move::Up);
    });
}

void LabQuestions::move_down()
{
    if (selected_row(listbox) == listbox->count() - 1)
        return;
    change_selected([this](const ShownQuestion& question) {
        return move_question(root->bank_file(), shown(), question, Move::Down);
    });
}

void LabQuestions::duplicate_q()
{
    change_selected(
        [this](const ShownQuestion& question) { return duplicate_question(root->bank_file(), shown(), question); });
}

void LabQuestions::change_selected(const std::function<EditedQuestion(const ShownQuestion&)>& change)
{
    const auto row = selected_row(listbox);
    if (!row)
        return;
    const ShownQuestion question { *row, lab->questions.at(static_cast<std::size_t>(*row)).question };
    EditedQuestion edited;
    try {
        edited = change(question);
    } catch (...) {
        show_file_quietly();
        throw;
    }
    show_edited(std::move(edited.bank), edited.lab);
    // The selection follows the question moved, or goes to the copy.
    listbox->setCurrentRow(edited.question, QItemSelectionModel::ClearAndSelect);
}
