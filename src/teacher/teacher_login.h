#pragma once

#include <QWidget>

class Navigator;
class QLineEdit;

// The login form between the mode-choice page and the teacher's pages. "Войти"
// checks the two entries against the teacher account in the settings (see
// credentials.h), then prepares TeacherPanel and raises it. On a fresh
// installation the first "Войти" offers to make the typed pair the account.
// The entries keep their text for the whole run.
class TeacherLogin : public QWidget {
public:
    explicit TeacherLogin(Navigator* root);

    // The command of "Войти"; errors go to the handler guard.
    void check();

    Navigator* root;
    QLineEdit* login;
    QLineEdit* password;
};
