// A run of a test from the running window: the questions asked, what each one
// shows, the scoring of the answers and the result box, pictures that cannot be
// shown, abandoning a run, and a question taller than the window.

#include "app/app.h"
#include "app/main_page.h"
#include "student/student_labs.h"
#include "student/student_test.h"
#include "support/app_session.h"
#include "support/records.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

using Questions = std::vector<Question>;
using Choices = QHash<QString, int>; // question text -> option chosen, -1 for none
Q_DECLARE_METATYPE(Questions)
Q_DECLARE_METATYPE(Choices)

class TestRun : public QObject, private AppSession {
    Q_OBJECT

private slots:
    void init()
    {
        prepare();
        journal_off();
        QVERIFY(open(false));
    }

    void cleanup() { close(); }

    void whole_run_ends_with_the_result_data()
    {
        QTest::addColumn<Questions>("questions");
        QTest::addColumn<Choices>("choices");
        QTest::addColumn<QString>("result");

        QTest::newRow("seven of ten") << Questions { make_question("a?", { "x", "y" }, 1, 3),
            make_question("b?", { "x", "y", "z" }, 2, 4), make_question("c?", { "x" }, 0, 3) }
                                      << Choices { { u"a?"_s, 0 }, { u"b?"_s, 2 }, { u"c?"_s, 0 } }
                                      << u"70.0%\nОценка: 3"_s;
        // No choice is -1: it earns exactly where "correct" is -1, and nothing
        // earns a "correct" beyond the options.
        QTest::newRow("no choice") << Questions { make_question("a?", { "x", "y" }, -1, 2),
            make_question("b?", { "x" }, 0, 3), make_question("c?", { "x" }, 5, 5) }
                                   << Choices { { u"a?"_s, -1 }, { u"b?"_s, -1 }, { u"c?"_s, -1 } }
                                   << u"20.0%\nОценка: 2"_s;
        QTest::newRow("a question without options")
            << Questions { make_question("none?", {}, -1, 1), make_question("one?", { "x" }, 0, 1) }
            << Choices { { u"none?"_s, -1 }, { u"one?"_s, 0 } } << u"100.0%\nОценка: 5"_s;
        QTest::newRow("twin options") << Questions { make_question("twins?", { "same", "same" }, 1, 1) }
                                      << Choices { { u"twins?"_s, 0 } } << u"0.0%\nОценка: 2"_s;
        QTest::newRow("negative points") << Questions { make_question("plus?", { "x", "y" }, 0, 5),
            make_question("minus?", { "x", "y" }, 0, -2) }
                                         << Choices { { u"plus?"_s, 1 }, { u"minus?"_s, 0 } } << u"-66.7%\nОценка: 2"_s;
        QTest::newRow("no points at all")
            << Questions { make_question("a?", { "x" }, 0, 0), make_question("b?", { "x" }, 0, 0) }
            << Choices { { u"a?"_s, 0 }, { u"b?"_s, 0 } }
            << u"Заданные вопросы не дают баллов, поэтому процент и оценка не выставляются."_s;
    }

    void whole_run_ends_with_the_result()
    {
        QFETCH(Questions, questions);
        QFETCH(Choices, choices);
        QFETCH(QString, result);
        begin(questions);

        QSet<QString> asked;
        while (app->current_page() == page()) {
            const QString text = q()->text();
            QVERIFY2(choices.contains(text), qPrintable(text));
            QVERIFY2(!asked.contains(text), qPrintable(text));
            asked.insert(text);
            check_options_of(text, questions);
            answer_with(choices.value(text));
        }

        QCOMPARE(asked.size(), int(questions.size()));
        QCOMPARE(app->current_page(), app->frame<MainPage>());
        QCOMPARE(answers->calls.size(), std::size_t(1));
        QCOMPARE(answers->calls[0].kind, u"information"_s);
        QCOMPARE(answers->calls[0].title, u"Результат"_s);
        QCOMPARE(answers->calls[0].text, result);
    }

    void large_test_asks_ten_different_questions()
    {
        Questions questions;
        for (int j = 0; j < 25; ++j)
            questions.push_back(make_question("q" + std::to_string(j), { "x", "y" }, 1, j + 1));
        begin(questions);

        QSet<QString> asked;
        while (app->current_page() == page()) {
            asked.insert(q()->text());
            answer_with(1);
        }

        QCOMPARE(asked.size(), 10);
        QCOMPARE(answers->of_kind(u"information"_s).size(), std::size_t(1));
        QCOMPARE(answers->calls[0].text, u"100.0%\nОценка: 5"_s);
    }

    void picture_is_scaled_to_fit_300_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("shown");

        QTest::newRow("600 x 400") << 600 << 400 << QSize(300, 200);
        QTest::newRow("200 x 100 keeps its size") << 200 << 100 << QSize(200, 100);
        QTest::newRow("10 x 1000") << 10 << 1000 << QSize(3, 300);
    }

    void picture_is_scaled_to_fit_300()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, shown);
        begin({ make_question("pic?", { "x" }, 0, 1, png_text(width, height)) });

        QVERIFY(!img()->isHidden());
        QCOMPARE(img()->pixmap().size(), shown);
    }

    void picture_that_cannot_be_shown_never_blocks_the_run_data()
    {
        QTest::addColumn<QString>("picture");

        QTest::newRow("no image") << QString::fromStdString(not_a_picture());
        QTest::newRow("wrong padding") << u"QUI"_s;
        QTest::newRow("non-ASCII") << u"Ж"_s;
    }

    void picture_that_cannot_be_shown_never_blocks_the_run()
    {
        QFETCH(QString, picture);
        // The bad picture may come first, last or in between.
        begin({ make_question("bad?", { "x" }, 0, 1, picture.toStdString()),
            make_question("good?", { "x" }, 0, 1, png_text(40, 30)),
            make_question("plain?", { "x" }, 0, 1, std::string()) });

        while (app->current_page() == page()) {
            const QString text = q()->text();
            QCOMPARE(img()->pixmap().isNull(), text != u"good?"_s);
            QCOMPARE(img()->isHidden(), text != u"good?"_s);
            QCOMPARE(var()->buttons().size(), 1);
            answer_with(0);
        }

        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(answers->of_kind(u"information"_s).at(0).text, u"100.0%\nОценка: 5"_s);
    }

    void back_abandons_the_run_silently()
    {
        const Questions questions { make_question("a?", { "x", "y" }, 0, 1), make_question("b?", { "x", "y" }, 0, 1),
            make_question("c?", { "x", "y" }, 0, 1) };
        begin(questions);
        answer_with(1);
        var()->button(0)->click();

        page()->findChild<QPushButton*>(u"back"_s)->click();

        QCOMPARE(app->current_page(), app->frame<MainPage>());
        QVERIFY(answers->calls.empty());
        // The run is over, with the one answer given kept.
        const Run* run = page()->run();
        QVERIFY(run && run->state() == Run::State::Abandoned);
        QVERIFY(run->asked()[0].answered);
        QVERIFY(!run->asked()[1].answered);
        QCOMPARE(run->current_index(), std::size_t(1));

        // A new run starts afresh: its score owes nothing to the abandoned one.
        begin(questions);
        QVERIFY(var()->checkedButton() == nullptr);
        while (app->current_page() == page())
            answer_with(0);
        QCOMPARE(answers->of_kind(u"information"_s).at(0).text, u"100.0%\nОценка: 5"_s);
    }

    void tall_question_scrolls_to_its_answer_button()
    {
        std::string text;
        for (int j = 0; j < 200; ++j)
            text += "очень длинный вопрос ";
        std::vector<std::string> answers;
        for (int j = 0; j < 30; ++j)
            answers.push_back("вариант " + std::to_string(j));
        // Two such questions, so that whichever comes first has a next one.
        begin({ make_question(text + "1?", answers, 0, 1, png_text(300, 300)),
            make_question(text + "2?", answers, 0, 1, png_text(300, 300)) });
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));

        // The text wraps within 800 pixels, over many lines, and gets the height
        // that all of them need.
        QCOMPARE(q()->width(), 800);
        QVERIFY(q()->height() > 10 * q()->fontMetrics().height());
        QCOMPARE(q()->height(), q()->heightForWidth(800));
        QScrollArea* scroll = page()->findChild<QScrollArea*>(u"scroll"_s);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);

        QPushButton* answer = page()->findChild<QPushButton*>(u"answer_button"_s);
        scroll->ensureWidgetVisible(answer);
        const QRect on_screen(answer->mapTo(scroll->viewport(), QPoint(0, 0)), answer->size());
        QVERIFY(scroll->viewport()->rect().contains(on_screen));

        // The next question starts at the top again.
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        const QString first = q()->text();
        answer->click();
        QVERIFY(q()->text() != first);
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    }

    // A word wider than the line is broken anywhere, in the question and in the
    // options, so that no character is cut off at the edge.
    void long_words_wrap_anywhere()
    {
        std::string sum;
        for (int n = 1000; n < 1040; ++n)
            sum += std::to_string(n) + (n < 1039 ? "+" : "=?");
        const std::string option(300, 'W');
        begin({ make_question(sum, { option, "x" }, 0, 1) });
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));

        const auto check_lines
            = [](const QString& shown, const std::string& text, const QFontMetrics& metrics, int width) {
                  const QStringList lines = shown.split(u'\n');
                  QVERIFY2(lines.size() > 1, qPrintable(shown));
                  QCOMPARE(lines.join(QString()), QString::fromStdString(text));
                  for (const QString& line : lines)
                      QVERIFY2(metrics.horizontalAdvance(line) <= width, qPrintable(line));
              };
        check_lines(q()->text(), sum, q()->fontMetrics(), q()->width());
        QAbstractButton* first = var()->button(0);
        check_lines(first->text(), option, first->fontMetrics(), 800);
        QVERIFY(first->width() <= 800);
        QVERIFY(first->geometry().right() < page()->width());
    }

    // A question too long for a label is shown whole in a text view of its own.
    void very_long_question_gets_a_text_view()
    {
        const std::string text = std::string(30'000, 'a') + " " + std::string(30'000, 'b');
        begin({ make_question(text, { "x" }, 0, 1) });
        auto* view = page()->findChild<QPlainTextEdit*>(u"q_view"_s);
        QVERIFY(!view->isHidden());
        QVERIFY(q()->isHidden());
        // Shown in short paragraphs, so that it is laid out quickly; nothing left out.
        QCOMPARE(view->toPlainText().remove(u'\n'), QString::fromStdString(text));
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }

    // Space acts on what has keyboard focus. Focus starts on the first option, so
    // Space chooses it: it neither abandons the run through the back button nor
    // submits the next question through "Ответить" clicked a moment before.
    void space_never_abandons_a_run_nor_skips_a_question()
    {
        app->show();
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        bank_file().save(
            { make_lab("Тест", { make_question("a?", { "x", "y" }, 0, 1), make_question("b?", { "x", "y" }, 0, 1) }) });
        QTest::mouseClick(app->frame<MainPage>()->findChild<QPushButton*>(u"student"_s), Qt::LeftButton);
        app->frame<StudentLabs>()->findChild<QListWidget*>(u"listbox"_s)->setCurrentRow(0);
        QTest::mouseClick(app->frame<StudentLabs>()->findChild<QPushButton*>(u"start_button"_s), Qt::LeftButton);
        QCOMPARE(app->current_page(), page());

        press_space();
        QCOMPARE(app->current_page(), page());
        QCOMPARE(var()->checkedId(), 0);

        const QString first = q()->text();
        QTest::mouseClick(var()->button(1), Qt::LeftButton);
        QTest::mouseClick(page()->findChild<QPushButton*>(u"answer_button"_s), Qt::LeftButton);
        QVERIFY(q()->text() != first);
        press_space();
        QCOMPARE(app->current_page(), page());
        QCOMPARE(var()->checkedId(), 0);
        QVERIFY(answers->calls.empty());

        QTest::mouseClick(page()->findChild<QPushButton*>(u"answer_button"_s), Qt::LeftButton);
        QCOMPARE(answers->of_kind(u"information"_s).at(0).text, u"50.0%\nОценка: 2"_s);
    }

    // Tab from the options leads to "Ответить", never to "← Назад", which a
    // following Space would press.
    void tab_from_the_options_leads_to_the_answer()
    {
        app->show();
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        begin({ make_question("a?", { "x", "y", "z" }, 0, 1), make_question("b?", { "x", "y" }, 0, 1) });
        for (int question = 0; question < 2; ++question) {
            QCOMPARE(QApplication::focusWidget(), var()->button(0));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), page()->findChild<QPushButton*>(u"answer_button"_s));
            press_space();
        }
        QCOMPARE(answers->of_kind(u"information"_s).size(), 1u);
    }

private:
    // A key press as the keyboard delivers it: to the widget with focus.
    void press_space()
    {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Space);
    }

    // Writes a bank of one test and starts it from the student's list.
    void begin(const Questions& questions)
    {
        bank_file().save({ make_lab("Тест", questions) });
        app->frame<MainPage>()->findChild<QPushButton*>(u"student"_s)->click();
        app->frame<StudentLabs>()->findChild<QListWidget*>(u"listbox"_s)->setCurrentRow(0);
        app->frame<StudentLabs>()->findChild<QPushButton*>(u"start_button"_s)->click();
        QCOMPARE(app->current_page(), page());
    }

    // Every question starts with no option chosen; then `choice` (-1: none) is
    // chosen and answered.
    void answer_with(int choice)
    {
        QVERIFY(var()->checkedButton() == nullptr);
        QCOMPARE(var()->checkedId(), -1);
        if (choice >= 0)
            var()->button(choice)->click();
        QCOMPARE(var()->checkedId(), choice);
        page()->findChild<QPushButton*>(u"answer_button"_s)->click();
    }

    // One radio button per option, in stored order, with the option's text.
    void check_options_of(const QString& text, const Questions& questions)
    {
        for (const Question& question : questions) {
            if (QString::fromStdString(question.question) != text)
                continue;
            QCOMPARE(var()->buttons().size(), qsizetype(question.answers.size()));
            for (std::size_t j = 0; j < question.answers.size(); ++j)
                QCOMPARE(var()->button(int(j))->text(), QString::fromStdString(question.answers[j]));
        }
    }

    StudentTest* page() const { return app->frame<StudentTest>(); }
    QLabel* q() const { return page()->findChild<QLabel*>(u"q"_s); }
    QLabel* img() const { return page()->findChild<QLabel*>(u"img"_s); }
    QButtonGroup* var() const { return page()->findChild<QButtonGroup*>(u"var"_s); }
};

QTEST_MAIN(TestRun)
#include "test_run_test.moc"
