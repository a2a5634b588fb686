#pragma once

#include <QWidget>

class App;

// The mode-choice page: "Студент", "Преподаватель" and "Графики", each handed
// to the window's page set (App::open_mode). "Студент" refreshes the student's
// list of tests from the bank and raises it; the other two only raise their
// pages, which keep whatever they held.
class MainPage : public QWidget {
public:
    explicit MainPage(App* root);
};
