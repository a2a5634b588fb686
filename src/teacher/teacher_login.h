#pragma once

#include <QWidget>

class App;

// Placeholder page: only its back button so far.
class TeacherLogin : public QWidget {
public:
    explicit TeacherLogin(App* root);

private:
    App* root;
};
