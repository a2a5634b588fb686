#pragma once

#include <QWidget>

class App;

// Placeholder page: only its back button so far.
class TeacherPanel : public QWidget {
public:
    explicit TeacherPanel(App* root);

private:
    App* root;
};
