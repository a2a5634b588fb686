#pragma once

#include "ui/navigator.h"

#include <QFont>
#include <QMainWindow>

#include <functional>
#include <typeindex>
#include <unordered_map>
#include <vector>

class QStackedWidget;

// The one main window. It sets the fonts, the title and the size, and keeps
// every page (MainPage, TeacherLogin, TeacherPanel, LabQuestions, QuestionEditor,
// StudentLabs, StudentTest, StudentReview, GraphPage, then the test settings
// LabSettings, the question preview QuestionPreview, ResultsPage, LessonPage, and
// the pupil's way into a lesson LessonEntry and LessonTest), one of each, raising
// one at a time with `show`. Only the mode-choice page is built before the window
// first paints; the others are built once it has, or sooner when one is asked
// for. A page that must prepare another before raising it looks the target up
// with `frame<Page>()` and calls it directly.
class App : public QMainWindow, public Navigator {
public:
    // Where the pages find the bank: by default the file the settings name,
    // relative paths against the working folder the program was started in.
    using BankSource = std::function<BankFile()>;
    explicit App(BankSource bank = {});
    ~App() override;

    using Navigator::show; // show<Page>()
    using QMainWindow::show; // shows the window itself

    void show(std::type_index kind) override;
    QWidget* page(std::type_index kind) const override;
    void show_home() override;
    QWidget* host() override { return this; }
    BankFile bank_file() const override { return bank_(); }
    // Where the pages find the bank, for work in another thread.
    BankSource bank_source() const { return bank_; }

    // The page on top.
    QWidget* current_page() const;

    // Runs `work` once, as soon as the event loop is free after the window's
    // first paint: start-up work that the person at the screen need not wait
    // for. Works run in the order given, and before the other pages are built.
    void after_first_paint(std::function<void()> work);

    // Page kind to the one page of that kind, every page built first.
    const std::unordered_map<std::type_index, QWidget*>& pages();

    // Whether the pages other than the mode-choice page have been built.
    bool all_pages_built() const { return all_pages_built_; }

    // The heading font of the mode-choice page.
    QFont title_font;

protected:
    bool event(QEvent* event) override;
    // While a lesson runs, the window closes only once the teacher agrees to end it.
    void closeEvent(QCloseEvent* event) override;

private:
    template <class Page> void add_page();
    // Builds every page but the mode-choice page, once.
    void build_pages();
    // Asks the teacher, once they are in, whether to take up a lesson that a
    // stopped program left kept, or to close it.
    void offer_interrupted_lessons();

    std::unordered_map<std::type_index, QWidget*> frames_;
    QStackedWidget* stack_ = nullptr;
    BankSource bank_;
    bool offered_lessons_ = false;
    bool painted_ = false;
    bool all_pages_built_ = false;
    std::vector<std::function<void()>> after_paint_;
};
