#include "app/app.h"
#include "fixtures.h"
#include "student/run.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/question_preview.h"
#include "teacher/teacher_panel.h"
#include "ui/question_view.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList OPTIONS { u"один"_s, u"два"_s, u"три"_s, u"четыре"_s, u"пять"_s, u"шесть"_s };

Bank fixture_bank(bool shuffle)
{
    std::vector<std::string> options;
    for (const QString& option : OPTIONS)
        options.push_back(option.toStdString());
    Lab lab { "Счёт", { make_question("Сколько?", options, 1, 2, png_text(600, 300)) } };
    lab.settings.shuffle = shuffle;
    return { lab };
}

} // namespace

class QuestionPreviewTest : public QObject, private AppSession {
    Q_OBJECT

private:
    QuestionEditor* editor = nullptr;
    QuestionPreview* page = nullptr;

    void edit_first_question(bool shuffle)
    {
        bank_file().save(fixture_bank(shuffle));
        auto* panel = app->frame<TeacherPanel>();
        panel->refresh();
        app->show<TeacherPanel>();
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);
        auto* list = app->frame<LabQuestions>();
        select_row(list->listbox, 0);
        click(list, u"edit_q"_s);
        QCOMPARE(app->current_page(), editor);
    }

    // The options on the preview, top to bottom.
    QStringList shown_options() const
    {
        QStringList texts;
        for (int i = 0; QAbstractButton* option = page->view->var->button(i); ++i)
            texts << option->text();
        return texts;
    }

private slots:
    void init()
    {
        prepare();
        QVERIFY(open());
        editor = app->frame<QuestionEditor>();
        page = app->frame<QuestionPreview>();
    }

    void cleanup() { close(); }

    // What is typed, saved or not, is shown as a pupil sees it; nothing is stored,
    // and the editor keeps its input.
    void shows_the_question_as_typed()
    {
        edit_first_question(false);
        const QByteArray before = read_file(bank_path());
        editor->q_entry->setText(u"Сколько будет 2 & 2?"_s);
        editor->answers[0]->setText(u"A & B"_s);
        editor->add_answer(u"седьмой"_s);
        click(editor, u"preview"_s);

        QCOMPARE(app->current_page(), page);
        QCOMPARE(page->view->q->text(), u"Сколько будет 2 & 2?"_s);
        QStringList expected = OPTIONS;
        expected[0] = u"A && B"_s; // a button would take "&" for a shortcut mark
        expected << u"седьмой"_s;
        QCOMPARE(shown_options(), expected);
        QVERIFY(page->findChild<QRadioButton*>(u"option_0"_s));
        QCOMPARE(page->view->var->checkedId(), -1);
        QCOMPARE(page->view->img->pixmap().size(), QSize(300, 150));

        // A choice is only a choice: nothing is scored or stored.
        page->view->var->button(1)->click();
        click(page, u"close"_s);
        QCOMPARE(app->current_page(), editor);
        QVERIFY(answers->calls.empty());
        QCOMPARE(read_file(bank_path()), before);
        QCOMPARE(editor->q_entry->text(), u"Сколько будет 2 & 2?"_s);
        QCOMPARE(editor->answers.size(), 7u);

        // Shown again, after an option was removed: nothing is carried over.
        editor->answers.back()->parentWidget()->findChild<QPushButton*>(u"remove_answer"_s)->click();
        click(editor, u"preview"_s);
        QCOMPARE(shown_options().size(), 6);
        QCOMPARE(page->view->var->checkedId(), -1);
        click(page, u"back"_s);
        QCOMPARE(app->current_page(), editor);
    }

    // A test that shuffles shows the options in a new order each time, all of
    // them once; a picture that does not decode is said to be left out.
    void options_are_shuffled_when_the_test_shuffles()
    {
        edit_first_question(true);
        page->engine.seed(7);
        bool reordered = false;
        for (int i = 0; i < 10; ++i) {
            click(editor, u"preview"_s);
            QStringList shown = shown_options();
            reordered = reordered || shown != OPTIONS;
            std::sort(shown.begin(), shown.end());
            QStringList sorted = OPTIONS;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(shown, sorted);
            click(page, u"close"_s);
        }
        QVERIFY(reordered);

        editor->image_base64 = not_a_picture();
        click(editor, u"preview"_s);
        QVERIFY(page->view->img->pixmap().isNull());
        QVERIFY(page->view->img->text().contains(u"без неё"_s));
    }

    // The order is the one a run of that question draws from the same seed: the
    // preview shuffles as a run does, not in a way of its own.
    void options_are_in_the_order_a_run_draws()
    {
        edit_first_question(true);
        const Question question = fixture_bank(true).front().questions.front();
        TestSettings settings;
        settings.shuffle = true;
        for (const unsigned seed : { 1u, 7u, 12u }) {
            page->engine.seed(seed);
            click(editor, u"preview"_s);
            DrawEngine engine(seed);
            const Run run = Run::drawn({ question }, settings, engine);
            QStringList expected;
            for (const std::size_t stored : run.current().shown_order)
                expected << OPTIONS[qsizetype(stored)];
            QCOMPARE(shown_options(), expected);
            click(page, u"close"_s);
        }
    }
};

QTEST_MAIN(QuestionPreviewTest)
#include "question_preview_test.moc"
