#pragma once

#include "app/page_set.h"

#include <future>
#include <memory>

// The program's pages past the mode-choice page, and how they are joined: the
// teacher's list of tests to the results and lesson pages, the mode buttons to
// the pages they open, the offer to take up a lesson a stopped program left
// kept (once the teacher is in), and no closing of the window during a lesson
// without the teacher's word. Where the window was given no bank source, the
// bank is the file the settings name.
class EveryPage : public PageSet {
public:
    void build(App& window) override;
    // "Студент" refreshes StudentLabs from the bank, then raises it; when the
    // refresh fails the mode-choice page stays on top. Where the school allows
    // lessons only, it raises LessonEntry instead, and the bank is not read.
    void open(App& window, Mode mode) override;
    void raised(App& window, std::type_index kind) override;
    bool agree_to_close(App& window) override;

private:
    // Asks the teacher whether to take up a lesson that a stopped program left
    // kept, or to close it.
    void offer_interrupted_lessons(App& window);

    bool offered_lessons_ = false;
};

// A loader of EveryPage for App, as the tests and benchmarks build the window.
std::unique_ptr<PageSet> every_page();

// The pages as the program runs them: EveryPage, and once built, the start of
// deliver_after_first_paint, whose thread the page set waits for when the
// window destroys it.
class ProgramPages final : public EveryPage {
public:
    void build(App& window) override;

private:
    std::future<void> delivery_;
};

// Once `window` has painted for the first time, starts in a thread of its own
// the delivery of the attempts an earlier run left in the spool and then the
// closing of the lessons it left open (those kept for the teacher to take up
// wait for the teacher's login). The thread's future goes into `delivery`,
// which must outlive the event loop: destroying it waits for the thread.
void deliver_after_first_paint(App& window, std::future<void>& delivery);
