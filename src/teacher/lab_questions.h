#pragma once

#include <QWidget>

class App;

// Placeholder page: only its back button so far.
class LabQuestions : public QWidget {
public:
    explicit LabQuestions(App* root);

private:
    App* root;
};
