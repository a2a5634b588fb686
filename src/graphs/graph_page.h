#pragma once

#include <QWidget>

class App;

// Placeholder page: only its back button so far.
class GraphPage : public QWidget {
public:
    explicit GraphPage(App* root);

private:
    App* root;
};
