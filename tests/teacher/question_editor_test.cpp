/*
 * Drives the question form through the running application: a test writes a bank, opens a test
 * from it, opens the form on a stored or a new question, presses buttons by object name and looks
 * at the result. What counts as the result is mostly read in three places, which have to agree:
 * the widgets of the form, the lab the list page holds in memory and the bank loaded back from
 * disk. Dialogs are scripted, so the answer for a file chooser is set before the click that opens
 * it, and messages are read from the record of calls afterwards. Methods ending in _data supply
 * the rows for the test of the same name.
 */
#include "app/app.h"
#include "fixtures.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/integer_text.h"
#include "teacher/lab_questions.h"
#include "teacher/question_editor.h"
#include "teacher/teacher_panel.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Twice as wide as its preview: 440 by 220 is shown as 220 by 110. The picture rows further down
// use other sizes, so the preview size alone tells whether this picture was replaced.
const std::string PICTURE = png_text(440, 220);

// The bank of every test here: one test with a question with a picture and one without.
Bank fixture_bank()
{
    // The correct option is stored counting from 0, so 2 means "оба" and the form shows 3. The
    // second question has -1, no correct option, which the form shows as 0.
    return { Lab { "Оптика",
        { make_question("Что такое свет?", { "волна", "частица", "оба" }, 2, 5, PICTURE),
            make_question("Без картинки", {}, -1, 0) } } };
}

// Keeps the order of the vector, so a comparison with a list checks the order of the options as
// well as their texts.
QStringList entry_texts(const std::vector<QLineEdit*>& entries)
{
    QStringList out;
    for (const QLineEdit* entry : entries)
        out << entry->text();
    return out;
}

} // namespace

// QObject has to be the first base, because moc takes the first one for the QObject branch. The
// session is a private base, so the test's helpers and the application are at hand in each method
// without a member to go through.
class QuestionEditorTest : public QObject, private AppSession {
    Q_OBJECT

private:
    // Both pages belong to the application, not to this object. init() fetches them again for each
    // test, as cleanup() closes the session they came from.
    LabQuestions* list = nullptr;
    QuestionEditor* editor = nullptr;

    // The test list read from `bank`, its first test opened.
    void open_test(const Bank& bank = fixture_bank())
    {
        // The application is already open by now, so the bank has to be on disk before refresh()
        // for the panel to list it. Only then does row 0 stand for the first test of `bank`.
        bank_file().save(bank);
        auto* panel = app->frame<TeacherPanel>();
        panel->refresh();
        app->show<TeacherPanel>();
        select_row(panel->listbox, 0);
        click(panel, u"open_lab"_s);
    }

    // Needs the list page to have its test opened, as it has after open_test() or after a save
    // that went through. `row` counts from 0.
    void edit(int row)
    {
        select_row(list->listbox, row);
        click(list, u"edit_q"_s);
        QCOMPARE(app->current_page(), editor);
    }

    // A label without a picture has a null pixmap, whose size is 0 by 0.
    QSize preview_size() const { return editor->img_label->pixmap().size(); }

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // bank or the dialogs of another. The check on open() returns early, before pages are asked of
    // an application that did not start.
    void init()
    {
        prepare();
        QVERIFY(open());
        list = app->frame<LabQuestions>();
        editor = app->frame<QuestionEditor>();
    }

    void cleanup() { close(); }

    // The number of the correct option is shown from 1; saving unchanged stores
    // the same record again, picture text included.
    void open_edit_fills_the_form_and_saving_keeps_the_question()
    {
        open_test();
        edit(0);
        QCOMPARE(editor->q_entry->text(), u"Что такое свет?"_s);
        QCOMPARE(entry_texts(editor->answers), (QStringList { u"волна"_s, u"частица"_s, u"оба"_s }));
        QCOMPARE(editor->correct_entry->text(), u"3"_s);
        QCOMPARE(editor->points_entry->text(), u"5"_s);
        QCOMPARE(editor->image_base64, std::optional<SharedText>(PICTURE));
        // Both sides are halved, 440 to 220 and 220 to 110, so the proportions are kept.
        QCOMPARE(preview_size(), QSize(220, 110));

        click(editor, u"save"_s);
        QCOMPARE(app->current_page(), list);
        QCOMPARE(bank_file().load(), fixture_bank());
        QCOMPARE(rows(list->listbox), (QStringList { u"Что такое свет?"_s, u"Без картинки"_s }));

        // The same form object now shows the other question, so the checks below also prove that
        // options, picture and preview of the first one are gone.
        edit(1);
        QCOMPARE(editor->correct_entry->text(), u"0"_s);
        QVERIFY(editor->answers.empty());
        QVERIFY(!editor->image_base64);
        QVERIFY(editor->img_label->pixmap().isNull());
        // The shown 0 has to go back to -1, and a missing picture has to stay missing rather than
        // become an empty text; otherwise the loaded bank would differ from the fixture.
        click(editor, u"save"_s);
        QCOMPARE(bank_file().load(), fixture_bank());
    }

    // The typed number of the correct option counts from 1 and is stored less one, so "3" gives 2.
    // In rows that are refused the two stored numbers are fillers: the test does not compare them.
    void numbers_must_read_as_whole_integers_data()
    {
        QTest::addColumn<QString>("correct");
        QTest::addColumn<QString>("points");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<qint64>("stored_correct");
        QTest::addColumn<qint64>("stored_points");
        QTest::newRow("plain") << u"3"_s << u"5"_s << true << qint64(2) << qint64(5);
        QTest::newRow("spaces and signs") << u" +3 "_s << u"\t-7 "_s << true << qint64(2) << qint64(-7);
        // 0 is a valid entry and gives -1, the mark for no correct option.
        QTest::newRow("zero and below") << u"0"_s << u"0"_s << true << qint64(-1) << qint64(0);
        // A number that fits no option is stored as it is, -2 less one being -3. It is neither
        // refused nor pulled into range.
        QTest::newRow("past the options") << u"-2"_s << u"1"_s << true << qint64(-3) << qint64(1);
        QTest::newRow("decimal point") << u"3.0"_s << u"5"_s << false << qint64(0) << qint64(0);
        QTest::newRow("a word") << u"три"_s << u"5"_s << false << qint64(0) << qint64(0);
        QTest::newRow("empty correct") << u""_s << u"5"_s << false << qint64(0) << qint64(0);
        QTest::newRow("empty points") << u"3"_s << u""_s << false << qint64(0) << qint64(0);
        // This is 2 to the power 63, one more than a qint64 can hold.
        QTest::newRow("points too large") << u"3"_s << u"9223372036854775808"_s << false << qint64(0) << qint64(0);
        // The text itself fits a qint64, being its lowest value; taking one away for the stored
        // index is what would overflow.
        QTest::newRow("correct minus one too small")
            << u"-9223372036854775808"_s << u"1"_s << false << qint64(0) << qint64(0);
    }

    void numbers_must_read_as_whole_integers()
    {
        QFETCH(QString, correct);
        QFETCH(QString, points);
        QFETCH(bool, stored);
        QFETCH(qint64, stored_correct);
        QFETCH(qint64, stored_points);
        open_test();
        edit(0);
        editor->correct_entry->setText(correct);
        editor->points_entry->setText(points);
        click(editor, u"save"_s);

        if (stored) {
            QVERIFY(answers->calls.empty());
            QCOMPARE(app->current_page(), list);
            // A copy, not a reference: the loaded bank is a temporary and is gone at the end of
            // this statement.
            const Question saved = bank_file().load()[0].questions[0];
            QCOMPARE(saved.correct, stored_correct);
            QCOMPARE(saved.points, stored_points);
            // The open list page has to hold the same question as the disk, or the next edit would
            // start from old data.
            QCOMPARE(list->lab->questions[0], saved);
            return;
        }
        // The teacher is told which field is wrong; nothing changed, and the form
        // keeps all its input.
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        // Each refused row has one wrong field, and this finds which. With "три" text_to_index()
        // gives nothing, so the message must name the correct option; with "3" and empty points it
        // gives an index, so the points are to blame.
        const QString field = text_to_index(correct) ? u"«Баллы»"_s : u"«Правильный ответ»"_s;
        QVERIFY2(errors[0].text.contains(field), qPrintable(errors[0].text));
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(bank_file().load(), fixture_bank());
        QCOMPARE(list->lab->questions, fixture_bank()[0].questions);
        QCOMPARE(editor->correct_entry->text(), correct);
        QCOMPARE(editor->points_entry->text(), points);
        QCOMPARE(editor->q_entry->text(), u"Что такое свет?"_s);
        QCOMPARE(editor->answers.size(), 3u);
    }

    // No entry cuts a stored text (a QLineEdit keeps 32 767 characters unless told
    // otherwise): opened and saved unchanged, the question keeps every byte.
    void long_texts_are_kept_whole()
    {
        Bank bank = fixture_bank();
        Question& long_one = bank[0].questions[0];
        // The last character differs from the rest and lies at position 40 001, so a text cut
        // anywhere loses it.
        long_one.question = std::string(40'000, 'x') + "?";
        // A cut at 32 767 characters would drop the last 7 233 of the "z" half.
        long_one.answers[1] = std::string(20'000, 'y') + std::string(20'000, 'z');
        // Beyond what the editor lets a teacher type, but it came from the bank.
        long_one.answers[2] = std::string(QuestionEditor::MAX_TEXT_LENGTH + 10, 'w');
        open_test(bank);
        edit(0);
        // The text is plain ASCII, so its count of characters equals its count of bytes, 40 000
        // and the question mark.
        QCOMPARE(editor->q_entry->text().size(), 40'001);
        click(editor, u"save"_s);

        QVERIFY(answers->calls.empty());
        QCOMPARE(app->current_page(), list);
        QCOMPARE(bank_file().load(), bank);
    }

    // A text too long to be a question is refused with the field and the limit named.
    void absurdly_long_typed_text_is_refused_data()
    {
        QTest::addColumn<int>("option"); // -1: the question's own text
        QTest::addColumn<QString>("field");
        QTest::newRow("question") << -1 << u"«Вопрос»"_s;
        // The index counts from 0 and the name in the message from 1, so option 1 is «Ответ 2».
        QTest::newRow("second option") << 1 << u"«Ответ 2»"_s;
    }

    void absurdly_long_typed_text_is_refused()
    {
        QFETCH(int, option);
        QFETCH(QString, field);
        open_test();
        edit(0);
        // The pointer is used again after the refused save, which relies on a refusal leaving the
        // entries in place instead of building the form anew.
        QLineEdit* entry = option < 0 ? editor->q_entry : editor->answers[std::size_t(option)];
        // This letter is one QChar but two bytes in UTF-8. As a text of exactly MAX_TEXT_LENGTH of
        // them is accepted at the end, the limit has to count characters and not stored bytes.
        const QString too_long(QuestionEditor::MAX_TEXT_LENGTH + 1, u'я');
        entry->setText(too_long);
        click(editor, u"save"_s);

        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QVERIFY2(errors[0].text.contains(field), qPrintable(errors[0].text));
        // The thousands may be set apart by a plain space or by a no-break one; either will do.
        QVERIFY2(errors[0].text.contains(u"100 000"_s) || errors[0].text.contains(u"100\u00a0000"_s),
            qPrintable(errors[0].text));
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(entry->text(), too_long);
        QCOMPARE(bank_file().load(), fixture_bank());

        // The limit itself is allowed.
        entry->setText(QString(QuestionEditor::MAX_TEXT_LENGTH, u'я'));
        click(editor, u"save"_s);
        QCOMPARE(app->current_page(), list);
    }

    void added_option_takes_the_keys()
    {
        open_test();
        click(list, u"add_q"_s);
        // focusWidget() is null while no window of the application is active, and the keys below
        // would have no target.
        QVERIFY(QTest::qWaitForWindowActive(app.get()));
        for (int i = 0; i < 2; ++i) {
            click(editor, u"add_answer"_s);
            // The keys go to whatever has the focus, not to a known entry. The texts land in the
            // right options only if each press of the button moves the focus to the option it
            // added.
            QTest::keyClicks(QApplication::focusWidget(), u"option %1"_s.arg(i + 1));
        }
        QCOMPARE(entry_texts(editor->answers), (QStringList { u"option 1"_s, u"option 2"_s }));
    }

    void new_question_goes_to_the_end()
    {
        open_test();
        click(list, u"add_q"_s);
        QCOMPARE(app->current_page(), editor);
        editor->q_entry->setText(u"Новый"_s);
        click(editor, u"add_answer"_s);
        click(editor, u"add_answer"_s);
        click(editor, u"add_answer"_s);
        QCOMPARE(editor->answers.size(), 3u);
        editor->answers[0]->setText(u"да"_s);
        // The middle option is left blank on purpose. It is stored as an empty text and not
        // skipped, because dropping it would shift the options after it against the correct
        // number.
        editor->answers[2]->setText(u"нет"_s);
        editor->correct_entry->setText(u"1"_s);
        editor->points_entry->setText(u"2"_s);
        click(editor, u"save"_s);

        QCOMPARE(app->current_page(), list);
        const Question expected = make_question("Новый", { "да", "", "нет" }, 0, 2);
        const Bank bank = bank_file().load();
        QCOMPARE(bank[0].questions.size(), 3u);
        QCOMPARE(bank[0].questions[2], expected);
        QCOMPARE(list->lab->questions[2], expected);
        QCOMPARE(rows(list->listbox).last(), u"Новый"_s);

        // The next opening empties the form.
        click(list, u"add_q"_s);
        QVERIFY(editor->q_entry->text().isEmpty());
        QVERIFY(editor->correct_entry->text().isEmpty());
        QVERIFY(editor->answers.empty());
        // Looks at the frame itself and not at the vector: an entry taken out of `answers` but
        // still a child of the frame would be counted here.
        QCOMPARE(editor->answers_frame->findChildren<QLineEdit*>().size(), 0);
    }

    void removing_an_option_leaves_the_correct_number()
    {
        open_test();
        edit(0);
        // Every option has a button of this name, so the search starts from the row widget that
        // holds the second entry; from the whole form it could find another option's button.
        auto* middle = editor->answers[1]->parentWidget()->findChild<QPushButton*>(u"remove_answer"_s);
        QCOMPARE(middle->text(), u"❌"_s);
        click(middle->parentWidget(), u"remove_answer"_s);
        QCOMPARE(entry_texts(editor->answers), (QStringList { u"волна"_s, u"оба"_s }));
        // The number is not moved along with the options. It stays 3, and saving stores 2,
        // although the two options left have the indexes 0 and 1.
        QCOMPARE(editor->correct_entry->text(), u"3"_s);
        QCOMPARE(bank_file().load(), fixture_bank()); // nothing stored before "Сохранить"

        click(editor, u"save"_s);
        const Question saved = bank_file().load()[0].questions[0];
        QCOMPARE(saved.answers, (std::vector<std::string> { "волна", "оба" }));
        QCOMPARE(saved.correct, 2);
    }

    void picture_is_taken_only_when_it_decodes_data()
    {
        QTest::addColumn<QString>("chosen"); // empty: the chooser is cancelled
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QSize>("preview");
        QTest::newRow("cancelled") << QString() << QByteArray() << QString() << QSize(220, 110);
        QTest::newRow("not a picture") << u"notes.png"_s << QByteArray("just text") << u"Файл не является картинкой"_s
                                       << QSize(220, 110);
        // Empty content means that no file is written, so the chosen path leads nowhere.
        QTest::newRow("file gone") << u"missing.png"_s << QByteArray() << u"Не удалось открыть файл"_s
                                   << QSize(220, 110);
        // The preview fits into 220 by 220. The height is the tighter side here: 300 becomes 220,
        // and 100 * 220 / 300 gives 73.
        QTest::newRow("tall picture") << u"tall.png"_s << png_bytes(100, 300) << QString() << QSize(73, 220);
        // A picture that already fits is not enlarged.
        QTest::newRow("small picture") << u"small.png"_s << png_bytes(30, 20) << QString() << QSize(30, 20);
    }

    void picture_is_taken_only_when_it_decodes()
    {
        QFETCH(QString, chosen);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        QFETCH(QSize, preview);
        open_test();
        edit(0);
        if (!content.isEmpty())
            write_file(sandbox->file(chosen), content);
        // Set before the click, since the chooser is answered while the click is being handled. An
        // empty optional stands for a chooser closed without a file.
        answers->answer_open(chosen.isEmpty() ? std::optional<QString>() : sandbox->file(chosen));
        click(editor, u"set_image"_s);

        QCOMPARE(answers->of_kind(u"open"_s).size(), 1u);
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), error.isEmpty() ? 0u : 1u);
        if (!error.isEmpty())
            QVERIFY2(errors[0].text.startsWith(error), qPrintable(errors[0].text));
        QCOMPARE(preview_size(), preview);
        // Cancelling brings no error either, so the absence of an error is not enough to expect a
        // new picture.
        const bool taken = error.isEmpty() && !chosen.isEmpty();
        // The bytes of the file are kept as they are, only written as base64; a picture scaled or
        // encoded again would not compare equal.
        const std::string expected = taken ? content.toBase64().toStdString() : PICTURE;
        QCOMPARE(editor->image_base64, std::optional<SharedText>(expected));

        click(editor, u"save"_s);
        QCOMPARE(bank_file().load()[0].questions[0].image, std::optional<SharedText>(expected));
    }

    // A stored picture that does not decode must not lock the question away.
    void undecodable_stored_picture_opens_without_preview()
    {
        Bank bank = fixture_bank();
        // Valid base64 whose bytes are no picture, so it is the decoding of the image that fails
        // and not that of the text.
        const std::string broken = QByteArray("no picture here").toBase64().toStdString();
        bank[0].questions[0].image = broken;
        open_test(bank);
        edit(0);
        QVERIFY(editor->img_label->pixmap().isNull());
        QCOMPARE(editor->image_base64, std::optional<SharedText>(broken));
        // Opening such a question brings up no dialog at all, and the text stays on the form, so a
        // save would not lose it.
        QVERIFY(answers->calls.empty());

        write_file(sandbox->file(u"good.png"_s), png_bytes(10, 10));
        answers->answer_open(sandbox->file(u"good.png"_s));
        click(editor, u"set_image"_s);
        click(editor, u"save"_s);
        QCOMPARE(bank_file().load()[0].questions[0].image, std::optional<SharedText>(png_text(10, 10)));
    }

    void failed_save_changes_nothing_and_keeps_the_form_data()
    {
        QTest::addColumn<int>("row"); // -1: a new question
        QTest::newRow("new question") << -1;
        QTest::newRow("changed question") << 0;
    }

    void failed_save_changes_nothing_and_keeps_the_form()
    {
        QFETCH(int, row);
        open_test();
        // A new question starts with empty numbers, which are refused before anything is written.
        // They are filled in so that the one error counted below comes from the failed write.
        if (row < 0) {
            click(list, u"add_q"_s);
            editor->correct_entry->setText(u"1"_s);
            editor->points_entry->setText(u"1"_s);
        } else {
            edit(row);
        }
        editor->q_entry->setText(u"Записать не удалось"_s);
        {
            // Writes fail for as long as this object lives. The inner braces end its life before
            // the second press, which has to succeed.
            BankWritesFail full_disk;
            click(editor, u"save"_s);
        }
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(editor->q_entry->text(), u"Записать не удалось"_s);
        QCOMPARE(list->lab->questions, fixture_bank()[0].questions);
        QCOMPARE(bank_file().load(), fixture_bank());

        // Once the disk has room, one press stores the question once.
        click(editor, u"save"_s);
        QCOMPARE(app->current_page(), list);
        const Bank bank = bank_file().load();
        const auto& stored = bank[0].questions;
        // The fixture has two questions. A new one makes three; four would mean that the failed
        // attempt had left its question in memory.
        QCOMPARE(stored.size(), row < 0 ? 3u : 2u);
        QCOMPARE(stored[row < 0 ? 2 : 0].question, std::string("Записать не удалось"));
        QCOMPARE(list->lab->questions, stored);
    }

    // Another copy of the program deletes the open test while its question is
    // being edited: "Сохранить" is refused with a message, the form keeps what
    // was typed, and the lists behind it show the bank as it now is. Where the
    // test has only moved, the same press stores the question in it.
    void save_after_another_copy_changed_the_bank()
    {
        Bank two = fixture_bank();
        two.insert(two.begin(), make_lab("Первый"));
        // This opens "Первый", now at row 0. The test to be edited has moved to row 1 and is
        // opened from the panel just below.
        open_test(two);
        auto* panel = app->frame<TeacherPanel>();
        select_row(panel->listbox, 1);
        click(panel, u"open_lab"_s);
        edit(0);
        editor->q_entry->setText(u"Исправленный"_s);

        // Written straight to the file, behind the application's back, as another copy would do
        // it. The open pages still hold the old bank until the save is pressed.
        bank_file().save({ make_lab("Другой") });
        click(editor, u"save"_s);
        const auto errors = answers->of_kind(u"error"_s);
        QCOMPARE(errors.size(), 1u);
        QVERIFY2(errors[0].text.contains(u"Теста «Оптика» больше нет"_s), qPrintable(errors[0].text));
        QCOMPARE(app->current_page(), editor);
        QCOMPARE(editor->q_entry->text(), u"Исправленный"_s);
        QCOMPARE(rows(panel->listbox), QStringList { u"Другой"_s });
        QCOMPARE(bank_file().load(), (Bank { make_lab("Другой") }));

        // The test is back, at another place: the next press finds it there.
        Bank moved = fixture_bank();
        moved.push_back(make_lab("Другой"));
        moved.push_back(make_lab("Третий"));
        // "Оптика" was at index 1 when it was opened and is at 0 now, with "Другой" in its old
        // place. A save that went by the old index would write into the wrong test.
        bank_file().save(moved);
        click(editor, u"save"_s);
        // The record of calls is never emptied here, so a count still at 1 means that the second
        // press brought no message.
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QCOMPARE(app->current_page(), list);
        moved[0].questions[0].question = "Исправленный";
        QCOMPARE(bank_file().load(), moved);
        QCOMPARE(rows(list->listbox), (QStringList { u"Исправленный"_s, u"Без картинки"_s }));
        QCOMPARE(rows(panel->listbox), (QStringList { u"Оптика"_s, u"Другой"_s, u"Третий"_s }));
    }

    void back_without_saving_stores_nothing()
    {
        open_test();
        edit(0);
        editor->q_entry->setText(u"Не сохранять"_s);
        // Leaves both a changed text and an extra option behind, so going back has to drop changes
        // of either kind.
        click(editor, u"add_answer"_s);
        click(editor, u"back"_s);
        QCOMPARE(app->current_page(), list);
        QCOMPARE(rows(list->listbox), (QStringList { u"Что такое свет?"_s, u"Без картинки"_s }));
        QCOMPARE(list->lab->questions, fixture_bank()[0].questions);
        QCOMPARE(bank_file().load(), fixture_bank());
    }

    // Many options and a tall preview: the form scrolls, so "Сохранить" stays reachable.
    void the_form_scrolls_down_to_save()
    {
        open_test();
        edit(0);
        for (int i = 0; i < 30; ++i)
            click(editor, u"add_answer"_s);
        auto* bar = editor->scroll->verticalScrollBar();
        // The layout is worked out in the event loop after the options are added, so the scroll
        // range is waited for rather than read at once.
        QTRY_VERIFY(bar->maximum() > 0);
        auto* save = editor->findChild<QPushButton*>(u"save"_s);
        editor->scroll->ensureWidgetVisible(save);
        // The lower edge of the button in the coordinates of the visible area. A y no greater than
        // the height of that area means the button is not cut off below.
        const QPoint bottom = save->mapTo(editor->scroll->viewport(), QPoint(0, save->height()));
        QVERIFY(bottom.y() <= editor->scroll->viewport()->height());
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(app->current_page(), list);
        // The 3 options of the fixture and the 30 added ones, all blank, are stored.
        QCOMPARE(bank_file().load()[0].questions[0].answers.size(), 33u);

        edit(0); // opened again, the form starts at its top
        // The same scroll bar was moved down to reach the button, so 0 shows that opening a
        // question resets it.
        QCOMPARE(bar->value(), 0);
    }
};

// The .moc file is included because a class with Q_OBJECT is defined in this source file; without
// it the meta-object code would be missing at link time.
QTEST_MAIN(QuestionEditorTest)
#include "question_editor_test.moc"
