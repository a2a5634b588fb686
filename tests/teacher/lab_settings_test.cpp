#include "app/app.h"
#include "fixtures.h"
#include "storage/bank_json.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/field_spin_box.h"
#include "teacher/lab_settings.h"
#include "teacher/teacher_panel.h"
#include "ui/selection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

using namespace Qt::Literals::StringLiterals;

namespace {

// «Дроби» with seven questions, «Оптика» with three.
Bank fixture_bank()
{
    Lab fractions { "Дроби", {} };
    for (int i = 1; i <= 7; ++i)
        fractions.questions.push_back(make_question("Дробь " + std::to_string(i), { "а", "б" }));
    return { fractions, Lab { "Оптика", { make_question("1"), make_question("2"), make_question("3") } } };
}

} // namespace

class LabSettingsTest : public QObject, private AppSession {
    Q_OBJECT

private:
    TeacherPanel* panel = nullptr;
    LabSettings* page = nullptr;

    void open_settings(int row, const Bank& bank = fixture_bank())
    {
        bank_file().save(bank);
        panel->refresh();
        app->show<TeacherPanel>();
        select_row(panel->listbox, row);
        click(panel, u"open_settings"_s);
        QCOMPARE(app->current_page(), page);
    }

    // The bank file as JSON, unscrambled.
    std::string file_text() const
    {
        std::string text = read_file(bank_path()).toStdString();
        scramble(text, bank_file().key());
        return text;
    }

    void type(const TestSettings& s)
    {
        page->count_box->setValue(static_cast<int>(s.count));
        for (std::size_t i = 0; i < 3; ++i)
            page->grade_boxes[i]->setValue(static_cast<int>(s.grades[i]));
        page->shuffle_box->setChecked(s.shuffle);
        page->minutes_box->setValue(static_cast<int>(s.minutes));
        page->review_box->setCurrentIndex(static_cast<int>(s.review));
    }

    TestSettings shown() const
    {
        TestSettings s;
        s.count = page->count_box->value();
        for (std::size_t i = 0; i < 3; ++i)
            s.grades[i] = page->grade_boxes[i]->value();
        s.shuffle = page->shuffle_box->isChecked();
        s.minutes = page->minutes_box->value();
        s.review = static_cast<TestSettings::Review>(page->review_box->currentIndex());
        return s;
    }

    // The default settings as shown for a test of `questions` questions, fewer than 10.
    static TestSettings shown_default(std::int64_t questions)
    {
        TestSettings s;
        s.count = questions;
        return s;
    }

private slots:
    void init()
    {
        prepare();
        QVERIFY(open());
        panel = app->frame<TeacherPanel>();
        page = app->frame<LabSettings>();
    }

    void cleanup() { close(); }

    // The settings of the selected test, typed and saved, are in its record of the
    // file exactly as written below; the list comes back with the test selected.
    void typed_settings_are_stored_in_the_record()
    {
        open_settings(0);
        QCOMPARE(page->title->text(), u"Настройки теста «Дроби»"_s);
        QCOMPARE(shown(), shown_default(7));
        QCOMPARE(page->count_box->text(), u"7"_s);
        QCOMPARE(page->count_box->offered_maximum(), 7);
        QCOMPARE(page->count_note->text(), u"вопросов в тесте: 7"_s);
        QCOMPARE(page->minutes_box->text(), u"нет"_s);

        const TestSettings typed { 5, { 50, 70, 90 }, true, 2, TestSettings::Review::Mistakes };
        type(typed);
        click(page, u"save"_s);
        QVERIFY(answers->calls.empty());
        QCOMPARE(app->current_page(), panel);
        QCOMPARE(selected_row(panel->listbox), std::optional<int>(0));
        Bank expected = fixture_bank();
        expected[0].settings = typed;
        QCOMPARE(bank_file().load(), expected);
        QCOMPARE(panel->labs[0]->settings, typed);
        const std::string text = file_text();
        QVERIFY2(text.find(R"({"question": "Дробь 7", "answers": ["а", "б"], "correct": 0, "points": 1, )"
                           R"("image": null}], "settings": {"count": 5, "grades": [50, 70, 90], "shuffle": true, )"
                           R"("minutes": 2, "review": "mistakes"}}, {"name": "Оптика", "questions": [)")
                != std::string::npos,
            text.c_str());

        // Opened again, the page shows them; «все» is stored as "all".
        click(panel, u"open_settings"_s);
        QCOMPARE(shown(), typed);
        QCOMPARE(page->minutes_box->text(), u"2 мин"_s);
        page->count_box->setValue(0);
        QCOMPARE(page->count_box->text(), u"все"_s);
        click(page, u"save"_s);
        QCOMPARE(bank_file().load()[0].settings.count, TestSettings::ALL_QUESTIONS);
    }

    // A test shorter than the default count shows the count that applies, and
    // keeps the stored one: saved unchanged, the file stays byte for byte,
    // without settings.
    void saving_unchanged_keeps_the_file()
    {
        open_settings(1);
        QCOMPARE(page->count_box->value(), 3);
        const QByteArray before = read_file(bank_path());
        click(page, u"save"_s);
        QVERIFY(answers->calls.empty());
        QCOMPARE(read_file(bank_path()), before);
        QVERIFY(file_text().find("settings") == std::string::npos);
    }

    void refused_value_names_the_field_and_stores_nothing_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("grade_3");
        QTest::addColumn<QString>("field");
        QTest::newRow("boundaries not rising") << 5 << 75 << u"«Границы оценок»"_s;
        // The box offers no count above the test's 7 questions.
        QTest::newRow("more questions than the test has") << 8 << 50 << u"«Вопросов в попытке»"_s;
    }

    void refused_value_names_the_field_and_stores_nothing()
    {
        QFETCH(int, count);
        QFETCH(int, grade_3);
        QFETCH(QString, field);
        open_settings(0);
        const QByteArray before = read_file(bank_path());
        type(TestSettings { count, { grade_3, 60, 85 }, true, 2, TestSettings::Review::Answers });
        click(page, u"save"_s);
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QVERIFY2(errors[0].text.contains(field), qPrintable(errors[0].text));
        QCOMPARE(app->current_page(), page);
        QCOMPARE(read_file(bank_path()), before);
        QVERIFY(panel->labs[0]->settings.is_default());
        // The input is kept to be corrected.
        QCOMPARE(page->count_box->value(), count);
        QCOMPARE(page->grade_boxes[0]->value(), grade_3);
    }

    void cancel_and_back_store_nothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Отмена") << u"cancel"_s;
        QTest::newRow("Назад") << u"back"_s;
    }

    void cancel_and_back_store_nothing()
    {
        QFETCH(QString, button);
        open_settings(0);
        const QByteArray before = read_file(bank_path());
        type(TestSettings { 3, { 10, 20, 30 }, true, 5, TestSettings::Review::Answers });
        click(page, button);
        QCOMPARE(app->current_page(), panel);
        QCOMPARE(read_file(bank_path()), before);
        // Opened again, the page shows what is stored, not what was typed.
        click(panel, u"open_settings"_s);
        QCOMPARE(shown(), shown_default(7));
    }

    // The arrows of a three-question test offer 1…3 and «все», nothing above.
    void count_arrows_offer_the_questions_and_all()
    {
        open_settings(1);
        QCOMPARE(page->count_box->text(), u"3"_s);
        page->count_box->stepUp();
        QCOMPARE(page->count_box->text(), u"3"_s);
        QStringList stepped;
        for (int i = 0; i < 4; ++i) {
            page->count_box->stepDown();
            stepped << page->count_box->text();
        }
        QCOMPARE(stepped, (QStringList { u"2"_s, u"1"_s, u"все"_s, u"все"_s }));
        page->count_box->stepUp();
        QCOMPARE(page->count_box->text(), u"1"_s);
        click(page, u"save"_s);
        QVERIFY(answers->calls.empty());
        QCOMPARE(bank_file().load()[1].settings.count, 1);
    }

    void typed_value_out_of_range_is_refused_as_typed_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("field");
        QTest::newRow("boundary above 100") << u"grade_5"_s << u"150"_s << u"150 %"_s << u"«Границы оценок»"_s;
        QTest::newRow("negative minutes") << u"minutes_box"_s << u"-5"_s << u"-5 мин"_s << u"«Ограничение времени»"_s;
        QTest::newRow("count above the questions") << u"count_box"_s << u"10"_s << u"10"_s << u"«Вопросов в попытке»"_s;
    }

    // Typed digits are neither dropped nor cut to the range: the value stays as
    // typed and «Сохранить» says what is wrong with it.
    void typed_value_out_of_range_is_refused_as_typed()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, field);
        open_settings(0);
        const QByteArray before = read_file(bank_path());
        auto* spin = page->findChild<FieldSpinBox*>(box);
        QVERIFY(spin);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QCOMPARE(spin->text(), typed);
        click(page, u"save"_s);
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QVERIFY2(errors[0].text.contains(field), qPrintable(errors[0].text));
        QCOMPARE(read_file(bank_path()), before);
        QCOMPARE(app->current_page(), page);
        spin->clearFocus();
        QCOMPARE(spin->text(), shown);
    }

    // The review lists every question asked, the right ones too: its name says so.
    void review_names_say_all_questions_are_listed()
    {
        open_settings(0);
        QCOMPARE(page->review_box->itemText(int(TestSettings::Review::Mistakes)), u"все вопросы с отметками"_s);
        QVERIFY(page->review_box->itemText(int(TestSettings::Review::Answers)).startsWith(u"все вопросы"_s));
    }

    // The test was deleted in another copy of the program: refused with a message,
    // the file as it was, and the list shows the bank as the file holds it.
    void settings_of_a_test_gone_are_refused()
    {
        open_settings(0);
        const Bank outside { fixture_bank()[1] };
        bank_file().save(outside);
        type(TestSettings { 5 });
        click(page, u"save"_s);
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QVERIFY2(errors[0].text.contains(u"Теста «Дроби» больше нет"_s), qPrintable(errors[0].text));
        QCOMPARE(bank_file().load(), outside);
        QCOMPARE(rows(panel->listbox), QStringList { u"Оптика"_s });
        QCOMPARE(app->current_page(), page);
    }
};

QTEST_MAIN(LabSettingsTest)
#include "lab_settings_test.moc"
