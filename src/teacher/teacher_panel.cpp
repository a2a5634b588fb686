/*
 * Shows the bank's tests as rows of a list and runs the commands of the buttons under it. Row n of
 * the list stands for element n of `labs`, so whatever replaces the records ends in redraw(),
 * which rebuilds the rows in the same order. The commands on one test take their row from
 * chosen_row() and use it directly as an index into `labs`. Adding, deleting and duplicating go to
 * the bank file first; the list is then filled from the bank that the change handed back, with no
 * second read.
 */
#include "teacher/teacher_panel.h"

#include "storage/error.h"
#include "teacher/lab_questions.h"
#include "teacher/lab_settings.h"
#include "teacher/lab_store.h"
#include "teacher/lock_wait_notice.h"
#include "teacher/log.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/selection.h"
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
    // This must follow set_list_size, which puts the list into single selection; in the other
    // order a lesson could be given one test at most.
    listbox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    column.add(listbox);
    focus_on_raise(this, [this] { return listbox; });

    // Each command runs through guard, so an AppError it throws ends in an error box and does not
    // leave the Qt slot.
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
    QHBoxLayout* row = column.add_row({ button(u"Настройки"_s, u"open_settings"_s, &TeacherPanel::open_settings),
        button(u"Дублировать"_s, u"duplicate_lab"_s, &TeacherPanel::duplicate_lab) });
    // The results page is not one of the teacher's pages: the window raises it.
    results_button = new QPushButton(u"Результаты"_s, this);
    results_button->setObjectName(u"results_button"_s);
    fit_to_text(results_button);
    // The row ends with a stretch, so count() - 1 is the place just before it. With stretch, two
    // buttons, stretch the count is 4 and this button goes in at 3; the next one goes in at 4, and
    // the row stays centred.
    row->insertWidget(row->count() - 1, results_button);
    // Nor is the lesson page.
    lesson_button = new QPushButton(u"Урок"_s, this);
    lesson_button->setObjectName(u"lesson_button"_s);
    fit_to_text(lesson_button);
    row->insertWidget(row->count() - 1, lesson_button);
    column.finish();
    show_lock_waits(this);
}

// The records are the snapshot's own tests, which the pupil's list of tests then
// reuses while the file is unchanged: a large bank is held once, not once per page.
void TeacherPanel::refresh() { show_records(root->bank_file().snapshot()); }

void TeacherPanel::show_bank(std::shared_ptr<const Bank> bank) { show_records(bank); }

// Clearing the records gives up this page's share of the bank; its memory is freed only when no
// other holder is left. The redraw keeps rows without a record from staying behind.
void TeacherPanel::release_bank()
{
    labs.clear();
    redraw();
}

// The records are built aside and moved in at the end, so the old ones stay if building fails.
// `bank` is dereferenced unchecked and must not be null. Even one record kept elsewhere keeps the
// whole bank in memory.
void TeacherPanel::show_records(const std::shared_ptr<const Bank>& bank)
{
    std::vector<std::shared_ptr<const Lab>> records;
    records.reserve(bank->size());
    // Each record shares the ownership of the whole bank it lies in.
    for (const Lab& lab : *bank)
        records.emplace_back(bank, &lab);
    labs = std::move(records);
    redraw();
}

// Serves as the fallback after a failed change, so a second error goes to the log instead of
// taking the place of the first. When the snapshot throws, `labs` and the rows have not been
// touched yet.
void TeacherPanel::show_file_quietly()
{
    try {
        refresh();
    } catch (const std::exception& error) {
        qCWarning(teacher_log, "The bank is not shown again: %s", error.what());
    }
}

void TeacherPanel::redraw()
{
    QStringList names;
    for (const auto& lab : labs)
        names << QString::fromStdString(lab->name);
    fill_wrapped_rows(listbox, names);
}

// Copies every test, so the result can be edited while the shared records, which are const, stay
// as they are.
Bank TeacherPanel::bank() const
{
    Bank copy;
    copy.reserve(labs.size());
    for (const auto& lab : labs)
        copy.push_back(*lab);
    return copy;
}

// With rows 2 and 5 selected and 5 current, the answer is 5. A Ctrl+click that deselects 5 leaves
// it current but not selected, and the answer becomes 2.
std::optional<int> TeacherPanel::chosen_row() const
{
    const QListWidgetItem* current = listbox->currentItem();
    if (current != nullptr && current->isSelected())
        return listbox->currentRow();
    return selected_row(listbox);
}

// Walks the rows from the top, so tests clicked in the order 3, 1 still come out as 1, 3. One test
// without questions refuses the whole choice.
std::vector<Lab> TeacherPanel::lesson_labs() const
{
    std::vector<Lab> chosen;
    for (int row = 0; row < listbox->count(); ++row) {
        if (!listbox->item(row)->isSelected())
            continue;
        const Lab& lab = *labs.at(static_cast<std::size_t>(row));
        if (lab.questions.empty())
            throw AppError("test without questions chosen for a lesson: " + lab.name,
                u"В тесте «%1» нет вопросов: по нему нельзя провести урок."_s.arg(QString::fromStdString(lab.name)));
        chosen.push_back(lab);
    }
    if (chosen.empty())
        throw AppError("no test chosen for a lesson", u"Выберите один или несколько тестов."_s);
    return chosen;
}

void TeacherPanel::add_lab()
{
    const auto name = dialogs().text_prompt(this, u"Название"_s, u"Введите название лабораторной"_s);
    if (!name || name->isEmpty())
        return;
    Edited edited;
    // The leading `::` picks the free function that edits the file; without it the name would find
    // this member. show_bank needs a bank that is not null, so a failure has to leave by exception
    // before that line.
    store_or_show_file(
        [&] { edited = ::add_lab(root->bank_file(), name->toStdString()); }, [this] { show_file_quietly(); });
    show_bank(std::move(edited.bank));
}

void TeacherPanel::delete_lab()
{
    const auto row = chosen_row();
    if (!row)
        return;
    // Takes the row and the name from the list as the teacher sees it, because the change is made
    // to the file, whose contents may have moved on since.
    const ShownLab shown { *row, labs.at(static_cast<std::size_t>(*row))->name };
    std::shared_ptr<const Bank> bank;
    store_or_show_file([&] { bank = ::delete_lab(root->bank_file(), shown); }, [this] { show_file_quietly(); });
    show_bank(std::move(bank));
}

void TeacherPanel::open_lab()
{
    const auto row = chosen_row();
    if (!row)
        return;
    // The page gets its test before it is raised, so it does not appear with the previous one. It
    // is handed the shared record, not a copy.
    root->frame<LabQuestions>()->open_lab(*row, labs.at(static_cast<std::size_t>(*row)));
    root->show<LabQuestions>();
}

void TeacherPanel::open_settings()
{
    const auto row = chosen_row();
    if (!row)
        return;
    root->frame<LabSettings>()->open_lab(*row, labs.at(static_cast<std::size_t>(*row)));
    root->show<LabSettings>();
}

void TeacherPanel::duplicate_lab()
{
    const auto row = chosen_row();
    if (!row)
        return;
    const ShownLab shown { *row, labs.at(static_cast<std::size_t>(*row))->name };
    Edited edited;
    store_or_show_file([&] { edited = ::duplicate_lab(root->bank_file(), shown); }, [this] { show_file_quietly(); });
    // Only `bank` is moved out, so `edited.lab` can still be read below. The rows must be rebuilt
    // first, since a selection made earlier would be lost with the old ones.
    show_bank(std::move(edited.bank));
    // The copy is selected, ready for «Открыть» or «Настройки».
    listbox->setCurrentRow(edited.lab, QItemSelectionModel::ClearAndSelect);
}
