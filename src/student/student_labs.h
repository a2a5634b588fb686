#pragma once

#include "storage/bank.h"

#include <QWidget>

#include <cstddef>
#include <memory>
#include <vector>

class Navigator;
class QListWidget;
class QPushButton;

// The student's choice of a test: the names of the tests a pupil is offered
// (offered_tests: those with questions), in bank order, and "Начать тест", which
// hands the selected test to StudentTest and raises it. MainPage calls `refresh`
// each time the student enters student mode, so the list shows what the bank file
// holds then. «Урок в классе» raises LessonEntry instead; where the school
// allows lessons only (lessons_only) it is all the page offers, and the bank is
// not read. Nothing here writes the bank.
class StudentLabs : public QWidget {
public:
    explicit StudentLabs(Navigator* root);

    // Reads the bank afresh and lists the tests with questions; no row selected.
    // Throws AppError when an existing bank file cannot be read; the list is then
    // unchanged. Where lessons only are allowed, lists nothing and reads no bank.
    void refresh();

    // Starts a run of the selected test; does nothing without a selected row.
    void start();

private:
    Navigator* root;
    QListWidget* listbox;
    QPushButton* start_button;
    QPushButton* lesson_button;
    // The bank as last read, every test included, those without questions too;
    // shared with every other page that shows the same file unchanged.
    std::shared_ptr<const Bank> labs = std::make_shared<const Bank>();
    // The position in `labs` of the test on each row (offered_tests).
    std::vector<std::size_t> offered;
};
