#pragma once

#include <QWidget>

class App;

// The mode-choice page: "Студент" refreshes the student's list of tests from
// the bank and raises it; "Преподаватель" and "Графики" only raise their pages,
// which keep whatever they held.
class MainPage : public QWidget {
public:
    explicit MainPage(App* root);

    // Refreshes StudentLabs from the bank, then raises it. When the refresh
    // fails the mode-choice page stays on top. Where the school allows lessons
    // only, raises LessonEntry instead, and the bank is not read.
    static void open_student(App* root);
};
