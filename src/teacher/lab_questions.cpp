#include "teacher/lab_questions.h"

#include "app/app.h"
#include "app/layout.h"
#include "teacher/teacher_panel.h"

LabQuestions::LabQuestions(App* root) : QWidget(root), root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(TeacherPanel));
    column.finish();
}
