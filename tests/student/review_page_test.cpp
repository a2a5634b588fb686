// The review after a run, from the running window: whether it follows the result
// box, what it lists for each review setting, its colours, its back button, and a
// long review that scrolls.

#include "app/app.h"
#include "app/main_page.h"
#include "student/student_review.h"
#include "student/student_test.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/records.h"
#include "support/scripted_dialogs.h"

#include <QButtonGroup>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

// Drives runs through the page that asks the questions and then reads what the review page built
// from them. Each test hands questions and settings to start(), brings the asking page to the
// front, and answers by clicking its widgets until the application moves to another page. The
// result box is checked through the recorded dialog calls, and the review through its widgets,
// found by object name. The second test replaces the run's clock, so the time limit passes without
// waiting. Registering the review setting as a metatype is what lets it be a column of a
// data-driven test.
Q_DECLARE_METATYPE(TestSettings::Review)

namespace {

// What the review shows of one question: the verdict line, the answer and the
// correct answer (empty: not shown).
struct Shown {
    QString verdict;
    QString chosen;
    // Filled in wherever a correct answer exists to be shown, even for settings that hide it; the
    // test combines it with the row's with_correct.
    QString correct;
};

} // namespace

class TestReviewPage : public QObject, private AppSession {
    Q_OBJECT

    // Starts a run of a test with these questions and settings, as the test choice does.
    void start_run(const std::vector<Question>& questions, const TestSettings& settings)
    {
        // A failure here returns from this helper only: it is recorded, but the calling test goes
        // on.
        QVERIFY(page()->start(Lab { "Тест", questions, settings }));
    }

private slots:
    // Runs before each test function and again before each data row, so no run or recorded dialog
    // call is carried from one row to the next.
    void init()
    {
        prepare();
        journal_off();
        QVERIFY(open(false));
    }

    void cleanup() { close(); }

    void review_follows_the_result_box_data()
    {
        QTest::addColumn<TestSettings::Review>("review");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("with_correct");

        QTest::newRow("grade only") << TestSettings::Review::Grade << false << false;
        QTest::newRow("mistakes") << TestSettings::Review::Mistakes << true << false;
        QTest::newRow("answers") << TestSettings::Review::Answers << true << true;
    }

    // Three questions: one right, one with the wrong option, one with none chosen.
    void review_follows_the_result_box()
    {
        QFETCH(TestSettings::Review, review);
        QFETCH(bool, shown);
        QFETCH(bool, with_correct);
        TestSettings settings;
        settings.review = review;
        start_run({ make_question("a?", { "x", "y" }, 0, 1), make_question("b?", { "x", "y" }, 1, 1),
                      make_question("c?", { "x", "y" }, 0, 1) },
            settings);
        app->show<StudentTest>();
        // Keyed by question text, because the order of asking is not assumed; -1 means that no
        // option is clicked before answering.
        const QHash<QString, int> choices { { u"a?"_s, 0 }, { u"b?"_s, 0 }, { u"c?"_s, -1 } };
        while (app->current_page() == page()) {
            const int choice = choices.value(child<QLabel>(page(), u"q"_s)->text());
            if (choice >= 0)
                page()->findChild<QButtonGroup*>(u"var"_s)->button(choice)->click();
            click(page(), u"answer_button"_s);
        }

        // The result box first, in any case.
        QCOMPARE(answers->calls.size(), std::size_t(1));
        // One point of three is 33.3%.
        QCOMPARE(answers->calls[0].text, u"33.3%\nОценка: 2"_s);
        if (!shown) {
            QCOMPARE(app->current_page(), app->frame<MainPage>());
            return;
        }
        QCOMPARE(app->current_page(), review_page());
        // The same result as in the box, with its line break replaced by two spaces.
        QCOMPARE(child<QLabel>(review_page(), u"result"_s)->text(), u"33.3%  Оценка: 2"_s);

        const QHash<QString, Shown> expected {
            { u"a?"_s, { u"верно"_s, u"Ваш ответ: x"_s, QString() } },
            { u"b?"_s, { u"неверно"_s, u"Ваш ответ: x"_s, u"Правильный ответ: y"_s } },
            { u"c?"_s, { u"неверно"_s, u"Ваш ответ: нет ответа"_s, u"Правильный ответ: x"_s } },
        };
        const QList<QWidget*> listed = items();
        QCOMPARE(listed.size(), 3);
        QColor right_colour;
        QColor wrong_colour;
        for (int j = 0; j < 3; ++j) {
            QWidget* item = child<QWidget>(review_page(), u"item_%1"_s.arg(j));
            // In the order asked.
            const QString text = child<QLabel>(item, u"text"_s)->text();
            QCOMPARE(text, QString::fromStdString(page()->run()->asked()[std::size_t(j)].question.question));
            const Shown& want = expected.value(text);
            QLabel* verdict = child<QLabel>(item, u"verdict"_s);
            QCOMPARE(verdict->text(), u"Вопрос %1: %2"_s.arg(j + 1).arg(want.verdict));
            QCOMPARE(child<QLabel>(item, u"chosen"_s)->text(), want.chosen);
            // Looked up with findChild because a null result is a valid outcome: with "answers"
            // the label is there for b? and c? but not for a?, and with "mistakes" for none.
            auto* correct = item->findChild<QLabel*>(u"correct"_s);
            QCOMPARE(correct != nullptr, with_correct && !want.correct.isEmpty());
            if (correct)
                QCOMPARE(correct->text(), want.correct);
            // Style colours reach the palette only once the widget is polished; read earlier, it
            // could still hold the default text colour.
            verdict->ensurePolished();
            (want.verdict == u"верно"_s ? right_colour : wrong_colour) = verdict->palette().color(QPalette::WindowText);
        }
        // Green for right, red for wrong.
        QVERIFY2(right_colour.green() > 2 * right_colour.red(), qPrintable(right_colour.name()));
        QVERIFY2(wrong_colour.red() > 2 * wrong_colour.green(), qPrintable(wrong_colour.name()));

        click(review_page(), u"back"_s);
        QCOMPARE(app->current_page(), app->frame<MainPage>());
    }

    // Twelve long questions with long options: the list scrolls, every text wraps
    // within the column, and a text of many pages is cut.
    void long_review_scrolls_and_the_next_replaces_it()
    {
        std::string text;
        for (int j = 0; j < 60; ++j)
            text += "очень длинный вопрос ";
        std::vector<Question> questions;
        for (int j = 0; j < 12; ++j)
            questions.push_back(make_question(text + std::to_string(j), { std::string(300, 'W'), "y" }, 1, 1));
        // One word without spaces, so it can't be wrapped between words, and far past the length
        // at which a text is cut.
        questions[5].question = std::string(50'000, 'z');
        TestSettings settings;
        // All twelve must be asked, since the item counts below rely on it.
        settings.count = TestSettings::ALL_QUESTIONS;
        settings.review = TestSettings::Review::Answers;
        settings.minutes = 5;
        auto now = RunClock::time_point(std::chrono::hours(1));
        // Captured by reference, so moving now forward below is seen by the page at its next tick.
        page()->set_clock([&now] { return now; });
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        start_run(questions, settings);
        app->show<StudentTest>();
        // Option 0 of the first question, then the time is up: all wrong.
        page()->findChild<QButtonGroup*>(u"var"_s)->button(0)->click();
        click(page(), u"answer_button"_s);
        // Exactly the limit: the time is up at the deadline itself, not only after it.
        now += std::chrono::minutes(5);
        page()->tick();

        QCOMPARE(app->current_page(), review_page());
        QVERIFY(child<QLabel>(review_page(), u"result"_s)->text().startsWith(u"Время вышло.  0.0%"_s));
        QCOMPARE(items().size(), 12);
        auto* scroll = child<QScrollArea>(review_page(), u"scroll"_s);
        // Layout may finish only in a later pass of the event loop, so the scroll range is waited
        // for; the view must then still be at the top.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        for (QWidget* item : items()) {
            QVERIFY(item->width() <= 800);
            for (QLabel* label : item->findChildren<QLabel*>()) {
                // Wrapped texts carry real line breaks, so each piece is measured by itself
                // against the column's 800 pixels.
                for (const QString& line : label->text().split(u'\n'))
                    QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= 800, qPrintable(line.left(40)));
            }
        }
        // With the breaks removed, all 300 letters must be back: wrapping loses nothing, and this
        // length isn't cut.
        QCOMPARE(child<QLabel>(child<QWidget>(review_page(), u"item_0"_s), u"chosen"_s)->text().remove(u'\n'),
            u"Ваш ответ: "_s + QString(300, u'W'));
        for (int j = 1; j < 12; ++j)
            QCOMPARE(child<QLabel>(child<QWidget>(review_page(), u"item_%1"_s.arg(j)), u"chosen"_s)->text(),
                u"Ваш ответ: нет ответа"_s);
        // The order of asking may put the huge question at any place, so it is searched for by its
        // first letters; the flag makes the test fail if it is never found.
        bool cut = false;
        for (QWidget* item : items()) {
            const QString shown = child<QLabel>(item, u"text"_s)->text().remove(u'\n');
            if (shown.startsWith(u"zzz"_s)) {
                QCOMPARE(shown, QString(2000, u'z') + u'…');
                cut = true;
            }
        }
        QVERIFY(cut);

        // The next review lists only its own run.
        settings.minutes = 0;
        // Zero minutes means no limit, so this run ends by its single answer, given with no option
        // chosen.
        start_run({ make_question("one?", { "x" }, 0, 1) }, settings);
        app->show<StudentTest>();
        click(page(), u"answer_button"_s);
        QCOMPARE(app->current_page(), review_page());
        // Any of the twelve earlier items still under the page would be counted here too.
        QCOMPARE(items().size(), 1);
        QCOMPARE(child<QLabel>(items().at(0), u"chosen"_s)->text(), u"Ваш ответ: нет ответа"_s);
    }

private:
    StudentTest* page() const { return app->frame<StudentTest>(); }
    StudentReview* review_page() const { return app->frame<StudentReview>(); }
    QList<QWidget*> items() const
    {
        // Anchored at both ends, so only the item widgets match and not the labels inside them,
        // which the recursive search also visits.
        return review_page()->findChildren<QWidget*>(QRegularExpression(u"^item_\\d+$"_s));
    }
};

QTEST_MAIN(TestReviewPage)
#include "review_page_test.moc"
