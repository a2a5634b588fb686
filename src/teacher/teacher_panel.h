#pragma once

#include "storage/bank.h"

#include <QWidget>

#include <memory>
#include <vector>

class Navigator;
class QListWidget;

// The teacher's list of tests, by name, in bank order. It holds the bank as it
// last read it (`labs`); LabQuestions and QuestionEditor work on the very Lab
// records of that list (shared, so that replacing `labs` on a refresh leaves
// nobody with a dangling record). Adding or deleting a test writes `labs` as the
// whole bank and reads it back; a write that fails takes the change back, so the
// list, `labs` and the file always agree.
class TeacherPanel : public QWidget {
public:
    explicit TeacherPanel(Navigator* root);

    // Reads the bank and redraws the list; no row is selected afterwards.
    // Throws AppError when the bank cannot be read (nothing changes then).
    void refresh();

    // The commands of "Добавить тест", "Удалить тест" and "Открыть". They
    // throw AppError when the bank cannot be written, after taking back the
    // change; the handler guard tells the teacher.
    void add_lab();
    void delete_lab();
    void open_lab();

    // `labs` as a bank of copies, for writing.
    Bank bank() const;

    Navigator* root;
    QListWidget* listbox;
    std::vector<std::shared_ptr<Lab>> labs;

private:
    void redraw();
};
