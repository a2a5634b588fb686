#pragma once

#include <QWidget>

class App;

// Placeholder page: only its back button so far.
class StudentTest : public QWidget {
public:
    explicit StudentTest(App* root);

private:
    App* root;
};
