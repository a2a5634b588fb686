// Each pupil's run in the results journal, from the running window: the name
// dialog before the run, the attempt in results.sqlite beside the bank after the
// result box or the back button, the journal switched off, and a database that
// cannot be written (the attempt waits in the spool and is delivered later).

#include "app/app.h"
#include "app/main_page.h"
#include "journal/journal_db.h"
#include "journal/journal_settings.h"
#include "journal/recording.h"
#include "journal/results_model.h"
#include "journal/results_page.h"
#include "journal/spool.h"
#include "storage/settings.h"
#include "student/student_labs.h"
#include "student/student_test.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/records.h"
#include "ui/pupil_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Correct options are at 1, 0 and -1, where -1 means that choosing nothing is right. The points 2,
// 3 and 5 add up to the 10 expected as the maximum below. Each question has an option 0, so
// answer_with(0) can be used for a whole run, and it earns only the 3 points of the second
// question.
const std::vector<Question> THREE { make_question("Сколько будет 2+2?", { "3", "4" }, 1, 2),
    make_question("Столица?", { "Москва", "Тверь" }, 0, 3), make_question("Без ответа?", { "да" }, -1, 5) };

} // namespace

// Qt Test runs the private slots as tests, except init and cleanup, which it calls around each
// test and each data row, and the _data slots, which supply the rows. Helpers must therefore stay
// under plain private. QObject has to remain the first base, as moc requires. A test queues the
// reply to the name dialog in answers, drives the pages by clicks, then checks answers->calls for
// the dialogs and boxes in the order they came, and the journal or the spool for what was kept.
class TestJournalRun : public QObject, private AppSession {
    Q_OBJECT

private slots:
    // Each row starts with the journal switched on in the settings before the window opens. If a
    // check here fails, Qt Test skips the test itself.
    void init()
    {
        prepare();
        sandbox->write_settings("[journal]\nenabled=true\n");
        QVERIFY(open(false));
    }

    // Called after a failed check too, so a test that returned early still has its session closed.
    void cleanup() { close(); }

    // The first two columns are what the pupil types, the last two what must be stored: outer
    // spaces go, while quotes, SQL text and the double space inside the name stay.
    void finished_run_is_in_the_journal_data()
    {
        QTest::addColumn<QString>("typed_name");
        QTest::addColumn<QString>("typed_class");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("class_name");

        QTest::newRow("apostrophe, spaces around")
            << u"  Д'Артаньян Шарль "_s << u" 7Б "_s << u"Д'Артаньян Шарль"_s << u"7Б"_s;
        QTest::newRow("quotes and SQL, spaces inside kept") << u"O\"Brien'); DROP TABLE attempts;--  Ёж"_s << u"10 А"_s
                                                            << u"O\"Brien'); DROP TABLE attempts;--  Ёж"_s << u"10 А"_s;
    }

    // Plays a run to its end and compares the result box, the stored attempt and its answers with
    // THREE. The choice depends on the text of the question shown, so the test holds whatever
    // order the questions come in.
    void finished_run_is_in_the_journal()
    {
        QFETCH(QString, typed_name);
        QFETCH(QString, typed_class);
        QFETCH(QString, name);
        QFETCH(QString, class_name);
        // The reply has to be queued before begin, because the click on the start button asks for
        // the name.
        answers->answer_pupil(PupilEntry { typed_name, typed_class });

        // Worked score: the capital gets option 1 where 0 is right, so 0 of 3; the sum gets no
        // choice where 1 is right, so 0 of 2; the last gets no choice, which is right, so 5 of 5.
        // That is 5 of 10, hence 50.0% and grade 2.
        begin(THREE);
        QCOMPARE(app->current_page(), page());
        while (app->current_page() == page())
            answer_with(q()->text() == u"Столица?"_s ? 1 : -1);

        // Nothing offered the first time; the result box, and no other.
        QCOMPARE(answers->of_kind(u"pupil"_s).at(0).text, QString());
        QCOMPARE(answers->calls.size(), std::size_t(2));
        QCOMPARE(answers->calls[1].kind, u"information"_s);
        QCOMPARE(answers->calls[1].text, u"50.0%\nОценка: 2"_s);

        const std::vector<Attempt> stored = journal()->attempts_with_answers({});
        QCOMPARE(stored.size(), std::size_t(1));
        const Attempt& attempt = stored[0];
        QCOMPARE(attempt.pupil, name);
        QCOMPARE(attempt.class_name, class_name);
        QCOMPARE(attempt.test, u"Дроби"_s);
        QVERIFY(attempt.completed);
        QCOMPARE(points_text(attempt.score), u"5"_s);
        QCOMPARE(points_text(attempt.max_score), u"10"_s);
        QCOMPARE(attempt.grade, std::optional<int>(2));
        QVERIFY(attempt.started <= attempt.finished);
        // The finish is compared in UTC: a time stored an hour behind would give about 3600
        // seconds here and fail.
        QVERIFY(attempt.finished.secsTo(QDateTime::currentDateTimeUtc()) < 60);
        // Every question as asked, in the order asked, with the choice made.
        QCOMPARE(attempt.answers.size(), std::size_t(3));
        for (const AttemptAnswer& a : attempt.answers) {
            // test_position is the question's index in the bank, not its turn in the run, so it
            // finds the original in THREE. at() throws on a position out of range instead of
            // reading past the end.
            const Question& question = THREE.at(std::size_t(a.test_position));
            QCOMPARE(a.question, QString::fromStdString(question.question));
            QCOMPARE(a.options.size(), qsizetype(question.answers.size()));
            QCOMPARE(a.chosen, a.question == u"Столица?"_s ? 1 : -1);
            QCOMPARE(a.correct, question.correct);
            QCOMPARE(a.points, question.points);
        }
        QCOMPARE(spooled(), 0);

        // The class is offered to the next pupil.
        QCOMPARE(settings::value(u"journal/last_class"_s).value().toString(), class_name);
        // The second pupil cancels: the dialog still opens and its offered class can be read, but
        // no second run begins.
        answers->answer_pupil(std::nullopt);
        begin(THREE);
        QCOMPARE(answers->of_kind(u"pupil"_s).at(1).text, class_name);
    }

    // What the pupil did reaches the teacher's results page of the same window.
    void finished_run_is_on_the_results_page()
    {
        answers->answer_pupil(PupilEntry { u"Petrova Anna"_s, u"8V"_s });
        begin(THREE);
        while (app->current_page() == page())
            answer_with(q()->text() == u"Столица?"_s ? 0 : -1);
        // spooled() waits for the writer thread, so the attempt is already delivered when the
        // results page asks for it.
        QVERIFY(spooled() == 0);

        app->show<ResultsPage>();
        auto* results = app->frame<ResultsPage>();
        results->request_refresh();
        const ResultsModel* model = results->model;
        // The refresh need not be finished when request_refresh returns; QTRY_COMPARE keeps the
        // event loop running until the row appears or the time limit passes.
        QTRY_COMPARE(model->rowCount(), 1);
        const auto cell = [&](ResultsModel::Column column) { return model->data(model->index(0, column)).toString(); };
        QCOMPARE(cell(ResultsModel::Pupil), u"Petrova Anna"_s);
        QCOMPARE(cell(ResultsModel::Class), u"8V"_s);
        QCOMPARE(cell(ResultsModel::Test), u"Дроби"_s);
        // 3 for the capital, 5 for choosing nothing where nothing is right.
        QCOMPARE(cell(ResultsModel::Points), u"8 / 10"_s);
    }

    // A cancelled dialog must leave no trace: no run on the page, no database file, and no class
    // remembered for the next pupil.
    void cancel_returns_to_the_test_choice()
    {
        answers->answer_pupil(std::nullopt);

        begin(THREE);

        QCOMPARE(app->current_page(), app->frame<StudentLabs>());
        QVERIFY(!page()->run());
        QVERIFY(!QFile::exists(results_file()));
        QVERIFY(!settings::value(u"journal/last_class"_s).has_value());
    }

    void abandoned_run_keeps_the_answers_so_far_data()
    {
        QTest::addColumn<bool>("by_closing");
        QTest::newRow("back button") << false;
        QTest::newRow("closing the window") << true;
    }

    // Both ways out of a running test must store the same attempt: not completed, with only the
    // one answer given.
    void abandoned_run_keeps_the_answers_so_far()
    {
        QFETCH(bool, by_closing);
        answers->answer_pupil(PupilEntry { u"Иванов Иван"_s, u"7Б"_s });
        begin(THREE);
        // Read before answering, because the answer moves the page on to another question.
        const QString first = q()->text();
        answer_with(0);

        if (by_closing)
            app->close();
        else
            click(page(), u"back"_s);

        QCOMPARE(answers->calls.size(), std::size_t(1)); // the name dialog only
        const std::vector<Attempt> stored = journal()->attempts_with_answers({});
        QCOMPARE(stored.size(), std::size_t(1));
        QVERIFY(!stored[0].completed);
        QCOMPARE(stored[0].answers.size(), std::size_t(1));
        QCOMPARE(stored[0].answers[0].question, first);
        QCOMPARE(stored[0].answers[0].chosen, 0);
        // The maximum still counts all three questions, 2 + 3 + 5, though only one was answered.
        QCOMPARE(points_text(stored[0].max_score), u"10"_s);

        // Recorded once: closing the window afterwards adds nothing.
        app->close();
        QCOMPARE(journal()->count({}), qint64(1));
    }

    void journal_off_asks_nothing_and_writes_nothing()
    {
        // This replaces the file written by init while the window is already open, so the switch
        // must take effect at the start of the run, without reopening the window.
        sandbox->write_settings("[journal]\nenabled=false\n");
        begin(THREE);
        while (app->current_page() == page())
            answer_with(0);

        QCOMPARE(answers->calls.size(), std::size_t(1));
        QCOMPARE(answers->calls[0].kind, u"information"_s);
        QVERIFY(!QFile::exists(results_file()));
        QCOMPARE(spooled(), 0);
    }

    // The result box comes whatever the database does; the attempt waits in the
    // spool and goes in with the next run once the database can be written.
    void unwritable_journal_keeps_the_attempt_in_the_spool_data()
    {
        QTest::addColumn<QByteArray>("file"); // what lies at results.sqlite; empty: a folder
        QTest::newRow("a folder") << QByteArray();
        QTest::newRow("not a database") << QByteArray(4096, 'x');
    }

    void unwritable_journal_keeps_the_attempt_in_the_spool()
    {
        QFETCH(QByteArray, file);
        // Either obstacle occupies the path of the database. The blocker file is closed at the end
        // of its block, which flushes its bytes to disk before the run starts.
        if (file.isEmpty()) {
            QVERIFY(QDir(sandbox->path()).mkdir(u"results.sqlite"_s));
        } else {
            QFile blocker(results_file());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.write(file);
        }
        answers->answer_pupil(PupilEntry { u"Петрова Анна"_s, u"7Б"_s });
        run_through(THREE);

        QCOMPARE(answers->calls.size(), std::size_t(2));
        QCOMPARE(answers->calls[1].kind, u"information"_s);
        QCOMPARE(spooled(), 1);

        // With the obstacle gone, the second pupil's run must deliver both attempts: the waiting
        // one and its own.
        if (file.isEmpty())
            QVERIFY(QDir(results_file()).removeRecursively());
        else
            QVERIFY(QFile::remove(results_file()));
        answers->answer_pupil(PupilEntry { u"Сидоров Пётр"_s, u"7Б"_s });
        run_through(THREE);

        QCOMPARE(spooled(), 0);
        QStringList pupils;
        for (const Attempt& attempt : journal()->attempts({}, { AttemptColumn::Pupil, false }, 10))
            pupils << attempt.pupil;
        // The list is sorted by pupil, so the check does not depend on which attempt was delivered
        // first. The outer parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(pupils, (QStringList { u"Петрова Анна"_s, u"Сидоров Пётр"_s }));
    }

    // Blocks both places an attempt can go. The pupil must see three things in this order: the
    // name dialog, the result, then the error.
    void attempt_kept_nowhere_is_told_after_the_result()
    {
        QVERIFY(QDir(sandbox->path()).mkdir(u"results.sqlite"_s));
        // A file where the spool folder would be made.
        QVERIFY(QDir().mkpath(QFileInfo(default_spool_folder()).path()));
        QFile blocker(default_spool_folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        answers->answer_pupil(PupilEntry { u"Петрова Анна"_s, u"7Б"_s });

        run_through(THREE);

        QCOMPARE(app->current_page(), app->frame<MainPage>());
        QCOMPARE(answers->calls.size(), std::size_t(3));
        QCOMPARE(answers->calls[1].kind, u"information"_s);
        QCOMPARE(answers->calls[2].kind, u"error"_s);
        QCOMPARE(answers->calls[2].text, u"Результат не удалось сохранить в журнале: сообщите об этом учителю."_s);
    }

    // The real dialog: OK is refused, and the dialog stays, while a field is empty.
    void name_dialog_refuses_empty_fields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("class_name");
        QTest::addColumn<QString>("problem");

        QTest::newRow("no name") << QString() << u"7Б"_s << u"Введите фамилию и имя."_s;
        QTest::newRow("spaces for a name") << u"   "_s << u"7Б"_s << u"Введите фамилию и имя."_s;
        QTest::newRow("no class") << u"Иванов Иван"_s << u" "_s << u"Введите класс."_s;
        QTest::newRow("neither") << QString() << QString() << u"Введите фамилию, имя и класс."_s;
    }

    // Each row tries one refused entry, then corrects the fields in the same dialog and expects it
    // to close with the spaces trimmed.
    void name_dialog_refuses_empty_fields()
    {
        QFETCH(QString, name);
        QFETCH(QString, class_name);
        QFETCH(QString, problem);
        PupilDialog dialog(app.get(), u"7Б"_s);
        QCOMPARE(child<QLineEdit>(&dialog, u"class_name"_s)->text(), u"7Б"_s);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        child<QLineEdit>(&dialog, u"pupil_name"_s)->setText(name);
        child<QLineEdit>(&dialog, u"class_name"_s)->setText(class_name);

        child<QDialogButtonBox>(&dialog, u"buttons"_s)->button(QDialogButtonBox::Ok)->click();

        QVERIFY(dialog.isVisible());
        // Rejected is also the value a QDialog has before it is closed, so the visibility check
        // above is what shows that OK was refused.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!child<QLabel>(&dialog, u"problem"_s)->isHidden());
        QCOMPARE(child<QLabel>(&dialog, u"problem"_s)->text(), problem);

        child<QLineEdit>(&dialog, u"pupil_name"_s)->setText(u" Иванов Иван "_s);
        child<QLineEdit>(&dialog, u"class_name"_s)->setText(u"8В "_s);
        child<QDialogButtonBox>(&dialog, u"buttons"_s)->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.entry(), (PupilEntry { u"Иванов Иван"_s, u"8В"_s }));
    }

private:
    QString results_file() const { return sandbox->file(u"results.sqlite"_s); }

    // The journal the page writes to: results.sqlite beside the bank.
    // The page hands the spool to the journal's writer thread: its work is
    // waited for before the journal or the spool is looked at.
    std::unique_ptr<JournalDb> journal() const
    {
        // QVERIFY contains a plain return, which does not compile in a function that returns a
        // value; the lambda gives it a void body. A failure is recorded, but this function carries
        // on.
        [&] { QVERIFY(wait_for_journal_writer(std::chrono::seconds(15))); }();
        return std::make_unique<JournalDb>(journal_config(sandbox->path()));
    }

    int spooled() const
    {
        [&] { QVERIFY(wait_for_journal_writer(std::chrono::seconds(15))); }();
        return spooled_count(default_spool_folder());
    }

    // Writes a bank of one test "Дроби" and starts it from the student's list.
    void begin(const std::vector<Question>& questions)
    {
        bank_file().save({ make_lab("Дроби", questions) });
        app->frame<MainPage>()->findChild<QPushButton*>(u"student"_s)->click();
        select_row(app->frame<StudentLabs>()->findChild<QListWidget*>(u"listbox"_s), 0);
        app->frame<StudentLabs>()->findChild<QPushButton*>(u"start_button"_s)->click();
    }

    // Chooses option 0 until the page changes. A failed check here returns only from this helper,
    // not from the test that called it.
    void run_through(const std::vector<Question>& questions)
    {
        begin(questions);
        QCOMPARE(app->current_page(), page());
        while (app->current_page() == page())
            answer_with(0);
    }

    // A negative choice presses the answer button with nothing selected. Otherwise choice must be
    // the id of a button in the group, since QButtonGroup returns null for an unknown id.
    void answer_with(int choice)
    {
        if (choice >= 0)
            var()->button(choice)->click();
        page()->findChild<QPushButton*>(u"answer_button"_s)->click();
    }

    StudentTest* page() const { return app->frame<StudentTest>(); }
    QLabel* q() const { return page()->findChild<QLabel*>(u"q"_s); }
    QButtonGroup* var() const { return page()->findChild<QButtonGroup*>(u"var"_s); }
};

// Supplies main with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestJournalRun)
#include "journal_run_test.moc"
