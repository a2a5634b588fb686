#pragma once

#include <QWidget>

class App;

// Placeholder page: only its back button so far.
class StudentLabs : public QWidget {
public:
    explicit StudentLabs(App* root);
    void refresh();

private:
    App* root;
};
