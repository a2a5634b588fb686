#pragma once

#include "teacher/login_throttle.h"

#include <QWidget>

#include <future>

class Navigator;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The login form between the mode-choice page and the teacher's pages. "Войти"
// checks the two entries against the teacher account in the settings (see
// credentials.h), then prepares TeacherPanel and raises it. On a fresh
// installation the first "Войти" offers to make the typed pair the account.
//
// The login name stays for the whole run; the password is emptied whenever the
// page is left (after a login too), so that whoever comes next to the computer
// cannot walk into the teacher's pages. After three failures in a row the next
// attempt waits (LoginThrottle): "Войти" is disabled and the label under it
// counts the seconds down. The count lives as long as the page, so leaving the
// page does not start it afresh.
//
// The bank is read only after the check has passed; while the teacher types, its
// file is made ready, so that after the login the list of a large bank does not
// wait for the disk. Before the check, the teacher's pages let go of the bank an
// earlier login left them, so that the check's memory never comes on top of it.
class TeacherLogin : public QWidget {
public:
    explicit TeacherLogin(Navigator* root);

    // The command of "Войти"; errors go to the handler guard.
    void check();

    // Shows how long the next attempt must wait, or enables "Войти" again; the
    // timer of the countdown calls it.
    void update_pause();

    Navigator* root;
    QLineEdit* login;
    QLineEdit* password;
    LoginThrottle throttle;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString pause_text() const;
    // Whether `name` and `secret` are the teacher's account, checked without
    // holding the window. Throws AppError when a settings file is damaged.
    bool password_matches(const QString& name, const QString& secret);

    QPushButton* enter;
    QLabel* pause;
    QTimer* countdown;
    // The request to read the bank ahead; its end is awaited when the page goes.
    std::future<void> reading_ahead;
};
