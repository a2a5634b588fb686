/*
 * Asks for a pupil's name and class and closes with OK only when the entry passes its check. The
 * constructor builds the form and joins the button box to accept() and reject(). accept() takes
 * the fields through entry(), then either closes the dialog or puts the reason in the problem
 * label, which the next edit hides.
 */
#include "ui/pupil_dialog.h"

#include "ui/layout.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

PupilDialog::PupilDialog(QWidget* parent, const QString& class_name_text)
    : QDialog(parent)
{
    setWindowTitle(u"Начало теста"_s);
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(u"Перед началом теста укажите, кто его проходит."_s, this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    pupil_name = new QLineEdit(this);
    pupil_name->setObjectName(u"pupil_name"_s);
    set_width_chars(pupil_name, 30);
    form->addRow(u"Фамилия и имя:"_s, pupil_name);
    class_name = new QLineEdit(class_name_text, this);
    class_name->setObjectName(u"class_name"_s);
    set_width_chars(class_name, 6);
    form->addRow(u"Класс:"_s, class_name);
    layout->addLayout(form);

    problem = new QLabel(this);
    problem->setObjectName(u"problem"_s);
    problem->setStyleSheet(u"color: #b00000;"_s);
    problem->setVisible(false);
    layout->addWidget(problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(u"buttons"_s);
    layout->addWidget(buttons);
    // OK goes to the override below, so it cannot close the dialog without the check.
    connect(buttons, &QDialogButtonBox::accepted, this, &PupilDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PupilDialog::reject);
    // The refusal speaks of what was typed before: it goes as the pupil types.
    for (QLineEdit* field : { pupil_name, class_name })
        connect(field, &QLineEdit::textEdited, problem, &QLabel::hide);

    // The class is usually the last pupil's: the name is what each pupil types.
    pupil_name->setFocus(Qt::OtherFocusReason);
}

PupilEntry PupilDialog::entry() const { return trimmed({ pupil_name->text(), class_name->text() }); }

void PupilDialog::accept()
{
    // The check sees the same trimmed entry that the caller reads after closing, so the two cannot
    // disagree.
    const PupilEntry typed = entry();
    const QString why = pupil_entry_problem(typed);
    if (why.isEmpty()) {
        QDialog::accept();
        return;
    }
    // With both fields empty the focus goes to the name, which is tested first; with the name
    // given it goes to the class.
    problem->setText(why);
    problem->setVisible(true);
    (typed.name.isEmpty() ? pupil_name : class_name)->setFocus(Qt::OtherFocusReason);
}
