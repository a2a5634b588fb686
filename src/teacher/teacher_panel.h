#pragma once

#include "storage/bank.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class Navigator;
class QListWidget;
class QPushButton;

// The teacher's list of tests, by name, in bank order, and the way to a test's
// questions (LabQuestions) and settings (LabSettings). `labs` is the bank as the
// list last showed it; a record handed to another page stays valid whatever the
// list shows next. Adding, deleting or duplicating a test is a change of the bank
// as the file holds it (lab_store.h), after which the list shows the bank as
// written; a change that is refused or fails shows the bank as the file now holds it.
// Several tests may be selected at once, for a lesson; every other command works
// on one of them.
class TeacherPanel : public QWidget {
public:
    explicit TeacherPanel(Navigator* root);

    // Reads the bank and redraws the list; no row is selected afterwards.
    // Throws AppError when the bank cannot be read (nothing changes then).
    void refresh();

    // Empties the list and lets go of the bank it showed.
    void release_bank();

    // Shows `bank` as the bank now is, without reading the file.
    void show_bank(std::shared_ptr<const Bank> bank);

    // Reads the bank again after a change was refused or failed, so that the list
    // shows what the file holds; a bank that cannot be read leaves the list as it is.
    void show_file_quietly();

    // The commands of "Добавить тест", "Удалить тест" and "Открыть". They
    // throw AppError when the change is refused or the bank cannot be read or
    // written, after showing the bank as the file holds it; the handler guard
    // tells the teacher.
    void add_lab();
    void delete_lab();
    void open_lab();

    // The commands of "Настройки" (raises LabSettings for the selected test) and
    // "Дублировать" (a copy of the selected test directly below it, then selected);
    // "Дублировать" throws as add_lab does.
    void open_settings();
    void duplicate_lab();

    // `labs` as a bank of copies, for writing.
    Bank bank() const;

    // The selected tests as copies for a lesson, in list order. Throws AppError
    // (for the guard to tell the teacher) when none is selected or one of them
    // has no questions.
    std::vector<Lab> lesson_labs() const;

    Navigator* root;
    QListWidget* listbox;
    // «Результаты»: the window connects it to the results page, which this
    // library does not know.
    QPushButton* results_button;
    // «Урок»: the window connects it to the lesson page, which this library does
    // not know either; lesson_labs() gives the tests.
    QPushButton* lesson_button;
    std::vector<std::shared_ptr<const Lab>> labs;

private:
    // The row a command of one test works on: the current row when it is
    // selected (several may be, for a lesson), else the first selected one.
    std::optional<int> chosen_row() const;
    // Shows the tests of `bank`, sharing them rather than copying them.
    void show_records(const std::shared_ptr<const Bank>& bank);
    void redraw();
};
