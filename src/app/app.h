#pragma once

#include <QFont>
#include <QMainWindow>

#include <typeindex>
#include <unordered_map>

class QStackedWidget;

// The one main window. It sets the fonts, the title and the size, builds every
// page once (MainPage, TeacherLogin, TeacherPanel, LabQuestions, QuestionEditor,
// StudentLabs, StudentTest, GraphPage), keeps them in `frames` and raises one at a
// time with `show`. A page that must prepare another before raising it looks the
// target up with `frame<Page>()` and calls it directly.
class App : public QMainWindow {
public:
    App();
    ~App() override;

    using QMainWindow::show; // shows the window itself

    // Raises the page of that kind above all others. It does nothing else: no
    // refresh, no history, no focus change.
    void show(std::type_index kind);
    template <class Page> void show() { show(std::type_index(typeid(Page))); }

    template <class Page> Page* frame() const { return static_cast<Page*>(frames.at(std::type_index(typeid(Page)))); }

    // The page on top.
    QWidget* current_page() const;

    // Page kind to the one page of that kind; eight entries after construction.
    std::unordered_map<std::type_index, QWidget*> frames;

    // The heading font of the mode-choice page.
    QFont title_font;

private:
    template <class Page> void add_page();

    QStackedWidget* stack_ = nullptr;
};
