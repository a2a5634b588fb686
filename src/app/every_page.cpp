#include "app/every_page.h"

#include "app/app.h"
#include "graphs/graph_page.h"
#include "journal/results_page.h"
#include "journal/run_attempt.h"
#include "journal/spool.h"
#include "lesson/lesson_client.h"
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
#include "ui/guard.h"

#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

void EveryPage::build(App& window)
{
    if (!window.bank_source())
        window.set_bank_source([folder = window.start_folder()] { return bank_file_from_settings(folder); });
    window.add_page<TeacherLogin>();
    auto* panel = window.add_page<TeacherPanel>();
    window.add_page<LabQuestions>();
    window.add_page<QuestionEditor>();
    window.add_page<StudentLabs>();
    window.add_page<StudentTest>();
    window.add_page<StudentReview>();
    window.add_page<GraphPage>();
    window.add_page<LabSettings>();
    window.add_page<QuestionPreview>();
    auto* results = window.add_page<ResultsPage>();
    auto* lesson = window.add_page<LessonPage>();
    window.add_page<LessonEntry>();
    window.add_page<LessonTest>();
    // The teacher's list of tests and the results page do not know each other:
    // the window joins them both ways.
    results->set_back_target(typeid(TeacherPanel));
    QObject::connect(panel->results_button, &QPushButton::clicked, &window, [&window] { window.show<ResultsPage>(); });
    // So do the list and the lesson page.
    lesson->set_back_target(typeid(TeacherPanel));
    QObject::connect(panel->lesson_button, &QPushButton::clicked, &window, guard(panel, [&window, panel, lesson] {
        lesson->start_lesson(panel->lesson_labs(), window.bank_file().path());
        window.show<LessonPage>();
    }));
}

void EveryPage::open(App& window, Mode mode)
{
    switch (mode) {
    case Mode::Student:
        // A computer for lessons only has nothing else to offer a pupil.
        if (lessons_only()) {
            window.frame<LessonEntry>()->open();
            window.show<LessonEntry>();
            return;
        }
        window.frame<StudentLabs>()->refresh();
        window.show<StudentLabs>();
        return;
    case Mode::Teacher:
        window.show<TeacherLogin>();
        return;
    case Mode::Graphs:
        window.show<GraphPage>();
        return;
    }
}

void EveryPage::raised(App& window, std::type_index kind)
{
    if (kind == typeid(TeacherPanel) && !offered_lessons_) {
        offered_lessons_ = true;
        // Once the list has been drawn, so that the question comes over it.
        QTimer::singleShot(0, &window, guard(&window, [this, &window] { offer_interrupted_lessons(window); }));
    }
}

bool EveryPage::agree_to_close(App& window) { return window.frame<LessonPage>()->agree_to_leave(true); }

void EveryPage::offer_interrupted_lessons(App& window)
{
    LessonPage* page = window.frame<LessonPage>();
    for (const OpenLesson& lesson : interrupted_lessons()) {
        if (page->running())
            return;
        const bool resume = dialogs().question(&window, u"Урок прервался"_s,
            u"Программа закрылась во время урока. Продолжить его? Ученики вернутся к своим вопросам с тем же "
            u"кодом урока.\n\nЕсли нет, урок закончится: незаконченные попытки запишутся в журнал как прерванные."_s);
        if (resume) {
            page->resume_lesson(lesson.id, lesson.bank_path);
            window.show<LessonPage>();
            return;
        }
        close_open_lesson(lesson);
    }
}

std::unique_ptr<PageSet> every_page() { return std::make_unique<EveryPage>(); }

void ProgramPages::build(App& window)
{
    EveryPage::build(window);
    deliver_after_first_paint(window, delivery_);
}

namespace {

// Attempts left in the spool go to the journal in a thread of their own, so
// that a server out of reach never holds the window back; the database is not
// touched when none wait. Then the lessons left open are closed: their pupils'
// attempts in progress end as abandoned. One thread does both, so that they
// never take the same spooled file at once.
void deliver_and_close(const App::BankSource& bank)
{
    const QString spool = default_spool_folder();
    if (spooled_count(spool) > 0) {
        try {
            deliver_waiting(bank().path(), spool);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "journal: spooled attempts stay in the spool: %s\n", error.what());
        }
    }
    close_open_lessons();
}

} // namespace

void deliver_after_first_paint(App& window, std::future<void>& delivery)
{
    // Not even the settings are read before the window has painted.
    window.after_first_paint(
        [&window, &delivery] { delivery = std::async(std::launch::async, deliver_and_close, window.bank_source()); });
}
