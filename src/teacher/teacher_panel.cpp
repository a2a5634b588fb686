#include "teacher/teacher_panel.h"

#include "teacher/lab_questions.h"
#include "teacher/selection.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QListWidget>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

TeacherPanel::TeacherPanel(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root);

    listbox = new QListWidget(this);
    listbox->setObjectName(u"listbox"_s);
    set_list_size(listbox, 100, 25);
    column.add(listbox);
    focus_on_raise(this, [this] { return listbox; });

    auto button = [this](const QString& text, const QString& name, void (TeacherPanel::*command)()) {
        auto* push = new QPushButton(text, this);
        push->setObjectName(name);
        fit_to_text(push);
        connect(push, &QPushButton::clicked, this, guard(this, [this, command] { (this->*command)(); }));
        return push;
    };
    column.add_row({ button(u"Добавить тест"_s, u"add_lab"_s, &TeacherPanel::add_lab),
        button(u"Удалить тест"_s, u"delete_lab"_s, &TeacherPanel::delete_lab),
        button(u"Открыть"_s, u"open_lab"_s, &TeacherPanel::open_lab) });
    column.finish();
}

void TeacherPanel::refresh()
{
    Bank fresh = load_questions();
    std::vector<std::shared_ptr<Lab>> records;
    records.reserve(fresh.size());
    for (Lab& lab : fresh)
        records.push_back(std::make_shared<Lab>(std::move(lab)));
    labs = std::move(records);
    redraw();
}

void TeacherPanel::redraw()
{
    QStringList names;
    for (const auto& lab : labs)
        names << QString::fromStdString(lab->name);
    fill_wrapped_rows(listbox, names);
}

Bank TeacherPanel::bank() const
{
    Bank copy;
    copy.reserve(labs.size());
    for (const auto& lab : labs)
        copy.push_back(*lab);
    return copy;
}

void TeacherPanel::add_lab()
{
    const auto name = dialogs().text_prompt(this, u"Название"_s, u"Введите название лабораторной"_s);
    if (!name || name->isEmpty())
        return;
    labs.push_back(std::make_shared<Lab>(Lab { name->toStdString(), {} }));
    try {
        save_questions(bank());
    } catch (...) {
        labs.pop_back();
        throw;
    }
    // The list shows what was written even if reading it back fails.
    redraw();
    refresh();
}

void TeacherPanel::delete_lab()
{
    const auto row = selected_row(listbox);
    if (!row)
        return;
    const auto at = labs.begin() + *row;
    std::shared_ptr<Lab> removed = *at;
    labs.erase(at);
    try {
        save_questions(bank());
    } catch (...) {
        labs.insert(labs.begin() + *row, std::move(removed));
        throw;
    }
    redraw();
    refresh();
}

void TeacherPanel::open_lab()
{
    const auto row = selected_row(listbox);
    if (!row)
        return;
    root->frame<LabQuestions>()->open_lab(*row, labs.at(static_cast<std::size_t>(*row)));
    root->show<LabQuestions>();
}
