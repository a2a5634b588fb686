/*
 * Exercises the teacher's panel, the list of tests kept in the bank file, by pressing its buttons
 * in an open app. The tests compare places that must agree after a command: the file loaded again
 * through bank_file(), the records in panel->labs and the rows of the list box. enter() sets the
 * starting point by saving a bank and having the panel read it; a test that saves again after that
 * plays another program changing the file behind the panel's back. Prompts are answered from
 * answers, so the reply has to be set before the button is pressed.
 */
#include "app/app.h"
#include "app/every_page.h"
#include "app/main_page.h"
#include "fixtures.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_panel.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QTimer>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

using Names = std::vector<std::string>;

class TeacherPanelTest : public QObject, private AppSession {
    Q_OBJECT

private:
    TeacherPanel* panel = nullptr;

    // The panel as the login leaves it: the bank read and the list raised.
    void enter(const Bank& bank)
    {
        // The order matters: refresh() reads the file, so the bank has to be saved first. After
        // this the file, the records and the list agree, and later differences come from what the
        // test does.
        bank_file().save(bank);
        panel->refresh();
        app->show<TeacherPanel>();
    }

    Names names_in_memory() const
    {
        Names names;
        for (const auto& lab : panel->labs)
            names.push_back(lab->name);
        return names;
    }

private slots:
    void init()
    {
        prepare();
        QVERIFY(open());
        panel = app->frame<TeacherPanel>();
    }

    void cleanup() { close(); }

    void lists_every_test_in_bank_order()
    {
        // Unsorted, repeated and blank names: "Б" stays before "А" and appears twice, so the list
        // can be neither sorted nor keyed by name.
        enter({ Lab { "Б", { make_question("q") } }, Lab { "А", {} }, Lab { "   ", {} }, Lab { "Б", {} } });
        QCOMPARE(rows(panel->listbox), (QStringList { u"Б"_s, u"А"_s, u"   "_s, u"Б"_s }));
        QCOMPARE(names_in_memory(), (Names { "Б", "А", "   ", "Б" }));
        QVERIFY(panel->listbox->selectedItems().isEmpty());
    }

    // Two windows on one bank, as two teachers: both open the list, each adds a
    // test, and the file keeps both; each list shows the bank as its own change left it.
    void two_windows_adding_a_test_each_keep_both()
    {
        enter({});
        App other([folder = sandbox->path()] { return bank_file_from_settings(folder); }, every_page);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        auto* other_panel = other.frame<TeacherPanel>();
        // Both panels must read the bank while it is still empty. The second addition then starts
        // from an outdated list, and writing that list back would lose Тест А.
        other_panel->refresh();
        other.show<TeacherPanel>();

        answers->answer_prompt(u"Тест А"_s);
        click(panel, u"add_lab"_s);
        answers->answer_prompt(u"Тест Б"_s);
        click(other_panel, u"add_lab"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(lab_names(bank_file().load()), (Names { "Тест А", "Тест Б" }));
        // The first window isn't told of the other's change and keeps one row. The second added to
        // what the file held by then, so it shows two.
        QCOMPARE(rows(panel->listbox), QStringList { u"Тест А"_s });
        QCOMPARE(rows(other_panel->listbox), (QStringList { u"Тест А"_s, u"Тест Б"_s }));

        // Тест А has moved meanwhile; the first window's deletion follows it.
        select_row(panel->listbox, 0);
        // Row 0 of the first window is Тест А, but row 0 of the file is now Тест Б. A deletion by
        // row number would remove the wrong test.
        bank_file().save({ make_lab("Тест Б"), make_lab("Тест А") });
        click(panel, u"delete_lab"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(lab_names(bank_file().load()), Names { "Тест Б" });
        QCOMPARE(rows(panel->listbox), QStringList { u"Тест Б"_s });
    }

    void without_a_bank_or_a_selection_the_buttons_do_nothing()
    {
        panel->refresh();
        app->show<TeacherPanel>();
        QCOMPARE(panel->listbox->count(), 0);
        click(panel, u"delete_lab"_s);
        click(panel, u"open_lab"_s);
        QVERIFY(!QFile::exists(bank_path()));
        QCOMPARE(app->current_page(), panel);

        enter({ Lab { "А", {} } });
        panel->listbox->setCurrentRow(0, QItemSelectionModel::NoUpdate); // current, not selected
        // The buttons go by the selection. Acting on the current row would delete, open or copy
        // "А", and the checks below would see it.
        for (const QString& button : { u"delete_lab"_s, u"open_lab"_s, u"open_settings"_s, u"duplicate_lab"_s })
            click(panel, button);
        QCOMPARE(lab_names(bank_file().load()), Names { "А" });
        QCOMPARE(app->current_page(), panel);
    }

    // Another copy saving: the window goes on painting with a line that says
    // what it waits for, the line goes, and the change is made once the lock is free.
    void a_wait_for_the_lock_keeps_the_window_painting()
    {
        enter({ Lab { "Механика", {} } });
        // The pipe carries one byte from the child once it has tried to take the lock. Without it
        // the click below could run before the lock is held, and there would be nothing to wait
        // for.
        int to_parent[2];
        QVERIFY(::pipe(to_parent) == 0);
        const pid_t holder = ::fork();
        // The child leaves through _exit(), so that the Qt objects copied by fork() aren't torn
        // down a second time.
        if (holder == 0) {
            QLockFile lock(QString::fromStdString(bank_file().lock_path()));
            const char byte = lock.tryLock(0) ? 'y' : 'n';
            (void)!::write(to_parent[1], &byte, 1);
            ::usleep(700'000);
            // Needed because _exit() runs no destructors, so the QLockFile wouldn't release its
            // lock file by itself.
            lock.unlock();
            ::_exit(0);
        }
        char locked = 0;
        QCOMPARE(::read(to_parent[0], &locked, 1), 1);
        QCOMPARE(locked, 'y');
        QString seen;
        // The lock stays held for about 700 ms after the byte, so a look at 300 ms falls inside
        // the wait. The timer can fire then only if the click goes on processing events; otherwise
        // seen would still be empty when it is compared.
        QTimer::singleShot(300, panel, [&] {
            if (auto* notice = app->findChild<QLabel*>(u"lock_wait_notice"_s); notice && notice->isVisible())
                seen = notice->text();
        });
        answers->answer_prompt(u"Оптика"_s);
        click(panel, u"add_lab"_s);
        int status = 0;
        QCOMPARE(::waitpid(holder, &status, 0), holder);
        for (int fd : { to_parent[0], to_parent[1] })
            ::close(fd);
        QCOMPARE(seen, u"Жду, пока другая копия программы сохранит банк…"_s);
        QVERIFY(!app->findChild<QLabel*>(u"lock_wait_notice"_s));
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(lab_names(bank_file().load()), (Names { "Механика", "Оптика" }));
        QCOMPARE(rows(panel->listbox), (QStringList { u"Механика"_s, u"Оптика"_s }));
    }

    void add_lab_data()
    {
        // No value stands for a cancelled prompt, and an empty string for one confirmed with
        // nothing typed. Both must leave the file alone.
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<bool>("written");
        QTest::newRow("cancelled") << std::optional<QString>() << false;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << false;
        // Only a truly empty name is refused. Spaces are neither trimmed nor counted as empty, and
        // a taken name is accepted.
        QTest::newRow("only spaces") << std::optional<QString>(u"   "_s) << true;
        QTest::newRow("a name, untrimmed") << std::optional<QString>(u" Оптика "_s) << true;
        QTest::newRow("a name already taken") << std::optional<QString>(u"Механика"_s) << true;
    }

    void add_lab()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(bool, written);
        enter({ Lab { "Механика", {} } });
        const QByteArray before = [this] {
            QFile file(bank_path());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        // Selected so that the final check means something: adding a test has to clear the
        // selection.
        select_row(panel->listbox, 0);
        answers->answer_prompt(typed);
        click(panel, u"add_lab"_s);

        QCOMPARE(answers->calls.size(), 1u);
        QCOMPARE(answers->calls[0].kind, u"prompt"_s);
        QCOMPARE(answers->calls[0].title, u"Название"_s);
        QCOMPARE(answers->calls[0].text, u"Введите название лабораторной"_s);
        if (!written) {
            QFile file(bank_path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
            QCOMPARE(rows(panel->listbox), QStringList { u"Механика"_s });
            return;
        }
        const Names expected { "Механика", typed->toStdString() };
        QCOMPARE(lab_names(bank_file().load()), expected);
        QVERIFY(bank_file().load()[1].questions.empty());
        QCOMPARE(names_in_memory(), expected);
        QCOMPARE(rows(panel->listbox), (QStringList { u"Механика"_s, *typed }));
        QVERIFY(panel->listbox->selectedItems().isEmpty());
    }

    void delete_lab_removes_the_selected_test_at_once()
    {
        enter({ Lab { "А", { make_question("q") } }, Lab { "Б", {} }, Lab { "В", {} } });
        select_row(panel->listbox, 1);
        click(panel, u"delete_lab"_s);
        QVERIFY(answers->calls.empty()); // no confirmation
        QCOMPARE(lab_names(bank_file().load()), (Names { "А", "В" }));
        QCOMPARE(rows(panel->listbox), (QStringList { u"А"_s, u"В"_s }));
        QVERIFY(panel->listbox->selectedItems().isEmpty());

        select_row(panel->listbox, 0);
        click(panel, u"delete_lab"_s);
        select_row(panel->listbox, 0);
        click(panel, u"delete_lab"_s);
        QVERIFY(bank_file().load().empty());
        QCOMPARE(QFile(bank_path()).size(), 2); // "[]"
        QCOMPARE(panel->listbox->count(), 0);
    }

    // The copy stands directly below, with its questions and settings, and is
    // selected; every other test is as the file holds it.
    void duplicate_lab_puts_a_selected_copy_below()
    {
        Lab second { "Б", { make_question("Первый", { "а" }, 0, 3, png_text(4, 4)) } };
        second.settings = TestSettings { 5, { 50, 70, 90 }, true, 2, TestSettings::Review::Mistakes };
        enter({ Lab { "А", {} }, second, Lab { "В", {} } });
        // The file changes after the list was read: "А" is renamed from outside. The copy has to
        // go into the bank as the file holds it, or the old name would be written back.
        bank_file().save({ Lab { "А (снаружи)", {} }, second, Lab { "В", {} } });
        select_row(panel->listbox, 1);
        click(panel, u"duplicate_lab"_s);
        QVERIFY(answers->calls.empty());
        Lab copy = second;
        copy.name = "Б (копия)";
        const Bank expected { Lab { "А (снаружи)", {} }, second, copy, Lab { "В", {} } };
        QCOMPARE(bank_file().load(), expected);
        QCOMPARE(rows(panel->listbox), (QStringList { u"А (снаружи)"_s, u"Б"_s, u"Б (копия)"_s, u"В"_s }));
        QCOMPARE(panel->listbox->selectedItems().size(), 1);
        QCOMPARE(panel->listbox->currentRow(), 2);
    }

    void open_lab_hands_over_the_very_record()
    {
        enter({ Lab { "А", {} }, Lab { "Б", { make_question("Первый") } } });
        select_row(panel->listbox, 1);
        click(panel, u"open_lab"_s);
        auto* questions = app->frame<LabQuestions>();
        QCOMPARE(app->current_page(), questions);
        QCOMPARE(questions->index, 1);
        // Compares addresses, not contents: the question page must get the panel's own record, so
        // that a change made to it there is seen in panel->labs too.
        QCOMPARE(questions->lab.get(), panel->labs[1].get());
        QCOMPARE(rows(questions->listbox), QStringList { u"Первый"_s });
    }

    // Several tests may be selected for a lesson; a command of one test takes
    // the row the teacher clicked last (the current one), not the topmost.
    void a_command_of_one_test_takes_the_current_of_several()
    {
        enter({ Lab { "А", {} }, Lab { "Б", {} }, Lab { "В", {} } });
        panel->listbox->setCurrentRow(2, QItemSelectionModel::ClearAndSelect);
        panel->listbox->setCurrentRow(0, QItemSelectionModel::Select);
        // Rows 2, 0 and 1 are picked in that order. The current row is then 1, which is neither
        // the topmost (0) nor the first picked (2), so neither of those rules would give the
        // expected index.
        panel->listbox->setCurrentRow(1, QItemSelectionModel::Select);
        QCOMPARE(panel->listbox->selectedItems().size(), 3);
        click(panel, u"open_lab"_s);
        QCOMPARE(app->frame<LabQuestions>()->index, 1);
    }

    // Questions stored from the question pages are in the file, so the bank that
    // the next "Добавить тест" writes still holds them; the list comes back
    // unchanged without reading the file.
    void question_changes_survive_add_lab()
    {
        enter({ Lab { "А", {} } });
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);
        click(app->frame<LabQuestions>(), u"add_q"_s);
        auto* editor = app->frame<QuestionEditor>();
        editor->q_entry->setText(u"Новый вопрос"_s);
        editor->correct_entry->setText(u"1"_s);
        editor->points_entry->setText(u"2"_s);
        click(editor, u"save"_s);
        QCOMPARE(app->current_page(), app->frame<LabQuestions>());

        const QByteArray stored = read_file(bank_path());
        // With the file gone, going back can show the row "А" only from memory. The stored bytes
        // are put back before the next command, which works on the bank in the file.
        QFile::remove(bank_path());
        click(app->frame<LabQuestions>(), u"back"_s);
        QCOMPARE(app->current_page(), panel);
        QCOMPARE(rows(panel->listbox), QStringList { u"А"_s });
        write_file(bank_path(), stored);

        answers->answer_prompt(u"Б"_s);
        click(panel, u"add_lab"_s);
        const Bank bank = bank_file().load();
        QCOMPARE(lab_names(bank), (Names { "А", "Б" }));
        QCOMPARE(bank[0].questions.size(), 1u);
        QCOMPARE(bank[0].questions[0].question, std::string("Новый вопрос"));
    }

    void failed_write_keeps_memory_screen_and_file_agreeing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("add_lab") << u"add_lab"_s;
        QTest::newRow("delete_lab") << u"delete_lab"_s;
        QTest::newRow("duplicate_lab") << u"duplicate_lab"_s;
    }

    void failed_write_keeps_memory_screen_and_file_agreeing()
    {
        QFETCH(QString, button);
        enter({ Lab { "А", {} }, Lab { "Б", {} } });
        select_row(panel->listbox, 0);
        answers->answer_prompt(u"В"_s);
        {
            // Bank writes fail for as long as this object lives. The block ends before the checks,
            // so the panel is back to normal when it is used again.
            BankWritesFail full_disk;
            click(panel, button);
        }
        const Names unchanged { "А", "Б" };
        QCOMPARE(lab_names(bank_file().load()), unchanged);
        QCOMPARE(names_in_memory(), unchanged);
        QCOMPARE(rows(panel->listbox), (QStringList { u"А"_s, u"Б"_s }));
        // Filtered by kind because add_lab also records its prompt in calls.
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QVERIFY(errors[0].text.contains(u"Не удалось сохранить банк вопросов"_s));

        // Row 0 still opens test 0.
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);
        QCOMPARE(app->frame<LabQuestions>()->lab->name, std::string("А"));
    }
};

QTEST_MAIN(TeacherPanelTest)
#include "teacher_panel_test.moc"
