#include "app/main_page.h"

#include "app/app.h"
#include "graphs/graph_page.h"
#include "lesson/lesson_client.h"
#include "student/lesson_entry.h"
#include "student/student_labs.h"
#include "teacher/teacher_login.h"
#include "ui/guard.h"
#include "ui/layout.h"

#include <QLabel>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

MainPage::MainPage(App* root)
    : QWidget(root)
{
    PageColumn column(this);
    auto* heading = new QLabel(u"Выберите режим"_s, this);
    heading->setObjectName(u"heading"_s);
    heading->setFont(root->title_font);
    column.add(heading, 150, 20);

    auto add_button = [&](const QString& text, const QString& name) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        set_width_chars(button, 20);
        column.add(button, 10, 10);
        return button;
    };
    connect(add_button(u"Студент"_s, u"student"_s), &QPushButton::clicked, this,
        guard(this, [root] { open_student(root); }));
    connect(add_button(u"Преподаватель"_s, u"teacher"_s), &QPushButton::clicked, this,
        [root] { root->show<TeacherLogin>(); });
    connect(add_button(u"Графики"_s, u"graphs"_s), &QPushButton::clicked, this, [root] { root->show<GraphPage>(); });
    column.finish();
}

void MainPage::open_student(App* root)
{
    // A computer for lessons only has nothing else to offer a pupil.
    if (lessons_only()) {
        root->frame<LessonEntry>()->open();
        root->show<LessonEntry>();
        return;
    }
    root->frame<StudentLabs>()->refresh();
    root->show<StudentLabs>();
}
