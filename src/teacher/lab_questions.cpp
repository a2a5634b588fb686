#include "teacher/lab_questions.h"

#include "exchange/exchange.h"
#include "exchange/print.h"
#include "storage/error.h"
#include "teacher/lab_store.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_panel.h"
#include "ui/background_work.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/selection.h"
#include "ui/text_wrap.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// The chooser gives a name typed without an ending the ending of the filter
// picked, so that export_format() tells the format by the name.

// `path` ending in .pdf, and the answer key's file beside it.
QString pdf_path(const QString& path)
{
    return path.endsWith(u".pdf"_s, Qt::CaseInsensitive) ? path : path + u".pdf"_s;
}

QString answer_key_path(const QString& sheet) { return sheet.left(sheet.size() - 4) + u"-ключ.pdf"_s; }

} // namespace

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
    // Exchange with other systems and paper, apart from the edits of a question.
    column.add_row({ button(u"Импорт"_s, u"import_q"_s, &LabQuestions::import_q),
                       button(u"Экспорт"_s, u"export_q"_s, &LabQuestions::export_q),
                       button(u"Печать"_s, u"print_q"_s, &LabQuestions::print_q) },
        8);
    column.finish();
}

void LabQuestions::open_lab(int index, std::shared_ptr<const Lab> lab)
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
    Edited edited;
    store_or_show_file(
        [&] { edited = delete_question(root->bank_file(), shown(), question); }, [this] { show_file_quietly(); });
    show_edited(std::move(edited.bank), edited.lab);
}

ShownLab LabQuestions::shown() const { return ShownLab { index, lab->name }; }

void LabQuestions::show_edited(std::shared_ptr<const Bank> bank, int at)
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
    store_or_show_file([&] { edited = change(question); }, [this] { show_file_quietly(); });
    show_edited(std::move(edited.bank), edited.lab);
    // The selection follows the question moved, or goes to the copy.
    listbox->setCurrentRow(edited.question, QItemSelectionModel::ClearAndSelect);
}

void LabQuestions::import_q()
{
    const auto path = dialogs().open_file(this);
    if (!path)
        return;
    // The whole file is read and parsed, outside the window's thread, before
    // the bank is touched: a refused or cancelled file imports nothing.
    ImportProgress progress;
    ImportResult result;
    const QString file = *path;
    const BackgroundWork job { [&] { result = import_file(file, std::nullopt, &progress); },
        [&] { return progress.permille(); }, [&] { progress.cancel(); } };
    if (!run_in_background(this, u"Импорт"_s, u"Чтение файла «%1»…"_s.arg(QFileInfo(file).fileName()), job))
        return;
    const ImportReport report = import_report(result);
    if (!result.questions.empty()) {
        // Written outside the window's thread too: a large import makes a large
        // bank. The writer has a copy of the file's handle of its own, and the
        // save, once begun, is not cancelled.
        Edited edited;
        const BankFile bank = root->bank_file();
        const ShownLab into = shown();
        const BackgroundWork save { [&] { edited = append_questions(bank, into, std::move(result.questions)); }, {},
            {} };
        store_or_show_file([&] { run_in_background(this, u"Импорт"_s, u"Запись банка вопросов…"_s, save); },
            [this] { show_file_quietly(); });
        show_edited(std::move(edited.bank), edited.lab);
    }
    dialogs().report(this, u"Импорт"_s,
        u"Файл «%1», тест «%2».\n"_s.arg(QFileInfo(file).fileName(), QString::fromStdString(lab->name))
            + report.summary,
        report.items);
}

void LabQuestions::export_q()
{
    const auto path = dialogs().save_file(this, u"Экспорт вопросов"_s, EXCHANGE_FILE_FILTER);
    if (!path)
        return;
    const ExchangeFormat format = export_format(*path);
    const ExportResult result = export_file(*lab, format, *path);
    dialogs().information(this, u"Экспорт"_s,
        u"Тест «%1» записан в файл «%2» (%3).\n"_s.arg(
            QString::fromStdString(lab->name), QFileInfo(*path).fileName(), format_name(format))
            + export_summary(result));
}

void LabQuestions::print_q()
{
    const auto chosen = dialogs().save_file(this, u"Сохранить для печати (PDF)"_s, u"PDF (*.pdf)"_s);
    if (!chosen)
        return;
    const QString sheet = pdf_path(*chosen);
    const QString key = answer_key_path(sheet);
    write_pdf(*lab, PrintPart::Sheet, sheet);
    write_pdf(*lab, PrintPart::AnswerKey, key);
    dialogs().information(this, u"Печать"_s,
        u"Лист теста для учеников: «%1».\nКлюч ответов для учителя: «%2».\nОткройте файлы и напечатайте их."_s.arg(
            QFileInfo(sheet).fileName(), QFileInfo(key).fileName()));
}
