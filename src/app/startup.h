#pragma once

#include <functional>
#include <future>

class App;

// Starts the application: Qt's own Russian translation for the standard
// dialog buttons, the main window, and the event loop, which runs until the main
// window and every chart window are closed. Returns the exit code.
// `painted`, when given, runs once the window has painted for the first time
// (a measurement of the start-up looks at the process then).
int run_application(int argc, char** argv, const std::function<void(App&)>& painted = {});

// Once `window` has painted for the first time, starts in a thread of its own
// the delivery of the attempts an earlier run left in the spool and then the
// closing of the lessons it left open (those kept for the teacher to take up
// wait for the teacher's login). The thread's future goes into `delivery`,
// which must outlive the event loop: destroying it waits for the thread.
void deliver_after_first_paint(App& window, std::future<void>& delivery);

// Loads Qt's Russian translation into the running application.
void install_translation();
