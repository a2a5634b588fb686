/*
 * Drives the question list of one test through its buttons and compares the copies that must agree
 * after each change: the rows shown, the page's `lab`, the panel's `labs` and the bank file. Each
 * test function gets its own session from init() and cleanup(), and open_second_test() opens the
 * second of two tests, so that a change stored at the wrong position shows. Dialog answers have to
 * be queued before the click that asks for them, because the results are checked as soon as
 * click() returns. Failures are made real, with a file size limit, a directory in place of the
 * file or a held lock.
 */
#include "app/app.h"
#include "exchange/exchange.h"
#include "fixtures.h"
#include "storage/error.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_panel.h"
#include "ui/report_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QLockFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// EXCHANGE_FIXTURES has to be a string literal defined by the build, since it is joined to "/" at
// compile time.
QString fixture(const QString& name) { return QStringLiteral(EXCHANGE_FIXTURES "/") + name; }

// The text of a PDF by pdftotext, or nothing when poppler-utils are missing.
QString pdf_text(const QString& path)
{
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        return {};
    QProcess process;
    // The final "-" sends the text to standard output, so no text file is left beside the PDF.
    process.start(u"pdftotext"_s, { path, u"-"_s });
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// QObject has to stay the first base, as moc requires.
class LabQuestionsTest : public QObject, private AppSession {
    Q_OBJECT

private:
    // Neither page is owned here; both pointers are looked up again in init() for each run of a
    // test function.
    TeacherPanel* panel = nullptr;
    LabQuestions* page = nullptr;

    // Two tests; the second, with three questions (one of empty text), is opened.
    void open_second_test()
    {
        // This writes the file without the panel knowing, so refresh() has to come before row 1 is
        // selected. The first question has its second option marked right (index 1), and the
        // second has an empty text.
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
        // A failed QVERIFY returns from init(), so the pages are looked up only in a session that
        // did open.
        QVERIFY(open());
        panel = app->frame<TeacherPanel>();
        page = app->frame<LabQuestions>();
    }

    void cleanup() { close(); }

    void shows_the_questions_of_the_open_test()
    {
        open_second_test();
        // The question of empty text keeps a blank row of its own, so row numbers and question
        // positions stay equal.
        QCOMPARE(rows(page->listbox), (QStringList { u"Первый"_s, u""_s, u"Третий"_s }));
        QVERIFY(page->listbox->selectedItems().isEmpty());
    }

    // The file gets every other test as it reads now, and the open test as held.
    void delete_q_stores_the_open_test_at_its_position()
    {
        open_second_test();
        // Renames the other test behind the page's back. A delete that wrote back the whole bank
        // as it was read earlier would bring the old name «Другой» back into the file.
        Bank outside = bank_file().load();
        outside[0].name = "Изменён снаружи";
        bank_file().save(outside);

        select_row(page->listbox, 0);
        click(page, u"delete_q"_s);
        QVERIFY(answers->calls.empty()); // no confirmation
        QCOMPARE(rows(page->listbox), (QStringList { u""_s, u"Третий"_s }));
        // With nothing selected after a delete, a second press can't remove the question that
        // moved up into the row.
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
        // NoUpdate makes row 2 current without selecting it, so a button that went by the current
        // row alone would change the test here.
        page->listbox->setCurrentRow(2, QItemSelectionModel::NoUpdate);
        for (const QString& button : { u"delete_q"_s, u"edit_q"_s, u"move_up"_s, u"move_down"_s, u"duplicate_q"_s })
            click(page, button);
        QCOMPARE(app->current_page(), page);
        QCOMPARE(bank_file().load(), before);
        QCOMPARE(page->lab->questions.size(), 3u);
    }

    void failed_change_puts_the_questions_back_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("failure");
        // Three buttons by four failures make twelve rows. In `failure`, 0 is a failing write, 1 a
        // bank without the test, 2 a bank that can't be read, and 3 a failing write after the file
        // was changed outside.
        for (const QString& button : { u"delete_q"_s, u"move_down"_s, u"duplicate_q"_s }) {
            const QByteArray name = button.toLatin1();
            QTest::newRow((name + ", write fails").constData()) << button << 0;
            QTest::newRow((name + ", test gone from the file").constData()) << button << 1;
            QTest::newRow((name + ", bank cannot be read").constData()) << button << 2;
            QTest::newRow((name + ", write fails after a change outside").constData()) << button << 3;
        }
    }

    // The page shows the test as the file holds it (as it was when the test is
    // gone or the file cannot be read), and the file is as the change found it.
    void failed_change_puts_the_questions_back()
    {
        QFETCH(QString, button);
        QFETCH(int, failure);
        open_second_test();
        // Only the first test stays in the bank, so position 1, where the open test was, no longer
        // exists.
        if (failure == 1)
            bank_file().save({ Lab { "Другой", {} } });
        QStringList shown { u"Первый"_s, u""_s, u"Третий"_s };
        // The outside question makes four rows. They must show although the write fails, which a
        // page that only undid its own change in memory would miss.
        if (failure == 3) {
            Bank outside = bank_file().load();
            outside[1].questions.push_back(make_question("Извне"));
            bank_file().save(outside);
            shown << u"Извне"_s;
        }
        if (failure == 2) {
            // A directory at the bank's path can't be read as a file even by root, whom file
            // permissions would not stop.
            QFile::remove(bank_path());
            QVERIFY(QDir().mkdir(bank_path()));
        }
        // With failure 2 there is nothing to load; the empty bank is a filler and is not compared
        // below.
        const Bank before = failure == 2 ? Bank {} : bank_file().load();

        // The middle row has a neighbour below it, so move_down has real work to do and can't pass
        // as a press at the end of the list.
        select_row(page->listbox, 1);
        {
            // BankWritesFail can't be copied, so it is built in place, and only for the failures
            // that need it. The block lifts the limit right after the click: it holds for the
            // whole process and would also cut test output sent to a file.
            std::optional<BankWritesFail> full_disk;
            if (failure == 0 || failure == 3)
                full_disk.emplace();
            click(page, button);
        }
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QVERIFY(!answers->of_kind(u"error"_s)[0].text.isEmpty());
        QCOMPARE(page->lab->questions.size(), static_cast<std::size_t>(shown.size()));
        // Compares the whole question, options and right answer included, as the rows show only
        // its text.
        QCOMPARE(page->lab->questions[0], make_question("Первый", { "а", "б" }, 1, 2));
        QCOMPARE(rows(page->listbox), shown);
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
        // From "", «Третий», «Первый», one step up from row 2 gives "", «Первый», «Третий», the
        // order expected in the file below.
        select_row(page->listbox, 2);
        click(page, u"move_up"_s);
        QCOMPARE(page->listbox->currentRow(), 1);

        // Every question keeps all it holds, and the other test is as it was.
        const Bank bank = bank_file().load();
        QCOMPARE(texts(bank[1].questions), (std::vector<std::string> { "", "Первый", "Третий" }));
        QCOMPARE(bank[1].questions[1], make_question("Первый", { "а", "б" }, 1, 2));
        QCOMPARE(bank[0], (Lab { "Другой", { make_question("Чужой") } }));
        QCOMPARE(page->lab->questions, bank[1].questions);
        // The panel's copy has to follow as well, since the test is opened from it the next time.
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
        // The selection is already on the copy at row 1, so the press swaps it with the empty
        // question: the original stays at 0 and the copy lands at 2.
        QCOMPARE(
            texts(bank_file().load()[1].questions), (std::vector<std::string> { "Первый", "", "Первый", "Третий" }));
    }

    void import_appends_the_file_to_the_open_test_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("told"); // a part of the summary
        QTest::newRow("GIFT") << u"physics.gift"_s << u"Пропущено"_s;
        QTest::newRow("Aiken") << u"chemistry_aiken.txt"_s << u"Импортировано"_s;
        QTest::newRow("Moodle XML, pictures") << u"biology.xml"_s << u"строка 47 («Несколько»)"_s;
    }

    void import_appends_the_file_to_the_open_test()
    {
        QFETCH(QString, file);
        QFETCH(QString, told);
        open_second_test();
        const Bank before = bank_file().load();
        // The expected questions come from parsing the same file directly, so this checks what the
        // page does with them and not the parser. The check below keeps an empty import from
        // passing without proof.
        const ImportResult expected = import_file(fixture(file));
        QVERIFY(!expected.questions.empty());

        answers->answer_open(fixture(file));
        click(page, u"import_q"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        const auto info = answers->of_kind(u"report"_s);
        QCOMPARE(info.size(), 1u);
        QVERIFY2(
            info[0].text.contains(u"Импортировано %1 "_s.arg(expected.questions.size())), qPrintable(info[0].text));
        // A recorded report holds its items as well as its text, so `told` may match either the
        // summary or a skipped question.
        QVERIFY2(info[0].text.contains(told), qPrintable(info[0].text));

        Bank wanted = before;
        // The imported questions go after the existing three in the order of the file, and the
        // other test stays as it was.
        wanted[1].questions.insert(wanted[1].questions.end(), expected.questions.begin(), expected.questions.end());
        QCOMPARE(bank_file().load(), wanted);
        QCOMPARE(*page->lab, wanted[1]);
        QCOMPARE(page->listbox->count(), static_cast<int>(wanted[1].questions.size()));
        QCOMPARE(*panel->labs[1], wanted[1]);
    }

    // A file that does not parse, or one the import cannot use at all, imports
    // nothing and says where it went wrong.
    void refused_import_writes_nothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("told");
        QTest::newRow("GIFT, answers not closed")
            << QByteArray("Хороший {=да ~нет}\n\nПлохой {=да ~нет\n") << u"bad.gift"_s << u"строка 3"_s;
        QTest::newRow("XML cut short") << QByteArray("<?xml version=\"1.0\"?>\n<quiz>\n<question type=\"truefalse\">")
                                       << u"bad.xml"_s << u"строка 3, столбец"_s;
        // This one parses, but its only question can't be used, so the outcome is told as a count
        // and not as a place in the file.
        QTest::newRow("nothing usable") << QByteArray("::Эссе:: Опишите {}\n") << u"essay.gift"_s
                                        << u"Импортировано 0 вопросов. Пропущено 1 вопрос"_s;
    }

    void refused_import_writes_nothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, told);
        open_second_test();
        // Raw bytes also show a rewrite in another layout, which a comparison of loaded banks
        // would let through.
        const QByteArray file_before = [&] {
            QFile bank(bank_path());
            return bank.open(QIODevice::ReadOnly) ? bank.readAll() : QByteArray();
        }();
        QFile file(sandbox->file(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes, so the import reads the whole file.
        file.close();

        answers->answer_open(file.fileName());
        click(page, u"import_q"_s);
        // The first call is the file chooser and the second the one box with the outcome. Its kind
        // is left open, as the rows may end in an error or in a report.
        QCOMPARE(answers->calls.size(), 2u);
        QVERIFY2(answers->calls[1].text.contains(told), qPrintable(answers->calls[1].text));
        QFile bank(bank_path());
        QVERIFY(bank.open(QIODevice::ReadOnly));
        QCOMPARE(bank.readAll(), file_before);
        QCOMPARE(page->lab->questions.size(), 3u);
    }

    // A GIFT file of `count` short questions in the sandbox, large enough that
    // its import takes a while.
    QString large_gift(int count)
    {
        std::string text;
        for (int k = 0; k < count; ++k)
            text += "::Вопрос " + std::to_string(k) + ":: Единица силы? {=ньютон ~джоуль ~ватт}\n\n";
        QFile file(sandbox->file(u"large.gift"_s));
        // QVERIFY returns without a value on failure and can't be used in a function that returns
        // a string, so a failed write ends the run through qFatal.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            qFatal("the large GIFT file is not written");
        return file.fileName();
    }

    // The file is read and parsed while the window's events go on: a timer of
    // the window's thread keeps firing during the import.
    void import_keeps_the_window_live()
    {
        open_second_test();
        answers->answer_open(large_gift(60000));
        // The timer can fire only if events are handled before click() returns, so a count of zero
        // means the import blocked the window.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start();
        click(page, u"import_q"_s);
        timer.stop();
        QVERIFY2(answers->of_kind(u"error"_s).empty(), qPrintable(answers->calls.back().text));
        QVERIFY(ticks > 0);
        // The 60000 imported questions come after the three already in the test.
        QCOMPARE(bank_file().load()[1].questions.size(), 60003u);
    }

    // The questions are added to the bank outside the window's thread too: while
    // another copy of the program holds the bank, a progress dialog shows and
    // the window goes on; the save waits for the lock and is not cancelled.
    void import_saves_outside_the_window_thread()
    {
        open_second_test();
        const std::size_t before = bank_file().load()[1].questions.size();
        answers->answer_open(large_gift(2000));
        // Held under the bank's name with .lock added, this makes the save wait as it would for
        // another running copy. tryLock(0) tries once without waiting.
        QLockFile other_copy(bank_path() + u".lock"_s);
        QVERIFY(other_copy.tryLock(0));
        QString shown;
        QTimer poll;
        poll.setInterval(10);
        // Runs in the window's thread while click() is still busy. The lock is released only after
        // the dialog was seen, and the filled `shown` keeps this from happening twice.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* progress = page->findChild<QProgressDialog*>(u"progress"_s);
            if (progress != nullptr && progress->isVisible() && shown.isEmpty()) {
                shown = progress->labelText();
                // A failed QVERIFY here leaves only the lambda, not the test function, but the
                // test is still marked as failed.
                QVERIFY(progress->findChild<QPushButton*>() == nullptr); // no «Отмена»
                other_copy.unlock();
            }
        });
        poll.start();
        // Should the save wait in the window's thread, the lock goes in time for it.
        QTimer::singleShot(3000, this, [&] { other_copy.unlock(); });
        click(page, u"import_q"_s);
        poll.stop();
        QCOMPARE(shown, u"Запись банка вопросов…"_s);
        QVERIFY2(answers->of_kind(u"error"_s).empty(), qPrintable(answers->calls.back().text));
        QCOMPARE(bank_file().load()[1].questions.size(), before + 2000);
        QCOMPARE(page->lab->questions.size(), before + 2000);
    }

    // «Отмена» in the progress dialog imports nothing and tells nothing.
    void cancelled_import_writes_nothing()
    {
        open_second_test();
        const QByteArray file_before = [&] {
            QFile bank(bank_path());
            return bank.open(QIODevice::ReadOnly) ? bank.readAll() : QByteArray();
        }();
        answers->answer_open(large_gift(60000));
        bool found = false;
        QTimer poll;
        poll.setInterval(1);
        connect(&poll, &QTimer::timeout, this, [&] {
            // Visibility is not asked for, so the cancel also reaches a dialog that exists but is
            // not shown yet; `found` limits it to one click. The file has to be large enough for
            // the dialog to be there when the poll fires.
            if (auto* progress = page->findChild<QProgressDialog*>(u"progress"_s); progress != nullptr && !found) {
                found = true;
                progress->findChild<QPushButton*>()->click(); // «Отмена»
            }
        });
        poll.start();
        click(page, u"import_q"_s);
        poll.stop();
        QVERIFY(found);
        QCOMPARE(answers->calls.size(), 1u); // the file chooser only
        QFile bank(bank_path());
        QVERIFY(bank.open(QIODevice::ReadOnly));
        QCOMPARE(bank.readAll(), file_before);
        QCOMPARE(page->lab->questions.size(), 3u);
        QCOMPARE(page->listbox->count(), 3);
    }

    // The report of a bank with hundreds of skipped questions fits a laptop's
    // screen, «ОК» included, and lists every one of them in a list that scrolls.
    void import_report_fits_the_screen()
    {
        QStringList items;
        for (int k = 1; k <= 262; ++k)
            items << u"строка %1 («Вопрос %1 о том, как меняется период маятника»): эссе"_s.arg(k * 4);
        ReportDialog dialog(page, u"Импорт"_s, u"Импортировано 0 вопросов. Пропущено 262 вопроса."_s, items);
        dialog.show();
        // The window has its final size, frame and screen only once it is exposed, so the geometry
        // is read after this.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect screen = dialog.screen()->availableGeometry();
        // The frame geometry counts the title bar and borders, which also have to fit.
        QVERIFY2(dialog.frameGeometry().height() <= screen.height(), qPrintable(QString::number(dialog.height())));
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QVERIFY(ok->isVisible());
        // The button's own position is relative to its parent; it has to be in global coordinates
        // to compare with the screen.
        const QRect ok_on_screen(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        QVERIFY(screen.contains(ok_on_screen));
        QCOMPARE(dialog.items->count(), 262);
        // A maximum above 0 means that the items don't all fit in the view and the list really
        // scrolls.
        QVERIFY(dialog.items->verticalScrollBar()->maximum() > 0);
    }

    // A save that fails imports nothing: the page shows the test as the file holds it.
    void import_that_cannot_be_saved_keeps_the_test()
    {
        open_second_test();
        const Bank before = bank_file().load();
        answers->answer_open(fixture(u"physics.gift"_s));
        {
            BankWritesFail full_disk;
            click(page, u"import_q"_s);
        }
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"report"_s).empty());
        QCOMPARE(bank_file().load(), before);
        // The copy in memory has to drop the imported questions too, or the next successful change
        // could store them.
        QCOMPARE(*page->lab, before[1]);
        QCOMPARE(rows(page->listbox), (QStringList { u"Первый"_s, u""_s, u"Третий"_s }));
    }

    // The format follows the name's ending; what a format cannot hold is counted
    // and told, the rest imports back as it was.
    void export_writes_a_file_that_imports_back_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left_out");
        // A single right option would read back as a short answer in GIFT.
        QTest::newRow("GIFT, one option too few") << u"вопросы.gift"_s << 1;
        QTest::newRow("Aiken, one option too few") << u"вопросы.txt"_s << 1;
        QTest::newRow("Moodle XML") << u"вопросы.xml"_s << 0;
    }

    void export_writes_a_file_that_imports_back()
    {
        QFETCH(QString, name);
        QFETCH(int, left_out);
        // The question with a single option stands last, so the expected rest is had by cutting
        // `left_out` from the end: 3 - 1 = 2 questions for GIFT and Aiken, all 3 for Moodle XML.
        const std::vector<Question> questions { make_question("Сила тока измеряется в", { "вольтах", "амперах" }, 1),
            make_question("Свет — это волна?", { "Верно", "Неверно" }, 0),
            make_question("Один вариант", { "единственный" }, 0) };
        bank_file().save({ make_lab("Электричество", questions) });
        panel->refresh();
        app->show<TeacherPanel>();
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);

        const QString path = sandbox->file(name);
        answers->answer_save(path);
        click(page, u"export_q"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(answers->of_kind(u"save"_s)[0].text, u"GIFT (*.gift);;Aiken (*.txt);;Moodle XML (*.xml)"_s);
        const QString info = answers->of_kind(u"information"_s).at(0).text;
        if (left_out > 0)
            QVERIFY2(info.contains(u"Не записано %1 вопрос"_s.arg(left_out)), qPrintable(info));
        const ImportResult back = import_file(path);
        // Whatever the export did write must be readable in full; a question skipped on the way
        // back would be a loss nobody was told of.
        QVERIFY(back.skipped.empty());
        QCOMPARE(back.questions, std::vector<Question>(questions.begin(), questions.end() - left_out));
    }

    void export_without_a_known_ending_writes_nothing()
    {
        open_second_test();
        // The answers are used in the order queued: the first click gets the .doc name and the
        // second the cancel. One error in all means that the cancel is silent.
        answers->answer_save(sandbox->file(u"вопросы.doc"_s));
        answers->answer_save(std::nullopt);
        click(page, u"export_q"_s);
        click(page, u"export_q"_s); // cancelled
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"error"_s)[0].text.contains(u".gift (GIFT)"_s));
        QVERIFY(answers->of_kind(u"information"_s).empty());
        QVERIFY(!QFile::exists(sandbox->file(u"вопросы.doc"_s)));
    }

    // The sheet at the chosen name (.pdf added), the answer key beside it.
    void print_writes_the_sheet_and_the_answer_key()
    {
        open_second_test();
        // The name has no ending, so the sheet becomes лист.pdf and the key лист-ключ.pdf.
        answers->answer_save(sandbox->file(u"лист"_s));
        click(page, u"print_q"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QCOMPARE(answers->of_kind(u"save"_s)[0].title, u"Сохранить для печати (PDF)"_s);
        const QString sheet = sandbox->file(u"лист.pdf"_s);
        const QString key = sandbox->file(u"лист-ключ.pdf"_s);
        QVERIFY(QFile::exists(sheet));
        QVERIFY(QFile::exists(key));
        QVERIFY(answers->of_kind(u"information"_s).at(0).text.contains(u"лист-ключ.pdf"_s));
        const QString sheet_text = pdf_text(sheet);
        // An empty text is taken to mean that the tool is missing. The checks that need no tool
        // come before this, so they run everywhere.
        if (sheet_text.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QVERIFY2(sheet_text.contains(u"Оптика"_s) && sheet_text.contains(u"Первый"_s), qPrintable(sheet_text));
        // The key's heading on the pupils' sheet would mean that the answers were printed with the
        // questions.
        QVERIFY(!sheet_text.contains(u"Ответы для учителя"_s));
        QVERIFY(pdf_text(key).contains(u"Ответы для учителя"_s));
    }

    void add_q_and_edit_q_prepare_the_editor()
    {
        open_second_test();
        auto* editor = app->frame<QuestionEditor>();
        click(page, u"add_q"_s);
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(editor->parent, page);
        // An empty edit_index marks a new question; when editing, it holds the question's
        // position, 0 below.
        QVERIFY(!editor->edit_index);
        QVERIFY(editor->q_entry->text().isEmpty());
        QVERIFY(editor->answers.empty());

        // Goes back and opens the same editor again, so the second visit shows that the blank
        // fields of the first are replaced.
        click(editor, u"back"_s);
        QCOMPARE(app->current_page(), page);
        select_row(page->listbox, 0);
        click(page, u"edit_q"_s);
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(editor->edit_index, std::optional<int>(0));
        QCOMPARE(editor->q_entry->text(), u"Первый"_s);
        QCOMPARE(editor->answers.size(), 2u);
        // The stored index 1 is shown as 2, since the teacher counts options from 1.
        QCOMPARE(editor->correct_entry->text(), u"2"_s);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need. The class with Q_OBJECT is defined in
// a .cpp, so its moc output has to be included after it, as below.
QTEST_MAIN(LabQuestionsTest)
#include "lab_questions_test.moc"
