#pragma once

#include "storage/bank.h"
#include "teacher/lab_store.h"

#include <QWidget>

#include <array>
#include <memory>

class FieldSpinBox;
class Navigator;
class QCheckBox;
class QComboBox;
class QLabel;

// How one test is run: the number of questions a run asks, the grade boundaries,
// shuffled options, the time limit and what the pupil sees after the test.
// TeacherPanel prepares it (open_lab) and raises it; "Сохранить" checks the
// fields (settings_fields.h), stores them in the test's record of the freshly
// read bank (lab_store.h) and returns to the list of tests, which shows the bank
// as written. "Отмена" and the back button return storing nothing.
class LabSettings : public QWidget {
public:
    explicit LabSettings(Navigator* root);

    // Shows the settings of the test `lab`, at bank position `index`.
    void open_lab(int index, std::shared_ptr<const Lab> lab);

    // The command of "Сохранить". Throws AppError, with a text naming the field,
    // when a value is refused (nothing is stored then), and when the change is
    // refused or the bank cannot be read or written, after the list of tests
    // shows the bank as the file holds it; the page keeps what was typed.
    void save();

    Navigator* root;
    QLabel* title;
    FieldSpinBox* count_box;
    QLabel* count_note;
    std::array<FieldSpinBox*, 3> grade_boxes {};
    QCheckBox* shuffle_box;
    FieldSpinBox* minutes_box;
    QComboBox* review_box;
    int index = -1;
    std::shared_ptr<const Lab> lab;
};
