#include "teacher/question_editor.h"

#include "app/app.h"
#include "app/layout.h"
#include "teacher/lab_questions.h"

QuestionEditor::QuestionEditor(App* root) : QWidget(root), root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(LabQuestions));
    column.finish();
}
