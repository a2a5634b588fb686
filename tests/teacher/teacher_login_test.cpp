/*
 * Checks the teacher's login page from the outside: a test walks from the main page to the login
 * page of a newly opened app, fills the two entries and presses buttons, then looks at the current
 * page, the recorded dialogs and the files. Accounts, banks and settings are prepared on disk, and
 * the page picks them up when its button is pressed. Dialogs don't stop a test, because answers
 * replies to them and records them in calls. A reply therefore has to be set before the press that
 * raises the question.
 */
#include "app/app.h"
#include "app/main_page.h"
#include "fixtures.h"
#include "storage/settings.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"
#include "teacher/credentials.h"
#include "teacher/login_throttle.h"
#include "teacher/teacher_login.h"
#include "teacher/teacher_panel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

class TeacherLoginTest : public QObject, private AppSession {
    Q_OBJECT

private:
    // Looked up anew by init() for each test, because the app is opened and closed around every
    // one of them; keep no copy of it from one test to the next.
    TeacherLogin* page = nullptr;

    void type_in(const QString& login, const QString& password)
    {
        page->login->setText(login);
        page->password->setText(password);
    }

    // A file that can't be opened gives the same empty result as an empty file. A test for the
    // absence of some text should therefore first find something that must be there.
    QByteArray settings_bytes() const
    {
        QFile file(settings::user_file());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Qt Test runs this before each test function and each data row. Creating an account is left
    // to the tests, since some of them need a computer without one.
    void init()
    {
        prepare();
        QVERIFY(open());
        click(app->frame<MainPage>(), u"teacher"_s);
        page = app->frame<TeacherLogin>();
        QCOMPARE(app->current_page(), page);
    }

    void cleanup() { close(); }

    void form_is_laid_out_and_masks_the_password()
    {
        // The labels come in child order, and the indexes below rely on that.
        const auto labels = page->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels[0]->text(), u"Логин"_s);
        QCOMPARE(labels[1]->text(), u"Пароль"_s);
        QCOMPARE(labels[2]->objectName(), u"pause"_s); // empty until attempts are paused
        QCOMPARE(labels[2]->text(), QString());
        auto* back = page->findChild<QPushButton*>(u"back"_s);
        // QRect::bottom() is top + height - 1, so the + 1 gives the first free row below the
        // button. A button with top 10 and height 40 has bottom 49, and the label must start at 49
        // + 1 + 150 = 200.
        QCOMPARE(labels[0]->geometry().top(), back->geometry().bottom() + 1 + 150);
        QCOMPARE(page->login->geometry().top(), labels[0]->geometry().bottom() + 1);
        QCOMPARE(page->password->width(), page->login->width());

        QTest::keyClicks(page->password, u"secret"_s);
        QCOMPARE(page->password->text(), u"secret"_s);
        QCOMPARE(page->password->displayText(), u"******"_s);
    }

    void check_compares_both_texts_exactly_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("enters");
        QTest::newRow("both exact") << u"Учитель"_s << u"секрет 1"_s << true;
        QTest::newRow("login in other case") << u"учитель"_s << u"секрет 1"_s << false;
        QTest::newRow("login with a leading space") << u" Учитель"_s << u"секрет 1"_s << false;
        QTest::newRow("login with a trailing space") << u"Учитель "_s << u"секрет 1"_s << false;
        QTest::newRow("password in other case") << u"Учитель"_s << u"Секрет 1"_s << false;
        QTest::newRow("password with a leading space") << u"Учитель"_s << u" секрет 1"_s << false;
        QTest::newRow("password with a trailing space") << u"Учитель"_s << u"секрет 1 "_s << false;
        QTest::newRow("empty password") << u"Учитель"_s << u""_s << false;
        QTest::newRow("both empty") << u""_s << u""_s << false;
    }

    void check_compares_both_texts_exactly()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, enters);
        // The account must exist before the press, or the page would take this for a first login
        // and ask to create one. CHEAP replaces the default cost, which would slow down each of
        // the nine rows.
        credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
        bank_file().save({ Lab { "Оптика", {} } });

        type_in(login, password);
        click(page, u"check"_s);

        QVERIFY(answers->of_kind(u"question"_s).empty());
        if (enters) {
            QVERIFY(answers->calls.empty());
            QCOMPARE(app->current_page(), app->frame<TeacherPanel>());
            QCOMPARE(rows(app->frame<TeacherPanel>()->listbox), QStringList { u"Оптика"_s });
        } else {
            QCOMPARE(answers->calls.size(), 1u);
            QCOMPARE(answers->calls[0].kind, u"error"_s);
            QCOMPARE(answers->calls[0].title, u"Ошибка"_s);
            QCOMPARE(answers->calls[0].text, u"Неверный логин или пароль"_s);
            QCOMPARE(app->current_page(), page);
        }
        // A failed attempt keeps both entries for a correction; a login empties the password.
        QCOMPARE(page->login->text(), login);
        QCOMPARE(page->password->text(), enters ? QString() : password);
    }

    void first_login_creates_the_account()
    {
        answers->answer_question(true);
        type_in(u"Учитель"_s, u"секрет 1"_s);
        click(page, u"check"_s);

        QCOMPARE(answers->calls.size(), 1u);
        QCOMPARE(answers->calls[0].kind, u"question"_s);
        QCOMPARE(app->current_page(), app->frame<TeacherPanel>());
        const QByteArray stored = settings_bytes();
        // This proves that the file was read and holds an Argon2id hash in its standard text form.
        // Only then does the missing password mean something, since an unreadable file would give
        // no bytes at all.
        QVERIFY(stored.contains("$argon2id$"));
        QVERIFY(!stored.contains(QString(u"секрет"_s).toUtf8()));

        // From now on the account is checked, and nobody is asked again.
        click(app->frame<TeacherPanel>(), u"back"_s);
        click(app->frame<MainPage>(), u"teacher"_s);
        QCOMPARE(page->password->text(), QString());
        page->password->setText(u"другой"_s);
        click(page, u"check"_s);
        QCOMPARE(answers->calls.size(), 2u);
        QCOMPARE(answers->calls[1].kind, u"error"_s);
        QCOMPARE(app->current_page(), page);
        page->password->setText(u"секрет 1"_s);
        click(page, u"check"_s);
        QCOMPARE(answers->calls.size(), 2u);
        QCOMPARE(app->current_page(), app->frame<TeacherPanel>());
    }

    void first_login_stores_nothing_unless_confirmed_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("dialog"); // what the teacher is shown
        QTest::newRow("declined") << u"Учитель"_s << u"секрет"_s << u"question"_s;
        QTest::newRow("empty login") << u""_s << u"секрет"_s << u"error"_s;
        QTest::newRow("empty password") << u"Учитель"_s << u""_s << u"error"_s;
    }

    void first_login_stores_nothing_unless_confirmed()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, dialog);
        // Only the "declined" row gets as far as this answer. With an empty entry the error has to
        // come instead of the question, which the single recorded call shows.
        answers->answer_question(false);
        type_in(login, password);
        click(page, u"check"_s);

        QCOMPARE(answers->calls.size(), 1u);
        QCOMPARE(answers->calls[0].kind, dialog);
        QVERIFY(!credentials::account_exists());
        QCOMPARE(app->current_page(), page);
    }

    void no_key_starts_the_check()
    {
        credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
        type_in(u"Учитель"_s, u"секрет 1"_s);
        for (QLineEdit* entry : { page->login, page->password }) {
            entry->setFocus();
            // Key_Return is the main key and Key_Enter the one on the keypad. Qt reports them as
            // different keys, so both are pressed in each entry.
            QTest::keyClick(entry, Qt::Key_Return);
            QTest::keyClick(entry, Qt::Key_Enter);
        }
        QVERIFY(answers->calls.empty());
        QCOMPARE(app->current_page(), page);
    }

    // The password's check takes Argon2's half second at the program's own
    // cost: the window goes on meanwhile (its timers fire), and a second press
    // in that time checks nothing more.
    void check_keeps_the_window_live()
    {
        // No CHEAP here: the check has to last long enough for the timer to fire several times.
        credentials::create_account(u"Учитель"_s, u"секрет 1"_s);
        type_in(u"Учитель"_s, u"неверно"_s);
        int ticks = 0;
        bool disabled_meanwhile = false;
        QTimer beat;
        beat.setInterval(5);
        // This runs only if events are processed while the click below is still inside the check.
        // A blocked window would leave ticks at 0.
        connect(&beat, &QTimer::timeout, this, [&] {
            ++ticks;
            if (!page->isEnabled() && !disabled_meanwhile) {
                // Set before the nested click, because that click may let the timer fire again;
                // the flag then keeps the second press from being repeated.
                disabled_meanwhile = true;
                click(page, u"check"_s); // pressed again: the page takes no input now
            }
        });
        beat.start();
        click(page, u"check"_s);
        beat.stop();
        // More than 5 ticks means at least 6, so at 5 ms each the event loop ran for about 30 ms
        // or longer during the check.
        QVERIFY2(ticks > 5, qPrintable(QString::number(ticks)));
        QVERIFY(disabled_meanwhile);
        QVERIFY(page->isEnabled());
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u); // one wrong password, told once
        QCOMPARE(page->throttle.failures(), 1);
    }

    void each_login_reads_the_bank_afresh()
    {
        credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
        bank_file().save({ Lab { "Первый", {} } });
        type_in(u"Учитель"_s, u"секрет 1"_s);
        click(page, u"check"_s);
        QCOMPARE(rows(app->frame<TeacherPanel>()->listbox), QStringList { u"Первый"_s });

        // The file changes while the app stays open and the panel holds the old list, so the two
        // rows below can come only from reading it again.
        bank_file().save({ Lab { "Первый", {} }, Lab { "Второй", {} } });
        click(app->frame<TeacherPanel>(), u"back"_s);
        click(app->frame<MainPage>(), u"teacher"_s);
        page->password->setText(u"секрет 1"_s);
        click(page, u"check"_s);
        QCOMPARE(rows(app->frame<TeacherPanel>()->listbox), (QStringList { u"Первый"_s, u"Второй"_s }));
    }

    // A bank that cannot be read keeps the teacher on the login page, told why.
    void unreadable_bank_keeps_the_login_page()
    {
        credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
        // A directory in place of the bank can't be read as a file even by the root user, whom
        // file permissions wouldn't stop. mkdir() needs the path to be free, so no bank may be
        // saved before this.
        QVERIFY(QDir().mkdir(bank_path()));
        type_in(u"Учитель"_s, u"секрет 1"_s);
        click(page, u"check"_s);
        QCOMPARE(app->current_page(), page);
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"error"_s)[0].text.contains(u"банк вопросов"_s));
    }
    // A pupil who comes to the computer after the teacher finds the password
    // entry empty, whether the teacher logged in or only typed it and left.
    void leaving_the_page_empties_the_password()
    {
        credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
        type_in(u"Учитель"_s, u"секрет 1"_s);
        click(page, u"check"_s);
        QCOMPARE(app->current_page(), app->frame<TeacherPanel>());
        click(app->frame<TeacherPanel>(), u"back"_s);
        click(app->frame<MainPage>(), u"teacher"_s);
        QCOMPARE(page->login->text(), u"Учитель"_s);
        QCOMPARE(page->password->text(), QString());
        // The login is still filled in, so the emptied password alone has to keep the next person
        // out.
        click(page, u"check"_s);
        QCOMPARE(app->current_page(), page);
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);

        page->password->setText(u"секрет 1"_s);
        click(page, u"back"_s);
        click(app->frame<MainPage>(), u"teacher"_s);
        QCOMPARE(page->password->text(), QString());
    }

    // A damaged settings file is reported with its path; nobody is offered to
    // create an account over it, and it stays as it was.
    void damaged_settings_file_is_reported()
    {
        const QByteArray damaged(4096, '\0');
        // The app is already open by now, so the press has to read the settings file at that
        // moment to notice the damage.
        sandbox->write_settings(damaged);
        type_in(u"Учитель"_s, u"секрет 1"_s);
        click(page, u"check"_s);
        QCOMPARE(answers->calls.size(), 1u);
        QCOMPARE(answers->calls[0].kind, u"error"_s);
        QVERIFY2(answers->calls[0].text.contains(settings::user_file()), qPrintable(answers->calls[0].text));
        QVERIFY2(answers->calls[0].text.contains(u"повреждён"_s), qPrintable(answers->calls[0].text));
        QCOMPARE(app->current_page(), page);
        QCOMPARE(settings_bytes(), damaged);
    }

    // After three failures in a row each next attempt waits longer; the page says
    // how long, refuses attempts until then even with the right pair, and leaving
    // the page does not start the count afresh.
    void failures_in_a_row_pause_the_next_attempt()
    {
        credentials::create_account(u"Учитель"_s, u"секрет 1"_s, CHEAP);
        // The test moves time by hand. The lambda refers to this variable, so the throttle reads
        // each later change of it, and no real waiting is needed.
        auto now = LoginThrottle::Clock::time_point {};
        page->throttle = LoginThrottle([&now] { return now; });
        auto* enter = page->findChild<QPushButton*>(u"check"_s);
        auto* note = page->findChild<QLabel*>(u"pause"_s);
        QVERIFY(note);

        type_in(u"Учитель"_s, u"неверный"_s);
        click(page, u"check"_s);
        // Two failures cost nothing. The third starts a pause of 1 s, and the fourth, made after
        // that pause, one of 2 s.
        click(page, u"check"_s);
        QVERIFY(enter->isEnabled());
        QCOMPARE(answers->calls.back().text, u"Неверный логин или пароль"_s);
        click(page, u"check"_s);
        QVERIFY2(answers->calls.back().text.contains(u"через 1 с"_s), qPrintable(answers->calls.back().text));
        QVERIFY(!enter->isEnabled());
        QVERIFY2(note->text().contains(u"1 с"_s), qPrintable(note->text()));

        // Gone and back: still paused, and the right pair is refused until the pause ends.
        click(page, u"back"_s);
        click(app->frame<MainPage>(), u"teacher"_s);
        type_in(u"Учитель"_s, u"секрет 1"_s);
        const auto calls = answers->calls.size();
        // Called directly because the button is disabled and a click on it would do nothing. The
        // refusal must therefore come from check() itself.
        page->check();
        QCOMPARE(answers->calls.size(), calls + 1);
        QVERIFY(answers->calls.back().text.contains(u"1 с"_s));
        QCOMPARE(app->current_page(), page);

        now += std::chrono::seconds(1);
        // Moving the clock tells the page nothing, so the test calls update_pause() to have the
        // button and the note follow the new time.
        page->update_pause();
        QVERIFY(enter->isEnabled());
        QCOMPARE(note->text(), QString());
        page->password->setText(u"неверный"_s);
        // Sitting out the pause doesn't clear the count: this is the fourth failure in a row, so
        // the wait grows instead of starting again at 1 s.
        click(page, u"check"_s);
        QVERIFY2(answers->calls.back().text.contains(u"через 2 с"_s), qPrintable(answers->calls.back().text));

        now += std::chrono::seconds(2);
        page->update_pause();
        page->password->setText(u"секрет 1"_s);
        click(page, u"check"_s);
        QCOMPARE(app->current_page(), app->frame<TeacherPanel>());
        QCOMPARE(page->throttle.failures(), 0);
    }
};

QTEST_MAIN(TeacherLoginTest)
#include "teacher_login_test.moc"
