#include "teacher/teacher_login.h"

#include "teacher/credentials.h"
#include "teacher/lab_questions.h"
#include "teacher/lab_settings.h"
#include "teacher/teacher_panel.h"
#include "ui/background_work.h"
#include "ui/dialogs.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <chrono>

#include <malloc.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The check of a password takes 64 MiB for a moment. The bank the teacher's
// pages hold from an earlier login would be resident beside it, and a large
// bank is larger than that: the pages let it go (the list reads it afresh once
// the check has passed), and so does the process's cache unless a pupil's page
// still holds it. The freed memory goes back to the system at once.
void release_teacher_bank(Navigator* root)
{
    root->frame<TeacherPanel>()->release_bank();
    root->frame<LabQuestions>()->lab.reset();
    root->frame<LabSettings>()->lab.reset();
    BankFile::forget_unheld_snapshot();
    ::malloc_trim(0);
}

} // namespace

TeacherLogin::TeacherLogin(Navigator* root)
    : QWidget(root->host())
    , root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root);

    column.add(new QLabel(u"Логин"_s, this), 150, 0);
    login = new QLineEdit(this);
    login->setObjectName(u"login"_s);
    set_width_chars(login, 20);
    column.add(login);
    focus_on_raise(this, [this] { return login; });

    column.add(new QLabel(u"Пароль"_s, this));
    password = new QLineEdit(this);
    password->setObjectName(u"password"_s);
    password->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever mask the style would choose.
    password->setStyleSheet(u"lineedit-password-character: 42"_s);
    set_width_chars(password, 20);
    column.add(password);

    // Only a press of the button logs in: no key is bound to `check`.
    enter = new QPushButton(u"Войти"_s, this);
    enter->setObjectName(u"check"_s);
    enter->setAutoDefault(false);
    fit_to_text(enter);
    column.add(enter, 10, 10);
    connect(enter, &QPushButton::clicked, this, guard(this, [this] { check(); }));

    pause = new QLabel(this);
    pause->setObjectName(u"pause"_s);
    column.add(pause);
    countdown = new QTimer(this);
    countdown->setInterval(250);
    connect(countdown, &QTimer::timeout, this, guard(this, [this] { update_pause(); }));
    column.finish();
}

void TeacherLogin::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (reading_ahead.valid() && reading_ahead.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    // Whatever goes wrong here is reported by the list of tests, which reads the
    // bank itself.
    try {
        reading_ahead = std::async(std::launch::async, [file = root->bank_file()] { file.read_ahead(); });
    } catch (const std::exception&) {
    }
}

void TeacherLogin::hideEvent(QHideEvent* event)
{
    password->clear();
    QWidget::hideEvent(event);
}

QString TeacherLogin::pause_text() const { return u"Следующая попытка — через %1 с"_s.arg(throttle.seconds_left()); }

void TeacherLogin::update_pause()
{
    const bool waiting = throttle.seconds_left() > 0;
    enter->setEnabled(!waiting);
    pause->setText(waiting ? pause_text() : QString());
    if (waiting && !countdown->isActive())
        countdown->start();
    else if (!waiting)
        countdown->stop();
}

bool TeacherLogin::password_matches(const QString& name, const QString& secret)
{
    // The settings are read here; only Argon2's half second of work goes to
    // another thread, so that the window goes on drawing meanwhile. The page
    // takes no input until the answer: a second press would check twice.
    const credentials::Stored account = credentials::stored();
    bool matched = false;
    setEnabled(false);
    const auto enable = qScopeGuard([this] { setEnabled(true); });
    run_in_background(this, u"Вход"_s, u"Проверка пароля…"_s,
        { [&] { matched = credentials::matches(account.login, account.hash, name, secret); }, {}, {} });
    return matched;
}

void TeacherLogin::check()
{
    if (throttle.seconds_left() > 0) {
        update_pause();
        dialogs().error(this, u"Ошибка"_s, u"Слишком много неудачных попыток входа.\n"_s + pause_text() + u"."_s);
        return;
    }
    const QString name = login->text();
    const QString secret = password->text();
    release_teacher_bank(root);
    if (!credentials::account_exists()) {
        // A fresh installation: the first login made with a non-empty pair may
        // become the teacher's account, if the person at the keyboard says so.
        if (name.isEmpty() || secret.isEmpty()) {
            dialogs().error(this, u"Ошибка"_s, u"Неверный логин или пароль"_s);
            return;
        }
        if (!dialogs().question(this, u"Учётная запись преподавателя"_s,
                u"Учётная запись преподавателя ещё не создана.\n"
                u"Сделать введённые логин и пароль логином и паролем преподавателя?"_s))
            return;
        credentials::create_account(name, secret);
    } else if (!password_matches(name, secret)) {
        const bool paused = throttle.failed() > 0;
        update_pause();
        dialogs().error(this, u"Ошибка"_s,
            u"Неверный логин или пароль"_s + (paused ? u".\n"_s + pause_text() + u"."_s : QString()));
        return;
    }
    throttle.succeeded();
    root->frame<TeacherPanel>()->refresh();
    root->show<TeacherPanel>();
    password->clear();
}
