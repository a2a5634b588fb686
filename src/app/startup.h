#pragma once

// Starts the application: Qt's own Russian translation for the standard
// dialog buttons, the main window, and the event loop, which runs until the main
// window and every chart window are closed. Returns the exit code.
int run_application(int argc, char** argv);

// Loads Qt's Russian translation into the running application.
void install_translation();
