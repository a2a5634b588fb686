#pragma once

#include "storage/bank.h"
#include "teacher/lab_store.h"

#include <QWidget>

#include <functional>
#include <memory>

class Navigator;
class QListWidget;

// The questions of the open test, by question text. `lab` is the record of that
// test in TeacherPanel's `labs`, `index` its position in the bank. A change of
// its questions (here or in QuestionEditor) is a change of the freshly read bank
// (lab_store.h); both pages then show the bank as written.
class LabQuestions : public QWidget {
public:
    explicit LabQuestions(Navigator* root);

    // Opens the test at bank position `index`; redraws the list.
    void open_lab(int index, std::shared_ptr<const Lab> lab);

    // Redraws the list from `lab`, without reading the bank; no row selected.
    void refresh();

    // Shows the bank after a change of the open test, now at position `at`:
    // this list and TeacherPanel's.
    void show_edited(std::shared_ptr<const Bank> bank, int at);

    // After a change was refused or failed: shows the bank as the file now holds
    // it, here (if the open test can still be found) and in TeacherPanel.
    void show_file_quietly();

    // The test as this page shows it, for naming it to a change.
    ShownLab shown() const;

    // The commands of "Добавить", "Удалить" and "Редактировать". `delete_q`
    // throws AppError when the change is refused or the bank cannot be read or
    // written, after showing the bank as the file holds it; the handler guard
    // tells the teacher.
    void add_q();
    void delete_q();
    void edit_q();

    // The commands of "Выше", "Ниже" (the selected question changes places with
    // the one above or below; the first stays first, the last stays last) and
    // "Дублировать" (a copy of the selected question directly below it). The
    // selection follows the question moved, or goes to the copy. They throw as
    // delete_q does.
    void move_up();
    void move_down();
    void duplicate_q();

    // The commands of "Импорт", "Экспорт" and "Печать" (the test on paper: the
    // sheet for the pupils and, beside it, the answer key, as PDF files). Each
    // asks for a file through dialogs() and tells the teacher what it did;
    // throws AppError when the file is refused or cannot be read or written, or
    // the change of the bank is refused, with nothing imported then. The import
    // reads the file on a thread of its own behind a progress dialog; cancelled,
    // it imports nothing and tells nothing.
    void import_q();
    void export_q();
    void print_q();

    Navigator* root;
    QListWidget* listbox;
    int index = -1;
    std::shared_ptr<const Lab> lab;

private:
    // Makes `change` of the selected question and shows the bank as written.
    void change_selected(const std::function<EditedQuestion(const ShownQuestion&)>& change);
};
