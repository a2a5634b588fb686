#include "student/student_labs.h"

#include "student/run_session.h"
#include "student/student_test.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/selection.h"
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
    offered = offered_tests(*labs);
    QStringList names;
    for (const std::size_t position : offered)
        names << QString::fromStdString((*labs)[position].name);
    fill_wrapped_rows(listbox, names);
}

void StudentLabs::start()
{
    const std::optional<int> row = selected_row(listbox);
    if (!row)
        return;
    // Held here: the name dialog runs events, and the list may be read afresh meanwhile.
    const std::shared_ptr<const Bank> bank = labs;
    if (root->frame<StudentTest>()->start((*bank)[offered.at(std::size_t(*row))]))
        root->show<StudentTest>();
}
