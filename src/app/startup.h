#pragma once

#include "app/app.h"

#include <QString>

#include <functional>

// Starts the application: Qt's own Russian translation for the standard
// dialog buttons, the main window with the pages `pages` gives, and the event
// loop, which runs until the main window and every chart window are closed.
// Returns the exit code. `painted`, when given, runs once the window has
// painted for the first time (a measurement of the start-up looks at the
// process then).
int run_application(int argc, char** argv, App::PageLoader pages, const std::function<void(App&)>& painted = {});

// The pages from the library at `path` (built as uchebnaya-sistema-pages),
// loaded when the loader is called: in the program, after the window's first
// paint. With no path, the running program's own: beside the program, as it is
// built, or where the program is installed. Loading fails with an AppError that
// says so in Russian.
App::PageLoader pages_library(const QString& path = {});

// Loads Qt's Russian translation into the running application.
void install_translation();
