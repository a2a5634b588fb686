#include "teacher/teacher_panel.h"

#include "app/app.h"
#include "app/layout.h"
#include "app/main_page.h"

TeacherPanel::TeacherPanel(App* root) : QWidget(root), root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(MainPage));
    column.finish();
}
