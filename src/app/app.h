#pragma once

#include "app/page_set.h"
#include "ui/navigator.h"

#include <QFont>
#include <QMainWindow>
#include <QStackedWidget>

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

// The one main window. It sets the fonts, the title and the size, and keeps
// every page, one of each, raising one at a time with `show`. It knows only the
// mode-choice page (MainPage) itself; the others (TeacherLogin, TeacherPanel,
// LabQuestions, QuestionEditor, StudentLabs, StudentTest, StudentReview,
// GraphPage, then the test settings LabSettings, the question preview
// QuestionPreview, ResultsPage, LessonPage, and the pupil's way into a lesson
// LessonEntry and LessonTest) come from the PageSet its loader gives, once the
// window has first painted, or sooner when one is asked for. A page that must
// prepare another before raising it looks the target up with `frame<Page>()`
// and calls it directly.
class App : public QMainWindow, public Navigator {
public:
    // Where the pages find the bank. The program's page set makes it the file
    // the settings name, relative paths against start_folder().
    using BankSource = std::function<BankFile()>;
    // Gives the other pages; called once. Throws AppError with the reason for
    // the person at the screen when they cannot be had.
    using PageLoader = std::function<std::unique_ptr<PageSet>()>;

    explicit App(BankSource bank, PageLoader pages);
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
    void set_bank_source(BankSource bank) { bank_ = std::move(bank); }
    // The working folder the program was started in.
    const QString& start_folder() const { return start_folder_; }

    // The page on top.
    QWidget* current_page() const;

    // A mode button was pressed: the pages are built if they are not yet, and
    // the page set opens the mode. When the pages could not be had, says why.
    void open_mode(PageSet::Mode mode);

    // Runs `work` once, as soon as the event loop is free after the window's
    // first paint: start-up work that the person at the screen need not wait
    // for. Works run in the order given, and before the other pages are built.
    void after_first_paint(std::function<void()> work);

    // Page kind to the one page of that kind, every page built first.
    const std::unordered_map<std::type_index, QWidget*>& pages();

    // Whether the pages other than the mode-choice page have been built (or
    // their building tried and failed).
    bool all_pages_built() const { return all_pages_built_; }

    // Adds a page of that kind, built as a child of the window, so that it
    // measures itself in the window's font; the stack then makes it fill the
    // window and follow every resize. A page added later stays hidden under the
    // page on top. For the page set's build().
    template <class Page> Page* add_page()
    {
        auto* page = new Page(this);
        frames_.emplace(std::type_index(typeid(Page)), page);
        stack_->addWidget(page);
        return page;
    }

    // The heading font of the mode-choice page.
    QFont title_font;

protected:
    bool event(QEvent* event) override;
    // The page set may keep the window open (a lesson runs).
    void closeEvent(QCloseEvent* event) override;

private:
    // Builds every page but the mode-choice page, once.
    void build_pages();

    std::unordered_map<std::type_index, QWidget*> frames_;
    QStackedWidget* stack_ = nullptr;
    BankSource bank_;
    PageLoader load_pages_;
    std::unique_ptr<PageSet> pages_;
    // Why the pages could not be had, for the person pressing a mode button.
    QString pages_problem_;
    QString start_folder_;
    bool painted_ = false;
    bool all_pages_built_ = false;
    std::vector<std::function<void()>> after_paint_;
};
