#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class LessonClient;
class Navigator;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The way into a lesson served from the teacher's computer: the lesson's
// address (filled in from the setting `lesson/server`) and its six-digit code,
// then the name dialog as before a run, then the test when the lesson offers
// several. StudentLabs' «Урок в классе» raises it (MainPage's «Студент» does
// when the school allows lessons only); once the server lets the pupil in, the
// run goes on on LessonTest. Everything travels through LessonClient, whose
// answers come while the window goes on; a refusal or a lost connection is
// said in the line under the fields.
class LessonEntry : public QWidget {
public:
    explicit LessonEntry(Navigator* root);

    // Fills in the address from the settings unless one is typed already, and
    // clears the code and what the page said last. Throws AppError when a
    // settings file cannot be read.
    void open();

    // Asks the server for the lesson's tests by the typed address and code,
    // then, once it answers, for the pupil's name and class.
    void join();

    // With several tests: joins with the selected one; nothing without a selection.
    void start();

    QLineEdit* address;
    QLineEdit* code;
    QPushButton* join_button;
    // The lesson's tests, shown when it offers more than one.
    QListWidget* tests;
    QPushButton* start_button;
    // What went wrong, or what the page waits for.
    QLabel* status;

private:
    void offered(const QStringList& names);
    void enter(int test);
    void refused(const QString& text);
    void say(const QString& text, bool problem);
    void choose_tests(bool shown);

    Navigator* root;
    // The client of the lesson being joined; it goes to LessonTest once in.
    LessonClient* client = nullptr;
    QString joining_code;
    QString pupil_name;
    QString class_name;
};
