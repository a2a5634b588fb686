#include "teacher/teacher_login.h"

#include "app/app.h"
#include "app/dialogs.h"
#include "app/guard.h"
#include "app/layout.h"
#include "app/main_page.h"
#include "teacher/credentials.h"
#include "teacher/teacher_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

TeacherLogin::TeacherLogin(App* root)
    : QWidget(root)
    , root(root)
{
    PageColumn column(this);
    add_back_button(column, this, root, typeid(MainPage));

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
    auto* enter = new QPushButton(u"Войти"_s, this);
    enter->setObjectName(u"check"_s);
    enter->setAutoDefault(false);
    fit_to_text(enter);
    column.add(enter, 10, 10);
    connect(enter, &QPushButton::clicked, this, guard(this, [this] { check(); }));
    column.finish();
}

void TeacherLogin::check()
{
    const QString name = login->text();
    const QString secret = password->text();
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
    } else if (!credentials::check(name, secret)) {
        dialogs().error(this, u"Ошибка"_s, u"Неверный логин или пароль"_s);
        return;
    }
    root->frame<TeacherPanel>()->refresh();
    root->show<TeacherPanel>();
}
