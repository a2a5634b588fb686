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
    // fails the mode-choice page stays on top.
    static void open_student(App* root);
};
