// The student's list of tests: which tests it offers, which test a row starts,
// and that it follows the bank file from one entry to the next.

#include "app/app.h"
#include "app/main_page.h"
#include "student/student_labs.h"
#include "student/student_test.h"
#include "support/app_session.h"
#include "support/records.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "ui/text_wrap.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Lets QVariant carry a Bank, which the test data column and QFETCH rely on. The macro has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Bank)

namespace {

// A minimal question with the first option correct. These tests look only at its text, which tells
// which test was started.
Question one(const std::string& text) { return make_question(text, { "да", "нет" }, 0, 1); }

} // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around every data row, so
// each row gets a freshly opened application. A slot ending in _data fills the table for the slot
// of the same name.
class TestChoice : public QObject, private AppSession {
    Q_OBJECT

private slots:
    void init()
    {
        prepare();
        journal_off();
        QVERIFY(open(false));
    }

    void cleanup() { close(); }

    void lists_tests_with_questions_in_bank_order_data()
    {
        QTest::addColumn<Bank>("bank");
        QTest::addColumn<int>("key"); // the key the file is written with; -1: no file at all
        QTest::addColumn<QStringList>("rows");

        // Tests without questions are left out, while order and repeated names are kept as stored:
        // the names are neither sorted nor merged.
        QTest::newRow("first test empty")
            << Bank { make_lab("A", {}), make_lab("B", { one("b?") }) } << 0x5A << QStringList { u"B"_s };
        QTest::newRow("stored order") << Bank { make_lab("В", { one("1") }), make_lab("А", { one("2") }),
            make_lab("Б", { one("3") }) }
                                      << 0x5A << QStringList { u"В"_s, u"А"_s, u"Б"_s };
        QTest::newRow("same names") << Bank { make_lab("A", { one("1") }), make_lab("A", { one("2") }) } << 0x5A
                                    << QStringList { u"A"_s, u"A"_s };
        QTest::newRow("no test with questions")
            << Bank { make_lab("A", {}), make_lab("B", {}) } << 0x5A << QStringList {};
        QTest::newRow("no bank file") << Bank {} << -1 << QStringList {};
        // The bank is written with one key and read with another, and the list must come up empty
        // instead of showing garbage.
        QTest::newRow("file of another key") << Bank { make_lab("A", { one("1") }) } << 0x33 << QStringList {};
    }

    void lists_tests_with_questions_in_bank_order()
    {
        QFETCH(Bank, bank);
        QFETCH(int, key);
        QFETCH(QStringList, rows);
        if (key >= 0) {
            // The key applies to the save only. The settings are emptied again before the page is
            // entered, so the application reads the file without knowing which key the row used.
            sandbox->write_settings("[bank]\nkey=" + QByteArray::number(key) + "\n");
            bank_file().save(bank);
            sandbox->write_settings("");
        }

        enter();

        QCOMPARE(app->current_page(), app->frame<StudentLabs>());
        QCOMPARE(row_texts(), rows);
        // No row is selected in advance, and below, no dialog may have appeared, not even for a
        // missing file.
        QVERIFY(listbox()->selectedItems().isEmpty());
        QVERIFY(answers->calls.empty());
    }

    void row_starts_the_test_it_shows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("question");

        QTest::newRow("first") << 0 << u"x?"_s;
        QTest::newRow("after an empty test") << 1 << u"y?"_s;
        // Row 2 is the second test named X, at position 4 of the bank. Looking the test up by its
        // name would find the first one and show "x?".
        QTest::newRow("same name as the first") << 2 << u"x2?"_s;
    }

    void row_starts_the_test_it_shows()
    {
        QFETCH(int, row);
        QFETCH(QString, question);
        // The empty tests E and F shift the rows against the bank: row 0 is position 1, row 1 is
        // position 3. Using the row directly as a position would start the wrong test.
        bank_file().save({ make_lab("E", {}), make_lab("X", { one("x?") }), make_lab("F", {}),
            make_lab("Y", { one("y?") }), make_lab("X", { one("x2?") }) });
        enter();

        listbox()->setCurrentRow(row);
        start_button()->click();

        QCOMPARE(app->current_page(), app->frame<StudentTest>());
        QCOMPARE(app->frame<StudentTest>()->findChild<QLabel*>(u"q"_s)->text(), question);
    }

    void start_without_a_selected_row_does_nothing()
    {
        bank_file().save({ make_lab("A", { one("a?") }) });
        enter();

        start_button()->click();

        QCOMPARE(app->current_page(), app->frame<StudentLabs>());
        // An empty question label shows that no run was started behind the page still in view.
        QVERIFY(app->frame<StudentTest>()->findChild<QLabel*>(u"q"_s)->text().isEmpty());
    }

    void each_entry_reads_the_bank_again()
    {
        bank_file().save({ make_lab("A", { one("a?") }), make_lab("B", {}) });
        enter();
        listbox()->setCurrentRow(0);
        app->frame<StudentLabs>()->findChild<QPushButton*>(u"back"_s)->click();
        QCOMPARE(app->current_page(), app->frame<MainPage>());

        // Meanwhile A lost its last question and B got its first one.
        bank_file().save({ make_lab("A", {}), make_lab("B", { one("b?") }) });
        // The list now has one row again, but it stands for position 1 instead of 0. Starting it
        // below shows that the link from row to test was rebuilt along with the text.
        enter();

        QCOMPARE(row_texts(), QStringList { u"B"_s });
        QVERIFY(listbox()->selectedItems().isEmpty());
        listbox()->setCurrentRow(0);
        start_button()->click();
        QCOMPARE(app->frame<StudentTest>()->findChild<QLabel*>(u"q"_s)->text(), u"b?"_s);
    }

    void unreadable_bank_keeps_the_list_and_the_main_page()
    {
        bank_file().save({ make_lab("A", { one("a?") }) });
        enter();
        app->show<MainPage>();
        QVERIFY(QFile::remove(sandbox->file(u"questions.dat"_s)));
        // A directory under the file's name exists but cannot be read as a file. This differs from
        // a missing bank, which gives an empty list.
        QVERIFY(QDir(sandbox->path()).mkdir(u"questions.dat"_s));

        enter();

        QCOMPARE(app->current_page(), app->frame<MainPage>());
        // The failed entry must leave the earlier list whole, so the bank has to be read before
        // the old rows are cleared.
        QCOMPARE(row_texts(), QStringList { u"A"_s });
    }

    // A name without spaces wider than the list is broken anywhere, every character
    // in view; a name too long to be read in a row is cut with "…".
    void long_names_wrap_within_the_row()
    {
        const std::string wide(400, 'W');
        const std::string huge(5000, 'x');
        bank_file().save({ make_lab(wide, { one("1") }), make_lab(huge, { one("2") }) });
        // The window must really be on screen, since wrapping depends on the width that the layout
        // gives the list.
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        enter();
        auto* list = app->frame<StudentLabs>()->findChild<QListWidget*>(u"listbox"_s);
        QCOMPARE(list->count(), 2);

        const int room = list->viewport()->width();
        const QStringList lines = list->item(0)->text().split(u'\n');
        QVERIFY(lines.size() > 1);
        // Joined without a separator, the lines must give back the name exactly, so breaking it
        // has neither dropped nor added a character.
        QCOMPARE(lines.join(QString()), QString::fromStdString(wide));
        for (const QString& line : lines)
            QVERIFY2(list->fontMetrics().horizontalAdvance(line) < room, qPrintable(line));
        // The row has to grow with its text, or the lower lines would be hidden.
        QVERIFY(list->visualItemRect(list->item(0)).height() >= lines.size() * list->fontMetrics().height());

        const QString cut = list->item(1)->text().remove(u'\n');
        // The cut keeps the first ROW_TEXT_LENGTH characters and then adds the ellipsis. The line
        // breaks are removed first because their places depend on the font.
        QCOMPARE(cut, QString(ROW_TEXT_LENGTH, u'x') + u"…"_s);
    }

private:
    // Goes in as a student would, by the main page's button. The helpers here find widgets by
    // object name, so renaming one in the application breaks these tests at run time, not at
    // compile time.
    void enter() { app->frame<MainPage>()->findChild<QPushButton*>(u"student"_s)->click(); }
    QListWidget* listbox() const { return app->frame<StudentLabs>()->findChild<QListWidget*>(u"listbox"_s); }
    QPushButton* start_button() const { return app->frame<StudentLabs>()->findChild<QPushButton*>(u"start_button"_s); }
    QStringList row_texts() const
    {
        QStringList texts;
        for (int r = 0; r < listbox()->count(); ++r)
            texts << listbox()->item(r)->text();
        return texts;
    }
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestChoice)
#include "test_choice_test.moc"
