#include "app/app.h"

#include "app/main_page.h"
#include "graphs/graph_page.h"
#include "journal/results_page.h"
#include "lesson/lesson_page.h"
#include "lesson/lesson_setup.h"
#include "student/lesson_entry.h"
#include "student/lesson_test.h"
#include "student/student_labs.h"
#include "student/student_review.h"
#include "student/student_test.h"
#include "teacher/lab_questions.h"
#include "teacher/lab_settings.h"
#include "teacher/question_editor.h"
#include "teacher/question_preview.h"
#include "teacher/teacher_login.h"
#include "teacher/teacher_panel.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/guard.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

App::App(BankSource bank)
    : bank_(std::move(bank))
{
    if (!bank_)
        bank_ = [folder = QDir::currentPath()] { return bank_file_from_settings(folder); };
    fix_fonts();
    // Every widget that is not given a font of its own inherits this one.
    setFont(widget_font());
    setWindowTitle(u"Учебная система"_s);
    resize(1000, 650);
    title_font = heading_font();

    stack_ = new QStackedWidget(this);
    // The window has no minimum size: a page wider or taller than the window is
    // cut at its edge rather than making the window grow.
    stack_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setCentralWidget(stack_);
    // The other pages wait for the first paint (see event), so that the window
    // comes up as soon as the mode-choice page is ready.
    add_page<MainPage>();
}

void App::build_pages()
{
    if (all_pages_built_)
        return;
    all_pages_built_ = true;
    add_page<TeacherLogin>();
    add_page<TeacherPanel>();
    add_page<LabQuestions>();
    add_page<QuestionEditor>();
    add_page<StudentLabs>();
    add_page<StudentTest>();
    add_page<StudentReview>();
    add_page<GraphPage>();
    add_page<LabSettings>();
    add_page<QuestionPreview>();
    add_page<ResultsPage>();
    add_page<LessonPage>();
    add_page<LessonEntry>();
    add_page<LessonTest>();
    // The teacher's list of tests and the results page do not know each other:
    // the window joins them both ways.
    frame<ResultsPage>()->set_back_target(typeid(TeacherPanel));
    connect(frame<TeacherPanel>()->results_button, &QPushButton::clicked, this, [this] { show<ResultsPage>(); });
    // So do the list and the lesson page.
    frame<LessonPage>()->set_back_target(typeid(TeacherPanel));
    TeacherPanel* panel = frame<TeacherPanel>();
    connect(panel->lesson_button, &QPushButton::clicked, this, guard(panel, [this, panel] {
        frame<LessonPage>()->start_lesson(panel->lesson_labs(), bank_file().path());
        show<LessonPage>();
    }));
}

const std::unordered_map<std::type_index, QWidget*>& App::pages()
{
    build_pages();
    return frames_;
}

App::~App() = default;

void App::closeEvent(QCloseEvent* event)
{
    // No lesson can run before its page has been built.
    bool agreed = !all_pages_built_;
    if (!agreed)
        guarded(this, [&] { agreed = frame<LessonPage>()->agree_to_leave(true); });
    if (!agreed) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void App::after_first_paint(std::function<void()> work)
{
    if (painted_)
        QTimer::singleShot(0, this, guard(this, std::move(work)));
    else
        after_paint_.push_back(std::move(work));
}

bool App::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window's own paint comes first in a repaint; its pages paint in the
    // same turn of the event loop, so work posted now waits for all of them.
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        for (std::function<void()>& work : after_paint_)
            QTimer::singleShot(0, this, guard(this, std::move(work)));
        after_paint_.clear();
        QTimer::singleShot(0, this, guard(this, [this] { build_pages(); }));
    }
    return handled;
}

template <class Page> void App::add_page()
{
    // Built as a child of the window, so that it measures itself in the window's
    // font; the stack then makes it fill the window and follow every resize.
    // A page added later stays hidden under the page on top.
    auto* page = new Page(this);
    frames_.emplace(std::type_index(typeid(Page)), page);
    stack_->addWidget(page);
}

void App::show(std::type_index kind)
{
    stack_->setCurrentWidget(page(kind));
    if (kind == typeid(TeacherPanel) && !offered_lessons_) {
        offered_lessons_ = true;
        // Once the list has been drawn, so that the question comes over it.
        QTimer::singleShot(0, this, guard(this, [this] { offer_interrupted_lessons(); }));
    }
}

void App::offer_interrupted_lessons()
{
    LessonPage* page = frame<LessonPage>();
    for (const OpenLesson& lesson : interrupted_lessons()) {
        if (page->running())
            return;
        const bool resume = dialogs().question(this, u"Урок прервался"_s,
            u"Программа закрылась во время урока. Продолжить его? Ученики вернутся к своим вопросам с тем же "
            u"кодом урока.\n\nЕсли нет, урок закончится: незаконченные попытки запишутся в журнал как прерванные."_s);
        if (resume) {
            page->resume_lesson(lesson.id, lesson.bank_path);
            show<LessonPage>();
            return;
        }
        close_open_lesson(lesson);
    }
}

QWidget* App::page(std::type_index kind) const
{
    if (const auto found = frames_.find(kind); found != frames_.end())
        return found->second;
    // Asked for before the window has painted: built now. The window is never
    // const, only this lookup of the navigator is.
    const_cast<App*>(this)->build_pages();
    return frames_.at(kind);
}

void App::show_home() { show<MainPage>(); }

QWidget* App::current_page() const { return stack_->currentWidget(); }
