#include "student/student_labs.h"

#include "app/app.h"
#include "app/layout.h"
#include "app/main_page.h"

StudentLabs::StudentLabs(App* root) : QWidget(root), root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(MainPage));
    column.finish();
}

void StudentLabs::refresh() {}
