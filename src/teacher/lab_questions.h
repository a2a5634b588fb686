#pragma once

#include "storage/bank.h"

#include <QWidget>

#include <memory>

class Navigator;
class QListWidget;

// The questions of the open test, by question text. `lab` is the very record
// held in TeacherPanel's `labs`, `index` its position in the bank; this page and
// QuestionEditor change its questions in place and store it with store_lab.
class LabQuestions : public QWidget {
public:
    explicit LabQuestions(Navigator* root);

    // Opens the test at bank position `index`; redraws the list.
    void open_lab(int index, std::shared_ptr<Lab> lab);

    // Redraws the list from `lab`, without reading the bank; no row selected.
    void refresh();

    // The commands of "Добавить", "Удалить" and "Редактировать". `delete_q`
    // throws AppError when the bank cannot be stored, after putting the question
    // back; the handler guard tells the teacher.
    void add_q();
    void delete_q();
    void edit_q();

    Navigator* root;
    QListWidget* listbox;
    int index = -1;
    std::shared_ptr<Lab> lab;
};
