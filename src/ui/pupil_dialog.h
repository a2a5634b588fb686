#pragma once

#include "ui/dialogs.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The dialog before a run that asks the pupil for «Фамилия и имя» and «Класс»
// (the class filled in with the last one given on this computer). «ОК» is
// refused while either field is empty after trimming: the dialog stays open and
// says which field is missing. The real Dialogs show it; tests drive it directly.
class PupilDialog : public QDialog {
public:
    PupilDialog(QWidget* parent, const QString& class_name);

    // The fields as typed, trimmed.
    PupilEntry entry() const;

    // Closes with the entry when both fields are filled, else says what is missing.
    void accept() override;

private:
    QLineEdit* pupil_name;
    QLineEdit* class_name;
    QLabel* problem;
};
