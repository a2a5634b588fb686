#pragma once

#include <functional>

class App;

// Starts the application: Qt's own Russian translation for the standard
// dialog buttons, the main window, and the event loop, which runs until the main
// window and every chart window are closed. Returns the exit code.
// `painted`, when given, runs once the window has painted for the first time
// (a measurement of the start-up looks at the process then).
int run_application(int argc, char** argv, const std::function<void(App&)>& painted = {});

// Loads Qt's Russian translation into the running application.
void install_translation();
