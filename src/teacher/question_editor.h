#pragma once

#include <QWidget>

class App;

// Placeholder page: only its back button so far.
class QuestionEditor : public QWidget {
public:
    explicit QuestionEditor(App* root);

private:
    App* root;
};
