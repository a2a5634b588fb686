#include "student/student_labs.h"

#include "student/student_test.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/text_wrap.h"

#include <QListWidget>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

StudentLabs::StudentLabs(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root);

    listbox = new QListWidget(this);
    listbox->setObjectName(u"listbox"_s);
    set_list_size(listbox, 100, 25);
    column.add(listbox);
    focus_on_raise(this, [this] { return listbox; });

    start_button = new QPushButton(u"Начать тест"_s, this);
    start_button->setObjectName(u"start_button"_s);
    fit_to_text(start_button);
    column.add(start_button);
    connect(start_button, &QPushButton::clicked, this, guard(this, [this] { start(); }));
    column.finish();
}

void StudentLabs::refresh()
{
    labs = root->bank_file().snapshot();
    QStringList names;
    for (const Lab& lab : *labs)
        if (!lab.questions.empty())
            names << QString::fromStdString(lab.name);
    fill_wrapped_rows(listbox, names);
}

void StudentLabs::start()
{
    const QList<QListWidgetItem*> selected = listbox->selectedItems();
    if (selected.isEmpty())
        return;
    // Row r stands for the r-th test that has questions, not for position r of the bank.
    int remaining = listbox->row(selected.front());
    for (const Lab& lab : *labs) {
        if (lab.questions.empty())
            continue;
        if (remaining-- == 0) {
            if (root->frame<StudentTest>()->start(lab))
                root->show<StudentTest>();
            return;
        }
    }
}
