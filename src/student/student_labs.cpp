/*
 * Turns a selected row back into a test through three things that belong together: the bank
 * snapshot `labs`, the positions in `offered`, and the rows. refresh() replaces all three,
 * deriving the positions and names from the one snapshot; start() goes from row to position to
 * test. A position is only meaningful in the snapshot it was computed from, so they must never be
 * renewed separately.
 */
#include "student/student_labs.h"

#include "lesson/lesson_client.h"
#include "student/lesson_entry.h"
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

    lesson_button = new QPushButton(u"Урок в классе"_s, this);
    lesson_button->setObjectName(u"lesson_button"_s);
    fit_to_text(lesson_button);
    column.add(lesson_button, 20);
    connect(lesson_button, &QPushButton::clicked, this, guard(this, [root] {
        root->frame<LessonEntry>()->open();
        root->show<LessonEntry>();
    }));
    column.finish();
}

void StudentLabs::refresh()
{
    // A computer for lessons only may hold no bank, or one it must not read.
    const bool lessons = lessons_only();
    listbox->setVisible(!lessons);
    start_button->setVisible(!lessons);
    if (lessons) {
        // With `offered` empty, start() returns early even if something calls it while its button
        // is hidden.
        labs = std::make_shared<const Bank>();
        offered.clear();
        listbox->clear();
        return;
    }
    // Read before anything else changes: if this throws, the old snapshot, positions and rows
    // still match.
    labs = root->bank_file().snapshot();
    // If only test 1 of tests 0, 1 and 2 has no questions, this holds 0 and 2, and row 1 leads to
    // test 2.
    offered = offered_tests(*labs);
    QStringList names;
    for (const std::size_t position : offered)
        names << QString::fromStdString((*labs)[position].name);
    fill_wrapped_rows(listbox, names);
}

void StudentLabs::start()
{
    const std::optional<int> row = selected_row(listbox);
    if (!row || offered.empty())
        return;
    // Held here: the name dialog runs events, and the list may be read afresh meanwhile.
    const std::shared_ptr<const Bank> bank = labs;
    // A false return means the pupil cancelled, so this page stays up.
    if (root->frame<StudentTest>()->start((*bank)[offered.at(std::size_t(*row))]))
        root->show<StudentTest>();
}
