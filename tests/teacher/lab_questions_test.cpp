#include "app/app.h"
#include "fixtures.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_panel.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

} // namespace

class LabQuestionsTest : public QObject, private AppSession {
    Q_OBJECT

private:
    TeacherPanel* panel = nullptr;
    LabQuestions* page = nullptr;

    // Two tests; the second, with three questions (one of empty text), is opened.
    void open_second_test()
    {
        bank_file().save({ Lab { "Другой", { make_question("Чужой") } },
            Lab { "Оптика",
                { make_question("Первый", { "а", "б" }, 1, 2), make_question(""), make_question("Третий") } } });
        panel->refresh();
        app->show<TeacherPanel>();
        select_row(panel->listbox, 1);
        click(panel, u"open_lab"_s);
        QCOMPARE(app->current_page(), page);
    }

private slots:
    void init()
    {
        prepare();
        QVERIFY(open());
        panel = app->frame<TeacherPanel>();
        page = app->frame<LabQuestions>();
    }

    void cleanup() { close(); }

    void shows_the_questions_of_the_open_test()
    {
        open_second_test();
        QCOMPARE(rows(page->listbox), (QStringList { u"Первый"_s, u""_s, u"Третий"_s }));
        QVERIFY(page->listbox->selectedItems().isEmpty());
    }

    // The file gets every other test as it reads now, and the open test as held.
    void delete_q_stores_the_open_test_at_its_position()
    {
        open_second_test();
        Bank outside = bank_file().load();
        outside[0].name = "Изменён снаружи";
        bank_file().save(outside);

        select_row(page->listbox, 0);
        click(page, u"delete_q"_s);
        QVERIFY(answers->calls.empty()); // no confirmation
        QCOMPARE(rows(page->listbox), (QStringList { u""_s, u"Третий"_s }));
        QVERIFY(page->listbox->selectedItems().isEmpty());
        const Bank bank = bank_file().load();
        QCOMPARE(lab_names(bank), (std::vector<std::string> { "Изменён снаружи", "Оптика" }));
        QCOMPARE(texts(bank[1].questions), (std::vector<std::string> { "", "Третий" }));

        // Back on the list and in again: the test comes from `labs`, not the file.
        QFile::remove(bank_path());
        click(page, u"back"_s);
        QCOMPARE(texts(panel->labs[1]->questions), (std::vector<std::string> { "", "Третий" }));
        select_row(panel->listbox, 1);
        click(panel, u"open_lab"_s);
        QCOMPARE(rows(page->listbox), (QStringList { u""_s, u"Третий"_s }));
    }

    void buttons_on_rows_need_a_selection()
    {
        open_second_test();
        const Bank before = bank_file().load();
        page->listbox->setCurrentRow(2, QItemSelectionModel::NoUpdate);
        for (const QString& button : { u"delete_q"_s, u"edit_q"_s, u"move_up"_s, u"move_down"_s, u"duplicate_q"_s })
            click(page, button);
        QCOMPARE(app->current_page(), page);
        QCOMPARE(bank_file().load(), before);
        QCOMPARE(page->lab->questions.size(), 3u);
    }

    void failed_delete_puts_the_question_back_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("write fails") << 0;
        QTest::newRow("test gone from the file") << 1;
        QTest::newRow("bank cannot be read") << 2;
    }

    void failed_delete_puts_the_question_back()
    {
        QFETCH(int, failure);
        open_second_test();
        if (failure == 1)
            bank_file().save({ Lab { "Другой", {} } });
        if (failure == 2) {
            QFile::remove(bank_path());
            QVERIFY(QDir().mkdir(bank_path()));
        }
        const Bank before = failure == 2 ? Bank {} : bank_file().load();

        select_row(page->listbox, 1);
        {
            std::optional<BankWritesFail> full_disk;
            if (failure == 0)
                full_disk.emplace();
            click(page, u"delete_q"_s);
        }
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QVERIFY(!answers->of_kind(u"error"_s)[0].text.isEmpty());
        QCOMPARE(texts(page->lab->questions), (std::vector<std::string> { "Первый", "", "Третий" }));
        QCOMPARE(page->lab->questions[0], make_question("Первый", { "а", "б" }, 1, 2));
        QCOMPARE(rows(page->listbox), (QStringList { u"Первый"_s, u""_s, u"Третий"_s }));
        if (failure != 2)
            QCOMPARE(bank_file().load(), before);
    }

    // Each press moves the selected question one place and the selection with it;
    // at the ends nothing happens (not even a write, which would fail here).
    void questions_move_with_their_selection()
    {
        open_second_test();
        select_row(page->listbox, 0);
        click(page, u"move_down"_s);
        QCOMPARE(rows(page->listbox), (QStringList { u""_s, u"Первый"_s, u"Третий"_s }));
        QCOMPARE(page->listbox->currentRow(), 1);
        click(page, u"move_down"_s);
        QCOMPARE(rows(page->listbox), (QStringList { u""_s, u"Третий"_s, u"Первый"_s }));
        QCOMPARE(page->listbox->selectedItems().size(), 1);
        QCOMPARE(page->listbox->currentRow(), 2);
        {
            BankWritesFail full_disk;
            click(page, u"move_down"_s);
            select_row(page->listbox, 0);
            click(page, u"move_up"_s);
        }
        QVERIFY(answers->calls.empty());
        QCOMPARE(page->listbox->currentRow(), 0);
        select_row(page->listbox, 2);
        click(page, u"move_up"_s);
        QCOMPARE(page->listbox->currentRow(), 1);

        // Every question keeps all it holds, and the other test is as it was.
        const Bank bank = bank_file().load();
        QCOMPARE(texts(bank[1].questions), (std::vector<std::string> { "", "Первый", "Третий" }));
        QCOMPARE(bank[1].questions[1], make_question("Первый", { "а", "б" }, 1, 2));
        QCOMPARE(bank[0], (Lab { "Другой", { make_question("Чужой") } }));
        QCOMPARE(page->lab->questions, bank[1].questions);
        QCOMPARE(texts(panel->labs[1]->questions), texts(bank[1].questions));
    }

    void duplicate_q_puts_a_selected_copy_below()
    {
        open_second_test();
        select_row(page->listbox, 0);
        click(page, u"duplicate_q"_s);
        QVERIFY(answers->calls.empty());
        QCOMPARE(rows(page->listbox), (QStringList { u"Первый"_s, u"Первый"_s, u""_s, u"Третий"_s }));
        QCOMPARE(page->listbox->currentRow(), 1);
        const Bank bank = bank_file().load();
        QCOMPARE(bank[1].questions[1], bank[1].questions[0]);
        QCOMPARE(bank[1].questions.size(), 4u);
        // The copy is a question of its own: moving it leaves the original in place.
        click(page, u"move_down"_s);
        QCOMPARE(
            texts(bank_file().load()[1].questions), (std::vector<std::string> { "Первый", "", "Первый", "Третий" }));
    }

    void add_q_and_edit_q_prepare_the_editor()
    {
        open_second_test();
        auto* editor = app->frame<QuestionEditor>();
        click(page, u"add_q"_s);
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(editor->parent, page);
        QVERIFY(!editor->edit_index);
        QVERIFY(editor->q_entry->text().isEmpty());
        QVERIFY(editor->answers.empty());

        click(editor, u"back"_s);
        QCOMPARE(app->current_page(), page);
        select_row(page->listbox, 0);
        click(page, u"edit_q"_s);
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(editor->edit_index, std::optional<int>(0));
        QCOMPARE(editor->q_entry->text(), u"Первый"_s);
        QCOMPARE(editor->answers.size(), 2u);
        QCOMPARE(editor->correct_entry->text(), u"2"_s);
    }
};

QTEST_MAIN(LabQuestionsTest)
#include "lab_questions_test.moc"
