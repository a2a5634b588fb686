// A pupil's run under a test's settings, from the running window: how many
// questions are asked, options in a shuffled order, and the time limit with its
// line of time left and the end of the run when it is up. The clock is the test's
// own, so no test waits for the time to pass.

#include "app/app.h"
#include "app/main_page.h"
#include "student/student_test.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/records.h"
#include "support/scripted_dialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

using Questions = std::vector<Question>;

class TestRunSettings : public QObject, private AppSession {
    Q_OBJECT

    // Starts a run of a test with these questions and settings, as the test choice does.
    void start_run(const std::vector<Question>& questions, const TestSettings& settings)
    {
        QVERIFY(page()->start(Lab { "Тест", questions, settings }));
    }

private slots:
    void init()
    {
        prepare();
        journal_off();
        QVERIFY(open(false));
        now = RunClock::time_point(10h);
        page()->set_clock([this] { return now; });
    }

    void cleanup() { close(); }

    void count_decides_how_many_are_asked_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("asked");

        QTest::newRow("five of twenty-five") << qint64(5) << 25 << 5;
        QTest::newRow("all of twelve") << qint64(TestSettings::ALL_QUESTIONS) << 12 << 12;
        QTest::newRow("ten of three") << qint64(10) << 3 << 3;
    }

    void count_decides_how_many_are_asked()
    {
        QFETCH(qint64, count);
        QFETCH(int, questions);
        QFETCH(int, asked);
        TestSettings settings;
        settings.count = count;
        begin(numbered(questions), settings);

        QSet<QString> texts;
        while (app->current_page() == page()) {
            // The run's own count, not the test's nor the setting's.
            QCOMPARE(progress()->text(), u"Вопрос %1 из %2"_s.arg(texts.size() + 1).arg(asked));
            texts.insert(q()->text());
            answer_with(0);
        }
        QCOMPARE(texts.size(), asked);
        QCOMPARE(answers->of_kind(u"information"_s).size(), std::size_t(1));
        QCOMPARE(answers->calls[0].text, u"100.0%\nОценка: 5"_s);
    }

    // The buttons show the options in the run's order, and the one showing the
    // correct option's text earns the points wherever it stands.
    void shuffled_options_are_shown_and_scored_in_their_order()
    {
        Questions questions;
        for (int j = 0; j < 10; ++j)
            questions.push_back(make_question("q" + std::to_string(j), { "a", "b", "c", "d" }, j % 4, 1));
        TestSettings settings;
        settings.shuffle = true;
        page()->set_engine(DrawEngine(12));
        begin(questions, settings);

        std::vector<std::vector<std::size_t>> orders;
        int moved = 0;
        while (app->current_page() == page()) {
            const AskedQuestion& asked = page()->run()->current();
            orders.push_back(asked.shown_order);
            int correct = -1;
            for (int place = 0; place < 4; ++place) {
                const std::size_t stored = asked.shown_order[std::size_t(place)];
                QCOMPARE(var()->button(place)->text(), QString::fromStdString(asked.question.answers[stored]));
                if (stored == std::size_t(asked.question.correct))
                    correct = place;
            }
            moved += correct != asked.question.correct;
            answer_with(correct);
        }
        QVERIFY(moved > 0);
        QCOMPARE(answers->calls[0].text, u"100.0%\nОценка: 5"_s);

        // The same seed, the same orders.
        page()->set_engine(DrawEngine(12));
        begin(questions, settings);
        std::size_t j = 0;
        while (app->current_page() == page()) {
            QCOMPARE(page()->run()->current().shown_order, orders.at(j++));
            answer_with(0);
        }
    }

    void no_time_line_without_a_limit()
    {
        TestSettings limited;
        limited.minutes = 1;
        begin(numbered(2), limited);
        QVERIFY(!time_left()->isHidden());
        click(page(), u"back"_s);

        begin(numbered(2), TestSettings {});
        QVERIFY(time_left()->isHidden());
        QVERIFY(!timer()->isActive());
        now += 1h;
        page()->tick();
        answer_with(0);
        answer_with(0);
        QCOMPARE(answers->of_kind(u"information"_s).at(0).text, u"100.0%\nОценка: 5"_s);
    }

    // The line shows the clock's time left, rounded up to whole seconds; the
    // timer only wakes the page, and wakes it when the second changes.
    void time_left_follows_the_clock()
    {
        TestSettings settings;
        settings.minutes = 2;
        begin(numbered(3), settings);
        QVERIFY(!time_left()->isHidden());
        QCOMPARE(time_left()->text(), u"Осталось: 2:00"_s);
        QVERIFY(timer()->isActive());
        QCOMPARE(timer()->interval(), 1000);

        now += 1s;
        page()->tick();
        QCOMPARE(time_left()->text(), u"Осталось: 1:59"_s);
        page()->tick(); // a tick with no time passed changes nothing
        QCOMPARE(time_left()->text(), u"Осталось: 1:59"_s);
        now += 300ms;
        page()->tick();
        QCOMPARE(time_left()->text(), u"Осталось: 1:59"_s);
        QCOMPARE(timer()->interval(), 700);

        // Answering takes no time off and adds none.
        answer_with(0);
        QCOMPARE(time_left()->text(), u"Осталось: 1:59"_s);
        const QColor normal = text_colour(time_left());
        now += 58s + 700ms;
        page()->tick();
        QCOMPARE(time_left()->text(), u"Осталось: 1:00"_s);
        QCOMPARE(text_colour(time_left()), normal);
        // Red for the last fifth of two minutes.
        now += 35s;
        page()->tick();
        QCOMPARE(time_left()->text(), u"Осталось: 0:25"_s);
        QCOMPARE(text_colour(time_left()), normal);
        now += 1s;
        page()->tick();
        QCOMPARE(time_left()->text(), u"Осталось: 0:24"_s);
        QVERIFY(text_colour(time_left()) != normal);
        QVERIFY(answers->calls.empty());
    }

    // A one-minute limit starts in the ordinary colour: only its last fifth is red.
    void short_limit_is_red_only_at_its_end()
    {
        TestSettings settings;
        settings.minutes = 1;
        begin(numbered(2), settings);
        const QColor red(0xc6, 0x28, 0x28);
        QCOMPARE(time_left()->text(), u"Осталось: 1:00"_s);
        QVERIFY(text_colour(time_left()) != red);
        now += 47s;
        page()->tick();
        QVERIFY(text_colour(time_left()) != red);
        now += 1s;
        page()->tick();
        QCOMPARE(time_left()->text(), u"Осталось: 0:12"_s);
        QCOMPARE(text_colour(time_left()), red);
    }

    void time_up_ends_the_run_data()
    {
        QTest::addColumn<bool>("by_answer");
        QTest::newRow("the timer's turn") << false;
        // "Ответить" pressed after the time is up, before the timer's turn: the
        // chosen option counts for nothing.
        QTest::newRow("an answer too late") << true;
    }

    void time_up_ends_the_run()
    {
        QFETCH(bool, by_answer);
        TestSettings settings;
        settings.minutes = 2;
        page()->set_engine(DrawEngine(13));
        begin(numbered(4), settings);
        answer_with(0); // right: 1 point of 4
        var()->button(0)->click(); // chosen, not answered

        now += 2min;
        if (by_answer)
            click(page(), u"answer_button"_s);
        else
            page()->tick();

        QCOMPARE(app->current_page(), app->frame<MainPage>());
        QCOMPARE(answers->calls.size(), std::size_t(1));
        QCOMPARE(answers->calls[0].title, u"Результат"_s);
        QCOMPARE(answers->calls[0].text, u"Время вышло.\n25.0%\nОценка: 2"_s);
        QCOMPARE(time_left()->text(), u"Осталось: 0:00"_s);
        const Run* run = page()->run();
        QVERIFY(run->timed_out());
        QCOMPARE(run->state(), Run::State::Completed);
        for (std::size_t j = 1; j < 4; ++j)
            QVERIFY(run->asked()[j].answered && !run->asked()[j].chosen);
        QVERIFY(!timer()->isActive());
    }

    // Nothing but the page's own timer ends the run.
    void timer_ends_the_run_by_itself()
    {
        TestSettings settings;
        settings.minutes = 1;
        begin(numbered(2), settings);
        now += 1min;
        QTRY_COMPARE(answers->of_kind(u"information"_s).size(), std::size_t(1));
        QCOMPARE(answers->calls[0].text, u"Время вышло.\n0.0%\nОценка: 2"_s);
        QCOMPARE(app->current_page(), app->frame<MainPage>());
    }

    void back_stops_the_clock()
    {
        TestSettings settings;
        settings.minutes = 1;
        begin(numbered(2), settings);
        click(page(), u"back"_s);
        QVERIFY(!timer()->isActive());
        now += 2min;
        page()->tick();
        QVERIFY(answers->calls.empty());
        QCOMPARE(page()->run()->state(), Run::State::Abandoned);
        QVERIFY(!page()->run()->timed_out());
    }

private:
    static Questions numbered(int n)
    {
        Questions questions;
        for (int j = 0; j < n; ++j)
            questions.push_back(make_question("q" + std::to_string(j), { "x", "y" }, 0, 1));
        return questions;
    }

    static QColor text_colour(QLabel* label)
    {
        label->ensurePolished();
        return label->palette().color(QPalette::WindowText);
    }

    // Starts a run as the test choice does, with settings the bank would hold.
    void begin(const Questions& questions, const TestSettings& settings)
    {
        answers->calls.clear();
        start_run(questions, settings);
        app->show<StudentTest>();
        QCOMPARE(app->current_page(), page());
    }

    void answer_with(int choice)
    {
        if (choice >= 0)
            var()->button(choice)->click();
        click(page(), u"answer_button"_s);
    }

    StudentTest* page() const { return app->frame<StudentTest>(); }
    QLabel* q() const { return child<QLabel>(page(), u"q"_s); }
    QLabel* time_left() const { return child<QLabel>(page(), u"time_left"_s); }
    QLabel* progress() const { return child<QLabel>(page(), u"progress"_s); }
    QTimer* timer() const { return page()->findChild<QTimer*>(u"timer"_s); }
    QButtonGroup* var() const { return page()->findChild<QButtonGroup*>(u"var"_s); }

    RunClock::time_point now;
};

QTEST_MAIN(TestRunSettings)
#include "run_settings_test.moc"
