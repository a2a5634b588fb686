#include "student/student_test.h"

#include "app/app.h"
#include "app/layout.h"
#include "app/main_page.h"

StudentTest::StudentTest(App* root) : QWidget(root), root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(MainPage));
    column.finish();
}
